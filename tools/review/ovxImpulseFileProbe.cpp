// Impulse files as a player loads them: files made by sox (every depth it writes, plain and
// extensible format chunks, one, two and four channels, rates from 22.05 to 192 kHz, lengths from
// one sample to 30 s, a plain impulse and known filters, extra chunks, names and folders with
// spaces and letters beyond ASCII), each loaded into the cabinet (`convolver`) and the convolution
// reverb (`reverb_3`) in both engines at host rates of 44.1, 48 and 96 kHz the way the panels'
// "Load" button does it (the name made a full path, then the name set), and an impulse played.
// Against what the loaders' rules make of the file (the cabinet: trimmed at -32 dB, its positive
// or negative sum 1; the reverb: trimmed at -32 and -96 dB, each channel's RMS -55 dB, times 22050
// / the rate it runs at, its wet part alone), resampled by sox (the file's own response) and by the
// loaders' spline written out here ("vs-spline"), with the module's own colouring and latency
// taken out through a band-limited reference impulse at the module's rate. One line a run:
//   CASE MODULE ENGINE RATE  boxes=N name=kept|other(NAME) [box="TEXT"]
//        level=DB delay=SAMPLES band=DB@HZ mean=DB | vs-spline level=.. delay=.. band=..
//        [right: ...] restart=same|DIFFERS
// level: the output's energy in the band over the expected one; delay: where the two line up best
// (fractional, at the engine's rate); band: the worst third-octave band from 63 Hz to 0.4 x the
// lower of the file's and the convolution's rates (at most 16 kHz); restart: the module's preset in
// a fresh engine plays the same. Then the non-ASCII file moved away between sessions and back.
//   ovxImpulseFileProbe --data build/bin/data [--rt|--md] [--rate R] [--heavy] [--keep DIR] [case...]
// (--heavy: the 10 s, 25 s and 30 s files at every rate and in both engines, slow; cost: the
// processing's wall time over the audio's.)

#include "FFTReal.h"
#include "Snd3Native_Nova.h"
#include "ovxFormatWrapper.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxImpulseFile.h"
#include <tuple>

#include <wx/init.h>
#include <wx/filename.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

std::string g_root;   // the scratch folder: installation and the files
std::string g_data;
bool g_heavy = false;    // the long files in every engine and at every rate too

int sh(const std::string& command)
{
    return std::system(command.c_str());
}

std::string quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// ---- the files ----------------------------------------------------------------------------------------

struct FileCase
{
    std::string id;          // the case's name on the command line and in the lines
    std::string file;        // path below the files folder
    int rate = 48000;
    int channels = 1;
    std::string make;        // a shell command that writes $OUT
    bool expectRefused = false;
    bool heavy = false;      // long: only the lighter engine and rates (unless --heavy)
};

// A raw 32-bit float impulse of `frames` frames (1.0 at `at`) for sox to turn into a file.
std::string rawImpulse(int frames, int at = 0)
{
    const std::string path = g_root + "/raw_" + std::to_string(frames) + "_" + std::to_string(at) + ".f32";
    if (!fs::exists(path))
    {
        std::vector<float> x(static_cast<std::size_t>(frames), 0.0f);
        x[static_cast<std::size_t>(at)] = 1.0f;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(x.data()),
                                                   static_cast<std::streamsize>(x.size() * sizeof(float)));
    }
    return path;
}

std::string impulseTo(int rate, int frames, const std::string& format, const std::string& effects, int at = 0)
{
    return "sox -t f32 -r " + std::to_string(rate) + " -c 1 " + quote(rawImpulse(frames, at)) + " " + format +
           " \"$OUT\" " + effects;
}

