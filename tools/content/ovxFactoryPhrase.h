#pragma once
// What the factory programs are levelled and checked with: a synthesised guitar phrase (a strummed
// chord, then single notes, plucked strings at -12 dBFS), played through a program in the
// mix-down engine with its output limiter off, and the loudness, peak and finiteness of what
// comes out. Loudness is the mean square of both channels after a K-weighting (a +4 dB shelf
// above 1.7 kHz and a high pass at 38 Hz, as loudness meters weight), in dB.

#include "Snd3Native_Nova.h"
#include "ovxFormatWrapper.h"
#include "ovxPresetManager.h"
#include "ovxTestSignals.h"
#include "ovxcGenfilter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace ovxFactoryPhrase
{
constexpr int kRate = 48000;
constexpr double kTargetLoudnessDb = -20.0;

// A module's fades in after its preparation go on only while the chain runs, which the engine skips
// while its input and output are silent, as before a note: run out here, as for a pedal that has
// been on for a while.
template <typename tFLOAT, int tQUALITYMODE>
void runOutFades(ovxcModuleCore<tFLOAT, tQUALITYMODE>& module)
{
    constexpr int kFrames = 256;
    typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer scratch[2];
    for (auto& buffer : scratch)
        buffer.reallocate(kFrames);
    while (module.isInputFadePending() || module.isOutputFadePending())
    {
        module.applyFades(scratch, kFrames, 2, true);
        module.applyFades(scratch, kFrames, 2, false);
    }
}

// An engine of the build at 48 kHz, two channels, limiter off, prepared; its ramps finish at once.
template <typename tFLOAT, int tQUALITYMODE>
class Engine : public Snd3Native_Nova<tFLOAT, tQUALITYMODE>
{
public:
    explicit Engine(ovxFormatWrapper* host) : Snd3Native_Nova<tFLOAT, tQUALITYMODE>(host)
    {
        this->postCtor(-1, -1);
        this->setChannels(2);
        this->setExternalSampleRate(static_cast<float>(kRate));
        this->setOutputLimiter(false);
        this->prepareProcessing();
    }
    void finishRamps()
    {
        this->m_startRamp = 1;
        this->m_endRamp = 1;
    }
    // Puts the catalogue's module `name` last into the chain; false when the catalogue has none of
    // that name or the chain did not take it.
    bool appendModule(const std::string& name) { return insertModule(name, nullptr) != nullptr; }
    // Puts the catalogue's module `name` in front of the chain's module `before` (null: last); the
    // module put in, or null when the catalogue has none of that name or the chain did not take it.
    ovxcModuleCore<tFLOAT, tQUALITYMODE>* insertModule(const std::string& name, Sn_miscCoreAccess* before)
    {
        const int index = this->getStockIndex(name.c_str());
        if (index < 0)
            return nullptr;
        const std::size_t count = this->modules().size();
        if (before)
            this->insertModuleBefore(before, index);
        else
            this->insertModuleLast(index);
        if (this->modules().size() != count + 1)
            return nullptr;
        const int at = before ? this->getModuleIndex(before) - 1 : static_cast<int>(count);
        return this->modules()[static_cast<std::size_t>(at)];
    }
    // Empties the chain (an engine starts with the first factory program) and puts the catalogue's
    // modules `names` last into it in order; false when one is missing or the chain refused it.
    bool setChain(const std::vector<std::string>& names)
    {
        while (!this->modules().empty())
            this->deleteModule(this->modules().front());
        for (const std::string& name : names)
            if (!appendModule(name))
                return false;
        return true;
    }
    // `in` on both channels in host blocks of 256; the left output, and the right one into `right`
    // where given.
    std::vector<double> play(const std::vector<double>& in, std::vector<double>* right = nullptr)
    {
        constexpr std::size_t kBlock = 256;
        std::vector<float> l(kBlock), r(kBlock);
        std::vector<double> left;
        left.reserve(in.size());
        if (right != nullptr)
            right->reserve(in.size());
        for (std::size_t at = 0; at < in.size(); at += kBlock)
        {
            const std::size_t n = std::min(kBlock, in.size() - at);
            for (std::size_t i = 0; i < n; ++i)
                l[i] = r[i] = static_cast<float>(in[at + i]);
            float* io[2] = {l.data(), r.data()};
            this->processReplacing(io, io, static_cast<int>(n));
            left.insert(left.end(), l.begin(), l.begin() + static_cast<std::ptrdiff_t>(n));
            if (right != nullptr)
                right->insert(right->end(), r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return left;
    }
    // Takes the chain's time effects out (reverb, echo, chorus): their many paths give a held sine
    // a gain of their own at each frequency, as a room's peaks and dips do, so that its harmonics
    // after them say nothing of how clean the amp plays.
    void removeTimeEffects()
    {
        std::vector<Sn_miscCoreAccess*> effects;
        for (Sn_miscCoreAccess* m : this->modules())
            for (const char* name : {"reverb_2", "delay", "chorus"})
                if (std::string(m->moduleName()) == name)
                    effects.push_back(m);
        for (Sn_miscCoreAccess* m : effects)
            this->deleteModule(m);
    }
    // The chain runs on silence as if a note had just ended (the engine skips it while silent from
    // its preparation until a note comes).
    void runOnSilence() { this->m_quietFrames = 0; }
};

// A factory program: its bank, its place in the bank and its name.
struct ProgramSlot
{
    int bank, program;
    std::string name;
};

// Every program of the factory banks (those below the first bank a user may write), in bank order.
inline std::vector<ProgramSlot> factoryPrograms()
{
    std::vector<ProgramSlot> out;
    ovxFormatWrapperLive wrapper;
    Engine<float, 0> engine(&wrapper);
    ovxPresetManager* pm = engine.getPresetManager();
    for (int bank = 0; bank < pm->getWritePermissionBankID(); ++bank)
        if (pm->checkBankID(bank))
            for (int p = 0; p < pm->getPresetsInBank(bank); ++p)
                out.push_back({bank, p, std::string(pm->getPresetName(bank, p).utf8_str())});
    return out;
}

// Four seconds: an open E chord strummed downwards, then E, G, A and B on the G string.
inline std::vector<double> phrase()
{
    const std::size_t frames = 4 * kRate;
    std::vector<double> out(frames, 0.0);
    auto add = [&](double frequency, double at, double amplitude, unsigned seed) {
        const std::size_t start = static_cast<std::size_t>(at * kRate);
        const std::vector<double> note = ovxTestSignals::pluck(frequency, amplitude, kRate, frames - start, seed);
        for (std::size_t i = 0; i < note.size(); ++i)
            out[start + i] += note[i];
    };
    const double chord[] = {82.41, 123.47, 164.81, 207.65, 246.94, 329.63};
    for (int s = 0; s < 6; ++s)
        add(chord[s], 0.012 * s, 0.08, 11u + static_cast<unsigned>(s));
    const double line[] = {329.63, 392.0, 440.0, 493.88};
    for (int n = 0; n < 4; ++n)
        add(line[n], 2.0 + 0.45 * n, 0.2, 31u + static_cast<unsigned>(n));
    double peak = 0;
    for (double v : out)
        peak = std::max(peak, std::fabs(v));
    for (double& v : out)
        v *= 0.25 / peak;   // -12 dBFS
    return out;
}

struct Measure
{
    bool loaded = false;
    bool finite = false;
    double peak = 0;          // before the limiter (it is off)
    double loudnessDb = -300;
};

// The phrase through the program `chunk` in the mix-down engine.
inline Measure measure(const std::vector<unsigned char>& chunk)
{
    Measure m;
    ovxFormatWrapperLive wrapper;
    Engine<double, 1> engine(&wrapper);
    m.loaded = engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), true);
    if (!m.loaded)
        return m;
    engine.finishRamps();
    const std::vector<double> in = phrase();
    ovxcGenfilter<double, 1> shelf[2], highPass[2];
    for (int c = 0; c < 2; ++c)
    {
        shelf[c].initHighShelf(kRate, 1681.0, 4.0, 0.7071);
        highPass[c].initHighPass(kRate, 38.0, 0.5);
    }
    std::vector<double> right;
    const std::vector<double> left = engine.play(in, &right);
    double sum = 0;
    std::size_t counted = 0;
    m.finite = true;
    for (std::size_t i = 0; i < left.size(); ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double v = c == 0 ? left[i] : right[i];
            if (!std::isfinite(v))
            {
                m.finite = false;
                continue;
            }
            m.peak = std::max(m.peak, std::fabs(v));
            const double k = highPass[c].processBiquad(shelf[c].processBiquad(v, 0), 0);
            sum += k * k;
            ++counted;
        }
    m.loudnessDb = 10.0 * std::log10(std::max(sum / static_cast<double>(std::max<std::size_t>(counted, 1)), 1e-30));
    return m;
}
}  // namespace ovxFactoryPhrase
