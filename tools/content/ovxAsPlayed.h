#pragma once
// The factory content as a player hears it. A cabinet: the linear response of the cabinet module
// `convolver` at its default settings, holding one impulse, in an engine at 48 kHz; an exponential
// sine sweep at a low level goes through the engine and is deconvolved into the impulse response,
// so the harmonics a nonlinear stage adds land before it and are left out. Beside it, the impulse
// as the loader alone conditions it (trim, resampling, normalisation); the file's and the design's
// responses are the same kind of curve (1/6-octave bands relative to the band at 1 kHz). A spring:
// what a combo preamp's reverb adds to a click, and the combos' reverb stage alone at the rate a
// module runs it. Used by the content tests and by the content review sheet.

#include "FFTReal.h"
#include "Snd3NamedPreamp.h"
#include "convolver.h"
#include "ovxContentSpectrum.h"
#include "ovxFactoryPhrase.h"
#include "ovxcConvolver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ovxAsPlayed
{
constexpr int kRate = ovxFactoryPhrase::kRate;
constexpr double kPi = 3.14159265358979323846;
constexpr int kSweepFrames = 1 << 16;       // 1.37 s from kSweepLow to kSweepHigh
constexpr int kTransform = 1 << 17;         // the sweep and the module's ring-out
constexpr int kImpulseFrames = 8192;        // the response measured: 171 ms from time 0
constexpr int kLead = 64;                   // and this much before it (a filter's pre-ring)
constexpr double kSweepLow = 10.0, kSweepHigh = 23000.0;
constexpr double kDefaultLevelDb = -40.0;   // dBFS peak of the sweep
constexpr double kDefaultTrimDb = -32.0;    // the loader's trim with high resolution off

// An exponential sweep at `levelDb` dBFS peak, with short half-cosine fades at both ends.
inline std::vector<double> sweep(double levelDb)
{
    std::vector<double> x(kSweepFrames);
    const double amplitude = std::pow(10.0, levelDb / 20.0);
    const double rate = std::log(kSweepHigh / kSweepLow);
    const double length = static_cast<double>(kSweepFrames) / kRate;
    const int fade = kRate / 100;
    for (int i = 0; i < kSweepFrames; ++i)
    {
        const double t = static_cast<double>(i) / kRate;
        double v = std::sin(2.0 * kPi * kSweepLow * length / rate * (std::exp(t * rate / length) - 1.0));
        const int edge = std::min(i, kSweepFrames - 1 - i);
        if (edge < fade)
            v *= 0.5 - 0.5 * std::cos(kPi * edge / fade);
        x[static_cast<std::size_t>(i)] = amplitude * v;
    }
    return x;
}

// The linear impulse response that turned `in` into `out` (both at kRate, `out` at least as long
// as `in`), from kLead samples before time 0 on, kImpulseFrames + kLead samples. The division is
// held off where the sweep has no energy; a harmonic's response lies a tenth of a second or more
// before time 0 and is not part of it.
inline std::vector<float> deconvolve(const std::vector<double>& in, const std::vector<double>& out)
{
    FFTReal<double> fft(kTransform);
    std::vector<double> a(kTransform, 0.0), b(kTransform, 0.0), x(kTransform), y(kTransform);
    std::copy_n(in.begin(), std::min<std::size_t>(in.size(), kTransform), a.begin());
    std::copy_n(out.begin(), std::min<std::size_t>(out.size(), kTransform), b.begin());
    fft.forwardTransform(x.data(), a.data());
    fft.forwardTransform(y.data(), b.data());
    const int half = kTransform / 2;
    auto re = [&](std::vector<double>& s, int k) -> double& { return s[static_cast<std::size_t>(k)]; };
    auto im = [&](std::vector<double>& s, int k) -> double& { return s[static_cast<std::size_t>(half + k)]; };
    double loudest = 0;
    for (int k = 0; k <= half; ++k)
    {
        const double xi = (k == 0 || k == half) ? 0.0 : im(x, k);
        loudest = std::max(loudest, re(x, k) * re(x, k) + xi * xi);
    }
    const double floor = 1e-9 * loudest;
    std::vector<double> h(kTransform);
    for (int k = 0; k <= half; ++k)
    {
        const bool real = k == 0 || k == half;
        // The layout stores the imaginary part negated; the quotient keeps the same convention
        // when both parts are read and written negated.
        const double xr = re(x, k), xi = real ? 0.0 : -im(x, k);
        const double yr = re(y, k), yi = real ? 0.0 : -im(y, k);
        const double power = xr * xr + xi * xi + floor;
        h[static_cast<std::size_t>(k)] = (yr * xr + yi * xi) / power;
        if (!real)
            h[static_cast<std::size_t>(half + k)] = -(yi * xr - yr * xi) / power;
    }
    std::vector<double> impulse(kTransform);
    fft.inverseTransform(h.data(), impulse.data());
    std::vector<float> result(static_cast<std::size_t>(kImpulseFrames + kLead));
    for (int i = 0; i < kImpulseFrames + kLead; ++i)
        result[static_cast<std::size_t>(i)] =
            static_cast<float>(impulse[static_cast<std::size_t>((i - kLead + kTransform) % kTransform)] / kTransform);
    return result;
}

// The sweep at `levelDb` through a prepared engine (its ramps finished) and its impulse response.
template <typename tENGINE>
std::vector<float> impulseThrough(tENGINE& engine, double levelDb)
{
    const std::vector<double> in = sweep(levelDb);
    std::vector<double> out(kTransform, 0.0);
    constexpr int kBlock = 256;
    std::vector<float> l(kBlock), r(kBlock);
    for (int at = 0; at < kTransform; at += kBlock)
    {
        for (int i = 0; i < kBlock; ++i)
            l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                at + i < kSweepFrames ? static_cast<float>(in[static_cast<std::size_t>(at + i)]) : 0.0f;
        float* io[2] = {l.data(), r.data()};
        engine.processReplacing(io, io, kBlock);
        for (int i = 0; i < kBlock; ++i)
            out[static_cast<std::size_t>(at + i)] = l[static_cast<std::size_t>(i)];
    }
    return deconvolve(in, out);
}

// What the cabinet module is measured with.
struct Setup
{
    double levelDb = kDefaultLevelDb;
    bool distortion = true;   // false: both speaker stresses 0, the stage a linear filter
    bool hiRes = false;       // the loader's high-resolution trim
};

// The impulse response of a `convolver` holding `file` (relative to the impulse folder) alone in an
// engine of the build at 48 kHz, otherwise at its defaults. The data folder must hold the factory
// content (an installation linked to it).
template <typename tFLOAT, int tQUALITYMODE>
std::vector<float> moduleImpulse(const std::string& file, const Setup& setup = {})
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.insertModuleLast(engine.getStockIndex("convolver"));
    if (engine.modules().size() != 1)
        return {};
    Sn_miscCoreAccess& cabinet = *engine.modules().back();
    cabinet.loadDefaultCabinet(wxString::FromUTF8(file));
    if (!setup.distortion)
    {
        cabinet.setFloat(OVX_PARAM_STRESS_A, 0.0f);
        cabinet.setFloat(OVX_PARAM_STRESS_B, 0.0f);
    }
    if (setup.hiRes)
        cabinet.setBool(OVX_PARAM_CABINET_HIRES, true);
    engine.finishRamps();
    return impulseThrough(engine, setup.levelDb);
}