std::vector<FileCase> fileCases()
{
    std::vector<FileCase> cases;
    const std::string lp = "lowpass 3000 highpass 80 vol 0.9";   // a known filter, within full scale
    auto add = [&](FileCase c) { cases.push_back(std::move(c)); };
    // Depths, plain format chunk, 48 kHz mono, 2048 frames of a filtered impulse at frame 20.
    for (const auto& [id, fmt] : std::vector<std::pair<std::string, std::string>>{
             {"u8", "-b 8 -e unsigned -t wavpcm"}, {"s16", "-b 16 -t wavpcm"}, {"s24", "-b 24 -t wavpcm"},
             {"s32", "-b 32 -e signed -t wavpcm"}, {"f32", "-b 32 -e floating-point -t wavpcm"},
             {"f64", "-b 64 -e floating-point -t wavpcm"}})
        add({"depth-" + id, "depth/" + id + ".wav", 48000, 1, impulseTo(48000, 2048, fmt, lp, 20)});
    // What sox writes by default above 16 bits: WAVE_FORMAT_EXTENSIBLE.
    for (const auto& [id, fmt] : std::vector<std::pair<std::string, std::string>>{
             {"s24", "-b 24"}, {"s32", "-b 32 -e signed"}, {"f32", "-b 32 -e floating-point"}})
        add({"ext-" + id, "ext/" + id + ".wav", 48000, 1, impulseTo(48000, 2048, fmt, lp, 20)});
    // Rates.
    for (int rate : {22050, 44100, 48000, 88200, 96000, 192000})
        add({"rate-" + std::to_string(rate), "rate/r" + std::to_string(rate) + ".wav", rate, 1,
             impulseTo(rate, rate / 20, "-b 16 -t wavpcm", lp, 20)});
    // Plain impulse (the identity) at 48 kHz and at 44.1 kHz, 64 frames.
    add({"plain-48k", "plain/plain48.wav", 48000, 1, impulseTo(48000, 64, "-b 16 -t wavpcm", "vol 0.5", 3)});
    add({"plain-44k", "plain/plain44.wav", 44100, 1, impulseTo(44100, 64, "-b 16 -t wavpcm", "vol 0.5", 3)});
    // Lengths.
    add({"len-1", "len/one.wav", 48000, 1, impulseTo(48000, 1, "-b 16 -t wavpcm", "vol 0.5")});
    add({"len-64", "len/l64.wav", 48000, 1, impulseTo(48000, 64, "-b 16 -t wavpcm", lp)});
    add({"len-1024", "len/l1024.wav", 48000, 1, impulseTo(48000, 1024, "-b 16 -t wavpcm", lp)});
    for (const auto& [id, seconds] : std::vector<std::pair<std::string, int>>{{"1s", 1}, {"10s", 10}, {"30s", 30}})
    {
        FileCase c{"len-" + id, "len/" + id + ".wav", 48000, 2,
                   "sox -R -n -r 48000 -c 2 -b 16 -t wavpcm \"$OUT\" synth " + std::to_string(seconds) +
                       " whitenoise fade q 0 " + std::to_string(seconds) + " " + std::to_string(seconds) +
                       " vol 0.7 lowpass 5000"};
        c.heavy = seconds > 1;
        add(c);
    }
    // 25 s at 44.1 kHz: more than a million frames, and more than the reverb holds at four times
    // 48 kHz (the mix-down engine at a 96 kHz host runs it at 192 kHz).
    add({"len-25s-44k", "len/25s44k.wav", 44100, 2,
         "sox -R -n -r 44100 -c 2 -b 16 -t wavpcm \"$OUT\" synth 25 whitenoise fade q 0 25 25 vol 0.7 lowpass 5000"});
    // A quiet file: a filtered impulse peaking at -40 dBFS.
    add({"quiet-40dB", "level/quiet.wav", 48000, 1, impulseTo(48000, 2048, "-b 24 -t wavpcm", lp + " vol 0.01", 20)});
    // Channels: stereo with different filters left and right, four channels (refused).
    add({"stereo", "chan/stereo.wav", 48000, 2,
         "sox -M \"$OUT.l.wav\" \"$OUT.r.wav\" -b 16 -t wavpcm \"$OUT\"", false});
    add({"quad", "chan/quad.wav", 48000, 4,
         "sox -M \"$OUT.l.wav\" \"$OUT.r.wav\" \"$OUT.l.wav\" \"$OUT.r.wav\" -b 16 \"$OUT\"", true});
    // Extra chunks: LIST/INFO from sox's comment, and a bext chunk ahead of "data" (written below).
    add({"list-info", "chunks/list.wav", 48000, 1,
         impulseTo(48000, 2048, "-b 16 -t wavpcm --comment 'A cabinet, a comment of odd length'", lp, 20)});
    add({"bext", "chunks/bext.wav", 48000, 1, impulseTo(48000, 2048, "-b 16 -t wavpcm", lp, 20)});
    // A refused file whose name holds what a format string would read: the box must show it as it is.
    add({"percent-name", "odd/100% %s %n %d.wav", 48000, 4,
         "sox -M \"$OUT.l.wav\" \"$OUT.r.wav\" \"$OUT.l.wav\" \"$OUT.r.wav\" -b 16 \"$OUT\"", true});
    // Names and folders with spaces and letters beyond ASCII.
    add({"utf8-name", "Impulse Földer/Ünter Ordner/Cab ü 4×12 – Ωmega.wav", 44100, 1,
         impulseTo(44100, 2048, "-b 16 -t wavpcm", lp, 20)});
    return cases;
}

// sox writes no bext: put one ahead of "data" (a 602-byte payload of zeros but its description).
void addBext(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const std::string chunk = "bext";
    std::vector<char> payload(603, 0);   // odd: a pad byte follows
    const char text[] = "Made by the probe";
    std::copy(text, text + sizeof(text) - 1, payload.begin());
    std::size_t at = 12;
    while (at + 8 <= b.size() && std::string(b.data() + at, 4) != "data")
    {
        std::uint32_t size;
        std::memcpy(&size, b.data() + at + 4, 4);
        at += 8 + size + (size & 1);
    }
    std::vector<char> add(chunk.begin(), chunk.end());
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    add.insert(add.end(), reinterpret_cast<const char*>(&size), reinterpret_cast<const char*>(&size) + 4);
    add.insert(add.end(), payload.begin(), payload.end());
    add.push_back(0);
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
    const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(b.data(), static_cast<std::streamsize>(b.size()));
}

std::string makeFile(const FileCase& c)
{
    const std::string out = g_root + "/files/" + c.file;
    fs::create_directories(fs::path(out).parent_path());
    if (c.id == "stereo" || c.id == "quad" || c.id == "percent-name")
    {
        sh("OUT=" + quote(out + ".l.wav") + "; " + impulseTo(48000, 2048, "-b 16", "lowpass 2000 vol 0.9", 20));
        sh("OUT=" + quote(out + ".r.wav") + "; " + impulseTo(48000, 2048, "-b 16", "highpass 1000 vol 0.9", 20));
    }
    if (sh("OUT=" + quote(out) + "; " + c.make + " 2>/dev/null") != 0)
        std::fprintf(stderr, "sox failed for %s\n", c.id.c_str());
    if (c.id == "bext")
        addBext(out);
    return out;
}

// The file's channel c as sox reads it, resampled to `rate` (0: its own), as doubles.
std::vector<double> soxRead(const std::string& path, int channel, double rate, const std::string& before = "")
{
    const std::string raw = g_root + "/sox.f64";
    std::string command = "sox " + before + " " + quote(path) + " -t f64 -c 1 " + quote(raw) + " remix " +
                          std::to_string(channel + 1);
    if (rate > 0)
        command += " rate -v " + std::to_string(static_cast<long>(std::lround(rate)));
    std::vector<double> x;
    if (sh(command + " 2>/dev/null") != 0)
        return x;
    std::ifstream in(raw, std::ios::binary);
    double v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        x.push_back(v);
    return x;
}

// Output samples ahead of t = 0 in what soxResample gave last: sox's filter rings on both sides
// of an impulse, so the zeros put ahead of the signal stay, and the comparison takes them off as a
// delay. 0 after a call that did not resample.
double g_lead = 0;

std::vector<double> soxResample(const std::vector<double>& x, double from, double to)
{
    g_lead = 0;
    if (from == to)
        return x;
    const std::string a = g_root + "/seg.f64", b = g_root + "/seg_out.f64";
    // A pad of whole periods of the two rates, so that the signal's start lands on an output sample.
    const long f = std::lround(from), t = std::lround(to);
    long g = f, h = t;
    while (h != 0)
        std::tie(g, h) = std::make_pair(h, g % h);
    const std::size_t unit = static_cast<std::size_t>(f / g);
    const std::size_t pad = unit * ((256 + unit - 1) / unit);
    std::vector<double> padded(pad, 0.0);
    padded.insert(padded.end(), x.begin(), x.end());
    padded.insert(padded.end(), pad, 0.0);
    std::ofstream(a, std::ios::binary).write(reinterpret_cast<const char*>(padded.data()),
                                            static_cast<std::streamsize>(padded.size() * sizeof(double)));
    sh("sox -t f64 -r " + std::to_string(f) + " -c 1 " + quote(a) + " -t f64 " + quote(b) + " rate -v " +
       std::to_string(t) + " 2>/dev/null");
    std::vector<double> y;
    std::ifstream in(b, std::ios::binary);
    double v;
    while (in.read(reinterpret_cast<char*>(&v), sizeof v))
        y.push_back(v);
    g_lead = static_cast<double>(pad) * static_cast<double>(t) / static_cast<double>(f);
    return y;
}