// What the reverb of a module that plays a spring (a combo preamp, at its defaults otherwise, in an
// engine at 48 kHz, run on silence from its preparation until it has settled) adds to a click of
// `levelDb` dBFS: the module's response with the reverb knob `reverbId` at `amount` less its
// response with the knob at 0, kImpulseFrames from the click on.
// Where the reverb's output joins the signal it is fed after the tube stages (the Glowcrest
// preamp), both take the same linear path from there and this is the spring as the module plays
// it; a module with tube stages or a tone stack after its reverb colours it with them. A click
// rather than a sweep: the tube stages' harmonics of a sweep would lie a fraction of a second
// before its response, and the spring would ring them on into it.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<float> springImpulse(const std::string& module, int reverbId, float amount, double levelDb = kDefaultLevelDb)
{
    constexpr int kBlock = 256;
    constexpr int kSettle = 32 * kBlock;
    std::vector<float> response[2];
    for (int on = 0; on < 2; ++on)
    {
        ovxFormatWrapperLive wrapper;
        ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
        engine.insertModuleLast(engine.getStockIndex(module.c_str()));
        if (engine.modules().size() != 1)
            return {};
        engine.modules().back()->setFloat(reverbId, on ? amount : 0.0f);
        engine.finishRamps();
        engine.runOnSilence();
        std::vector<float> l(kBlock), r(kBlock);
        for (int at = 0; at < kSettle + kImpulseFrames; at += kBlock)
        {
            for (int i = 0; i < kBlock; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                    at + i == kSettle ? static_cast<float>(std::pow(10.0, levelDb / 20.0)) : 0.0f;
            float* io[2] = {l.data(), r.data()};
            engine.processReplacing(io, io, kBlock);
            for (int i = 0; i < kBlock; ++i)
                if (at + i >= kSettle)
                    response[on].push_back(l[static_cast<std::size_t>(i)]);
        }
    }
    for (std::size_t i = 0; i < response[1].size(); ++i)
        response[1][i] -= response[0][i];
    return response[1];
}

// The combo preamps' reverb stage, loaded as they load it (their record: the tank's file below the
// installation's reverb folder, half rate) for the rate the module runs at (four times the host's
// in the mix-down engine), fed a click; its output at 48 kHz, empty when the file cannot be used.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<float> springStage(const std::string& file, float rate)
{
    IRSettings record{};
    IRSettings::setDefaults(record);
    if (!record.writeName(file))
        return {};
    record.halfRate = ovxcRecordSwitch::kOn;
    record.mix = 5.0f;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> reverb;
    if (!reverb.prepare(rate, record, snd3ReverbFolder(), "ovxAsPlayed"))
        return {};
    reverb.setMix(10.0f);
    reverb.setEnabled(true);
    const int factor = static_cast<int>(rate / kRate);
    std::vector<float> out(kImpulseFrames);
    // Every factor-th sample, after a low pass well below 24 kHz: the tanks stop below 5 kHz.
    ovxcGenfilter<double, 1> top[2];
    for (ovxcGenfilter<double, 1>& f : top)
        f.initLowPass(rate, 12000.0, 0.7071);
    for (int i = 0; i < kImpulseFrames * factor; ++i)
    {
        const double y = top[1].processBiquad(
            top[0].processBiquad(double(reverb.process(i == 0 ? tFLOAT(factor) : tFLOAT(0), 0, 1)), 0), 0);
        if (i % factor == 0)
            out[static_cast<std::size_t>(i / factor)] = static_cast<float>(y);
    }
    return out;
}

// The impulse as the loader alone makes it of the file at `path` for a module at `rate` (the
// real-time engine runs it at 48 kHz, the mix-down engine at four times that): conditioned,
// trimmed, resampled and normalised; empty when the loader keeps none.
template <typename tFLOAT, int tQUALITYMODE>
std::vector<float> loaderImpulse(const std::string& path, float rate, float trimDb = kDefaultTrimDb)
{
    ovxcConvolver<tFLOAT, tQUALITYMODE> loader(wxString::FromUTF8(path), rate, trimDb);
    if (!loader.isLoaded())
        return {};
    const std::unique_ptr<tFLOAT[]> copy = loader.impulseCopy(0);
    return std::vector<float>(copy.get(), copy.get() + loader.m_iLength);
}

using Curve = ovxContentSpectrum::Curve;

inline Curve curveOf(const std::vector<float>& x, double rate)
{
    return ovxContentSpectrum::sixthOctaves(x.data(), x.size(), rate);
}
} // namespace ovxAsPlayed