// The loaders' own resampling (6-point, 5th-order spline, no filter), written out here from its
// description: what the loaders make of a file, beside what sox makes of it.
std::vector<double> splineResample(const std::vector<double>& x, double from, double to)
{
    const float source = static_cast<float>(from), target = static_cast<float>(to);
    if (source == target || x.empty())
        return x;
    const float ratio = target / source;
    const int m = static_cast<int>(static_cast<float>(x.size()) * ratio);
    const float step = 1.0f / ratio;
    const int n = static_cast<int>(x.size());
    std::vector<double> y(static_cast<std::size_t>(std::max(m, 0)));
    const auto at = [&](int i) { return x[static_cast<std::size_t>(std::clamp(i, 0, n - 1))]; };
    for (int i = 0; i < m; ++i)
    {
        const float p = static_cast<float>(i) * step;
        const int g = static_cast<int>(std::floor(p));
        const double f = static_cast<double>(p - static_cast<float>(g));
        const double ym2 = at(g - 2), ym1 = at(g - 1), y0 = at(g), y1 = at(g + 1), y2 = at(g + 2), y3 = at(g + 3);
        const double A = 16 * (y1 - ym1) + 2 * (ym2 - y2);
        const double B = 16 * (ym1 + y1) - ym2 - 30 * y0 - y2;
        const double C = 66 * y1 - 9 * ym2 + 39 * ym1 - 70 * y0 - 33 * y2 + 7 * y3;
        const double D = 13 * ym2 - 64 * ym1 + 126 * y0 - 124 * y1 + 61 * y2 - 12 * y3;
        const double E = 50 * (y1 - y0) + 25 * (ym1 - y2) + 5 * (y3 - ym2);
        y[static_cast<std::size_t>(i)] = y0 + (0.04166666666 * f) * (A + f * (B + f * (C + f * (D + f * E))));
    }
    return y;
}

// Which of the two the expectations use for the impulse's own resampling.
bool g_splineModel = false;

// What the loader resamples to, and the length it gives the result (sox's output also holds its
// lead and the ringing after the end).
std::vector<double> loaderResample(const std::vector<double>& x, double from, double to, std::size_t* length = nullptr)
{
    if (length)
        *length = static_cast<std::size_t>(ovxImpulseFile::resampledFrames(static_cast<std::int64_t>(x.size()), from, to));
    if (g_splineModel)
    {
        g_lead = 0;
        return splineResample(x, from, to);
    }
    return soxResample(x, from, to);
}

// ---- what the loaders are meant to make of a file -------------------------------------------------------

// The cabinet: trimmed at `threshold` on either channel (first to last position above it, at the
// file's rate), resampled, divided by the larger of its positive and negative sums.
std::vector<double> expectedCabinet(const std::vector<double>& left, const std::vector<double>& right, double fileRate,
                                    double runRate, double threshold, std::size_t cap)
{
    const std::size_t n = std::min(left.size(), cap);
    auto loud = [&](std::size_t i) { return std::fabs(left[i]) > threshold || std::fabs(right[i]) > threshold; };
    std::size_t first = 0;
    while (first < n && !loud(first))
        ++first;
    std::size_t last = n ? n - 1 : 0;
    while (last > first && !loud(last))
        --last;
    if (!(first < last))
        return {};
    std::vector<double> h(left.begin() + static_cast<std::ptrdiff_t>(first),
                          left.begin() + static_cast<std::ptrdiff_t>(last + 1));
    h = loaderResample(h, fileRate, runRate);
    double sum = 0, magnitude = 0;
    for (double v : h)
    {
        sum += v;
        magnitude += std::fabs(v);
    }
    const double norm = (magnitude + std::fabs(sum)) / 2;
    for (double& v : h)
        v /= norm;
    return h;
}

// The reverb's wet part: trimmed from the first position above -32 dB to the last above -96 dB on
// either channel, resampled, each channel's RMS brought to -55 dB, times 22050 / the run rate.
std::vector<double> expectedReverb(const std::vector<double>& mine, const std::vector<double>& other, double fileRate,
                                   double runRate, std::size_t cap)
{
    const double lead = std::exp(-32.0 / 8.656), trail = std::exp(-96.0 / 8.656);
    const std::size_t n = std::min(mine.size(), cap);
    std::size_t first = n;
    for (std::size_t i = 0; i < n; ++i)
        if (std::fabs(mine[i]) > lead || std::fabs(other[i]) > lead)
        {
            first = i;
            break;
        }
    std::size_t end = first;
    for (std::size_t i = n; i-- > first;)
        if (std::fabs(mine[i]) > trail || std::fabs(other[i]) > trail)
        {
            end = i + 1;
            break;
        }
    std::vector<double> h;
    if (end > first)
        h.assign(mine.begin() + static_cast<std::ptrdiff_t>(first), mine.begin() + static_cast<std::ptrdiff_t>(end));
    else
        h.assign(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(n));
    std::size_t length = h.size();
    g_lead = 0;
    if (h.size() > 3)
        h = loaderResample(h, fileRate, runRate, &length);
    double sum = 0;
    for (double v : h)
        sum += v * v;
    const double rms = std::sqrt(sum / static_cast<double>(length));
    const double gain = rms > 0 ? std::exp(-55.0 / 8.656) / rms * 22050.0 / runRate : 0.0;
    for (double& v : h)
        v *= gain;
    return h;
}

// ---- comparing ------------------------------------------------------------------------------------------

std::vector<std::complex<double>> spectrum(const std::vector<double>& x, std::size_t size)
{
    FFTReal<double> fft(static_cast<int>(size));
    std::vector<double> in(size, 0.0), out(size);
    std::copy_n(x.begin(), std::min(x.size(), size), in.begin());
    fft.forwardTransform(out.data(), in.data());
    std::vector<std::complex<double>> s(size / 2 + 1);
    s[0] = out[0];
    s[size / 2] = out[size / 2];
    for (std::size_t k = 1; k < size / 2; ++k)
        s[k] = {out[k], out[size / 2 + k]};
    return s;
}

struct Expected
{
    std::vector<double> x;
    double lead = 0;
};

struct Comparison
{
    double levelDb = 0, delay = 0, worstDb = 0, worstHz = 0, meanDb = 0;
    bool silent = false;
};

// The module's output `got` against what it should play: its output for a reference impulse whose
// expected response is `refWant`, times `want` over `refWant` (so the module's own colouring and
// latency, which the reference carries, drop out), in the band from 63 Hz to topHz.
Comparison compare(const std::vector<double>& got, const std::vector<double>& refGot, const Expected& want,
                   const Expected& refWant, double rate, double wantRate, double topHz)
{
    Comparison r;
    double eg = 0;
    for (double v : got)
        eg += v * v;
    if (eg < 1e-30)
    {
        r.silent = true;
        return r;
    }
    std::size_t size = 1;
    const double ratio = wantRate / rate;   // 1, or 1/2 for a convolution at half rate
    while (size < 2 * std::max({got.size(), refGot.size(), static_cast<std::size_t>(want.x.size() / ratio) + 1}))
        size *= 2;
    const std::size_t wantSize = static_cast<std::size_t>(static_cast<double>(size) * ratio);
    const auto G = spectrum(got, size), R = spectrum(refGot, size);
    auto W = spectrum(want.x, wantSize), Q = spectrum(refWant.x, wantSize);
    // Both expectations start where their leads end: moved back by them, exactly, in the spectra.
    for (std::size_t k = 0; k < W.size(); ++k)
    {
        const double w = 2 * 3.141592653589793 * static_cast<double>(k) / static_cast<double>(wantSize);
        W[k] *= std::polar(1.0, -w * want.lead);
        Q[k] *= std::polar(1.0, -w * refWant.lead);
    }
    const auto bin = [&](double f) { return static_cast<std::size_t>(f * static_cast<double>(size) / rate); };
    std::vector<std::complex<double>> E(G.size(), 0.0);
    for (std::size_t k = bin(20.0); k <= bin(topHz) && k < W.size(); ++k)
        if (std::abs(Q[k]) > 0)
            E[k] = R[k] * W[k] / Q[k];
    // Cross-correlation through the spectra, in the band: where `got` lags the expectation best.
    std::vector<double> cross(size);
    {
        FFTReal<double> fft(static_cast<int>(size));
        std::vector<double> packed(size, 0.0);
        for (std::size_t k = 1; k < size / 2; ++k)
        {
            const std::complex<double> p = G[k] * std::conj(E[k]);
            packed[k] = p.real();
            packed[size / 2 + k] = p.imag();
        }
        fft.inverseTransform(packed.data(), cross.data());
    }
    std::size_t best = 0;
    for (std::size_t i = 0; i < size; ++i)
        if (cross[i] > cross[best])
            best = i;
    const double a = cross[(best + size - 1) % size], b = cross[best], c = cross[(best + 1) % size];
    const double frac = (a - 2 * b + c) != 0 ? 0.5 * (a - c) / (a - 2 * b + c) : 0.0;
    const double lag = best > size / 2 ? static_cast<double>(best) - static_cast<double>(size) : static_cast<double>(best);
    r.delay = lag + frac;
    double peak = 0, totalG = 0, totalE = 0;
    for (std::size_t k = bin(63.0); k <= bin(topHz) && k < E.size(); ++k)
    {
        peak = std::max(peak, std::norm(E[k]));
        totalG += std::norm(G[k]);
        totalE += std::norm(E[k]);
    }
    r.levelDb = totalE > 0 ? 10 * std::log10(totalG / totalE) : 999;
    double sumDev = 0;
    int bands = 0;
    for (double f = 63.0; f * std::pow(2.0, 1.0 / 6.0) <= topHz; f *= std::pow(2.0, 1.0 / 3.0))
    {
        double sg = 0, sw = 0;
        for (std::size_t k = bin(f * std::pow(2.0, -1.0 / 6.0)) + 1; k <= bin(f * std::pow(2.0, 1.0 / 6.0)); ++k)
        {
            sg += std::norm(G[k]);
            sw += std::norm(E[k]);
        }
        if (sw <= 0 || sw < peak * 1e-6)
            continue;
        const double d = 10 * std::log10(sg / sw);
        sumDev += std::fabs(d);
        ++bands;
        if (std::fabs(d) > std::fabs(r.worstDb))
        {
            r.worstDb = d;
            r.worstHz = f;
        }
    }
    r.meanDb = bands ? sumDev / bands : 0;
    return r;
}

// The wall time the last playImpulse took over its frames: the cost of the convolution, as a part
// of real time once set against the engine's rate.
double g_processSeconds = 0;
std::size_t g_processFrames = 0;

// ---- the modules ----------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
struct Rig
{
    ovxFormatWrapperLive wrapper;
    Snd3Native_Nova<tFLOAT, tQUALITYMODE> engine{&wrapper};
    explicit Rig(float rate)
    {
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(rate);
        engine.prepareProcessing();
    }
};

// Both channels' response to an impulse on both, from 512 samples on (the module has run a while,
// and the impulse lands inside a block).
template <typename tFLOAT, int tQUALITYMODE>
std::pair<std::vector<double>, std::vector<double>> playImpulse(ovxcModuleCore<tFLOAT, tQUALITYMODE>& m,
                                                                std::size_t length, int channels, double amplitude)
{
    constexpr int kBlock = 256;
    constexpr std::size_t kAt = 512;
    ovxcSampleBuffer<tFLOAT> buffers[2];
    buffers[0].grow(kBlock);
    buffers[1].grow(kBlock);
    std::vector<double> out[2];
    const std::size_t total = kAt + length;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < total; at += kBlock)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffers[c].data[i] = at + static_cast<std::size_t>(i) == kAt ? static_cast<tFLOAT>(amplitude) : tFLOAT(0);
        m.processBlock(buffers, kBlock, channels);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (at + static_cast<std::size_t>(i) >= kAt)
                    out[c].push_back(static_cast<double>(buffers[c].data[i]) / amplitude);
    }
    for (auto& o : out)
        o.resize(length);
    g_processSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    g_processFrames = total;
    return {out[0], out[1]};
}

std::string firstBox(const ovxRecordingResponder& boxes)
{
    const auto all = boxes.boxes();
    if (all.empty())
        return "";
    std::string t = all.front().text;
    std::replace(t.begin(), t.end(), '\n', ' ');
    return t;
}

struct Outcome
{
    std::vector<double> left, right;
    std::size_t boxes = 0;
    std::string box, name;
    std::vector<unsigned char> preset;
};

// Loads the file the way the panel's "Load" does (full path), prepares, plays.
template <typename tFLOAT, int tQUALITYMODE>
Outcome loadAndPlay(const std::string& module, float hostRate, const std::string& path, std::size_t length,
                    const std::vector<unsigned char>* preset = nullptr)
{
    ovxRecordingResponder boxes;
    Rig<tFLOAT, tQUALITYMODE> rig(hostRate);
    std::unique_ptr<ovxcModuleCore<tFLOAT, tQUALITYMODE>> m(rig.engine.createNewModule(wxString(module)));
    Outcome o;
    if (!m)
        return o;
    if (module == "reverb_3")
        m->setFloat(162, 100.0f);   // wet alone
    if (preset)
    {
        m->setPresetBlock(preset->data(), static_cast<int>(preset->size()));
        m->prepare();
    }
    else
    {
        m->prepare();
        boxes.clear();   // the default impulse's load
        m->setBool(118, false);
        m->setString(116, wxString::FromUTF8(path));
    }
    o.boxes = boxes.count();
    o.box = firstBox(boxes);
    wxString name;
    m->getString(116, &name);
    o.name = std::string(name.utf8_str());
    std::unique_ptr<unsigned char[]> block(m->OnGetPreset());
    o.preset.assign(block.get(), block.get() + m->presetDataSize());
    const int channels = module == "reverb_3" ? 2 : 1;
    std::tie(o.left, o.right) = playImpulse(*m, length, channels, module == "reverb_3" ? 0.5 : 0.01);
    return o;
}

// What the loader should make of the file at `path` for this module, at the rate it runs its
// convolution, with the samples ahead of its start.
Expected expectedFor(const std::string& path, int channels, int fileRate, bool reverb, double runRate, int channel = 0)
{
    const std::vector<double> left = soxRead(path, 0, 0), right = channels >= 2 ? soxRead(path, 1, 0) : left;
    if (left.empty())
        return {};
    const std::vector<double>& mine = channel == 0 ? left : right;
    const std::vector<double>& other = channel == 0 ? right : left;
    Expected e;
    e.x = reverb ? expectedReverb(mine, other, fileRate, runRate, 1000000)
                 : expectedCabinet(mine, other, fileRate, runRate, std::exp(-32.0 / 8.656), 100000);
    e.lead = g_lead;
    return e;
}

// A reference impulse at the rate the module runs its convolution, which neither loader
// resamples: an impulse through a low pass (band-limited as the files are, so that what the
// module folds down from near its Nyquist plays no part), made by sox.
std::string referenceFile(double runRate)
{
    const long rate = std::lround(runRate);
    const std::string path = g_root + "/files/reference_" + std::to_string(rate) + ".wav";
    if (!fs::exists(path))
    {
        fs::create_directories(g_root + "/files");
        sh("OUT=" + quote(path) + "; " +
           impulseTo(static_cast<int>(rate), static_cast<int>(rate / 40), "-b 32 -e floating-point -t wavpcm",
                     "lowpass " + std::to_string(std::min(16000L, rate * 35 / 100)) + " lowpass " +
                         std::to_string(std::min(16000L, rate * 35 / 100)) + " vol 0.9",
                     0) +
           " 2>/dev/null");
    }
    return path;
}

template <typename tFLOAT, int tQUALITYMODE>
void runCase(const FileCase& c, const std::string& path, const std::string& module, float hostRate)
{
    const char* engineName = tQUALITYMODE ? "md" : "rt";
    const double engineRate = hostRate * (tQUALITYMODE ? 4.0 : 1.0);
    const bool reverb = module == "reverb_3";
    const double runRate = reverb ? engineRate * 0.5 : engineRate;   // the reverb's half-rate switch is on
    g_splineModel = false;
    Expected want = expectedFor(path, c.channels, c.rate, reverb, runRate);
    g_splineModel = true;
    Expected model = expectedFor(path, c.channels, c.rate, reverb, runRate);
    g_splineModel = false;
    const std::string ref = referenceFile(runRate);
    const Expected refWant = expectedFor(ref, 1, static_cast<int>(std::lround(runRate)), reverb, runRate);
    const std::size_t limit = reverb ? (1u << 18) : (1u << 15);
    const double toEngine = engineRate / runRate;
    const std::size_t length =
        std::min<std::size_t>(static_cast<std::size_t>(static_cast<double>(want.x.size()) * toEngine) + 8192, limit);
    // A long impulse is compared over what the run plays of it.
    for (Expected* e : {&want, &model})
        if (e->x.size() > static_cast<std::size_t>(static_cast<double>(length) / toEngine))
            e->x.resize(static_cast<std::size_t>(static_cast<double>(length) / toEngine));

    Outcome o = loadAndPlay<tFLOAT, tQUALITYMODE>(module, hostRate, path, length);
    const double cost = g_processSeconds / (static_cast<double>(g_processFrames) / engineRate);
    std::printf("%-12s %-9s %s %6.0f  boxes=%zu name=%s", c.id.c_str(), module.c_str(), engineName, hostRate, o.boxes,
                o.name == path ? "kept" : ("other(" + o.name + ")").c_str());
    if (o.boxes)
        std::printf(" box=\"%s\"", o.box.c_str());
    if (!want.x.empty() && o.name == path)
    {
        const Outcome r0 = loadAndPlay<tFLOAT, tQUALITYMODE>(module, hostRate, ref, length);
        const double top = std::min({16000.0, 0.4 * c.rate, 0.4 * runRate});
        const Comparison r = compare(o.left, r0.left, want, refWant, engineRate, runRate, top);
        const Comparison p = compare(o.left, r0.left, model, refWant, engineRate, runRate, top);
        if (r.silent)
            std::printf(" SILENT");
        else
            std::printf(" level=%+.2f delay=%+.3f band=%+.2f@%.0f mean=%.2f | vs-spline level=%+.2f delay=%+.3f "
                        "band=%+.2f@%.0f",
                        r.levelDb, r.delay, r.worstDb, r.worstHz, r.meanDb, p.levelDb, p.delay, p.worstDb, p.worstHz);
        if (reverb && c.channels == 2)
        {
            Expected wantRight = expectedFor(path, c.channels, c.rate, reverb, runRate, 1);
            g_splineModel = true;
            Expected modelRight = expectedFor(path, c.channels, c.rate, reverb, runRate, 1);
            g_splineModel = false;
            for (Expected* e : {&wantRight, &modelRight})
                e->x.resize(std::min(e->x.size(), want.x.size()));
            const Comparison rr = compare(o.right, r0.left, wantRight, refWant, engineRate, runRate, top);
            const Comparison rp = compare(o.right, r0.left, modelRight, refWant, engineRate, runRate, top);
            std::printf(" right: level=%+.2f delay=%+.3f band=%+.2f@%.0f | vs-spline level=%+.2f delay=%+.3f band=%+.2f@%.0f",
                        rr.levelDb, rr.delay, rr.worstDb, rr.worstHz, rp.levelDb, rp.delay, rp.worstDb, rp.worstHz);
        }
        // A restart: the preset into a fresh engine's module.
        Outcome again = loadAndPlay<tFLOAT, tQUALITYMODE>(module, hostRate, path, length, &o.preset);
        double diff = 0;
        for (std::size_t i = 0; i < again.left.size() && i < o.left.size(); ++i)
            diff = std::max(diff, std::fabs(again.left[i] - o.left[i]));
        std::printf(" restart=%s", again.name == o.name && diff < 1e-9 && again.boxes == 0 ? "same" : "DIFFERS");
        std::printf(" cost=%.2f", cost);
        if (again.name != o.name || again.boxes)
            std::printf("(name=%s boxes=%zu diff=%g)", again.name.c_str(), again.boxes, diff);
    }
    std::printf("\n");
    std::fflush(stdout);
}

// A file moved away between sessions: what a session that loads the preset shows and plays.
template <typename tFLOAT, int tQUALITYMODE>
void movedFile(const std::string& module, const std::string& path)
{
    const Outcome o = loadAndPlay<tFLOAT, tQUALITYMODE>(module, 48000, path, 4096);
    const std::string away = path + ".moved";
    fs::rename(path, away);
    const Outcome again = loadAndPlay<tFLOAT, tQUALITYMODE>(module, 48000, path, 4096, &o.preset);
    fs::rename(away, path);
    double e = 0;
    for (double v : again.left)
        e += v * v;
    std::printf("moved        %-9s %s  48000  boxes=%zu box=\"%s\" name=%s energy=%.3g\n", module.c_str(),
                tQUALITYMODE ? "md" : "rt", again.boxes, again.box.c_str(), again.name == path ? "kept" : again.name.c_str(), e);
    // And back where it was: the next session plays it again.
    const Outcome back = loadAndPlay<tFLOAT, tQUALITYMODE>(module, 48000, path, 4096, &o.preset);
    double d = 0;
    for (std::size_t i = 0; i < back.left.size(); ++i)
        d = std::max(d, std::fabs(back.left[i] - o.left[i]));
    std::printf("moved-back   %-9s %s  48000  boxes=%zu name=%s diff=%g\n", module.c_str(), tQUALITYMODE ? "md" : "rt",
                back.boxes, back.name == path ? "kept" : back.name.c_str(), d);
}

} // namespace

int main(int argc, char** argv)
{
    wxInitializer toolkit;
    bool realtime = true, mixdown = true;
    std::vector<float> rates{44100.0f, 48000.0f, 96000.0f};
    std::vector<std::string> only;
    std::string keep;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--data" && i + 1 < argc)
            g_data = argv[++i];
        else if (a == "--rt")
            mixdown = false;
        else if (a == "--md")
            realtime = false;
        else if (a == "--rate" && i + 1 < argc)
            rates = {std::stof(argv[++i])};
        else if (a == "--heavy")
            g_heavy = true;
        else if (a == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else
            only.push_back(a);
    }
    if (g_data.empty())
    {
        std::fprintf(stderr, "usage: ovxImpulseFileProbe --data DATA [--rt|--md] [--rate R] [--keep DIR] [case...]\n");
        return 2;
    }
    std::string pattern = keep.empty() ? std::string("/tmp/sonderix-irfiles-XXXXXX") : keep;
    if (keep.empty())
        g_root = mkdtemp(pattern.data());
    else
        g_root = keep, fs::create_directories(keep);
    const std::string install = g_root + "/install";
    fs::create_directories(install);
    for (const char* content : {"impulses", "reverbs", "speakers"})
        if (!fs::exists(install + "/" + content))
            fs::create_directory_symlink(fs::absolute(g_data + "/" + content), install + "/" + content);
    setenv("SONDERIX_INSTALLATION_DIR", install.c_str(), 1);
    static const wxString bare;
    ovxSetFactoryFolderForTests(&bare);
    ovxGetInstallationDir("Sonderix Gen 3.N", "Velkor Electronics");
    ovxMakeInstallationPath("");

    for (const FileCase& c : fileCases())
    {
        if (!only.empty() && std::find(only.begin(), only.end(), c.id) == only.end())
            continue;
        const std::string path = makeFile(c);
        for (const char* module : {"convolver", "reverb_3"})
            for (float rate : rates)
            {
                if (c.heavy && rate > 48000.0f && !g_heavy)
                    continue;
                if (realtime)
                    runCase<float, 0>(c, path, module, rate);
                if (mixdown && !(c.heavy && rate > 44100.0f && !g_heavy))
                    runCase<double, 1>(c, path, module, rate);
            }
        if (c.id == "utf8-name")
            for (const char* module : {"convolver", "reverb_3"})
            {
                if (realtime)
                    movedFile<float, 0>(module, path);
                if (mixdown)
                    movedFile<double, 1>(module, path);
            }
    }
    if (keep.empty())
    {
        for (const char* content : {"impulses", "reverbs", "speakers"})
            ::unlink((install + "/" + content).c_str());
        fs::remove_all(g_root);
    }
    return 0;
}
