// What a player hears on each side when the chain's channel count changes at points along it while
// a note sounds: both engines, host rates of 44.1 and 96 kHz, host blocks of 32, 256 and 2048
// frames (`--block N`, `--rate R`), a 220 Hz sine at -20 dBFS on both channels, ramps and fades
// after the start run out. Each scenario builds a chain, then changes it between blocks (a module
// inserted, deleted, switched off or on, put in mono or stereo, a program loaded), or the host
// hands the engine one channel for a while (the second input missing). For each change a line
// gives, for the left and the right output, the peak of the 50 ms after it over the louder of the
// peaks of the 100 ms before it and of 400 to 500 ms after it (a burst or a click: dB over either
// sound), the level of 400 to 500 ms after it, and the level of what differs between the two sides
// there against the left's (a side silent, doubled, drifting or flipped shows here). Where the
// note moved from 330 to 220 Hz before a change, each side's 330 Hz content over the 300 ms after
// it follows: the old note, left in a stage that stood still meanwhile. OVX_MONOSTEREO_DUMP=FILE
// writes each run's time, left and right, one line a sample.
//   ovxMonoStereoProbe --data build/bin/data [--rt|--md] [--rate R] [--block N] [scenario...]

#include "ovxFactoryPhrase.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
using ovxReview::kPi;

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

template <typename tFLOAT, int tQUALITYMODE>
struct Event
{
    double at;
    std::string what;
    std::function<bool(Engine<tFLOAT, tQUALITYMODE>&)> apply;
};

template <typename tFLOAT, int tQUALITYMODE>
struct Scenario
{
    std::string name;
    std::vector<std::string> chain;   // catalogue names; ":mono" puts the module in channel mode 1
    std::vector<Event<tFLOAT, tQUALITYMODE>> events;
    double monoFrom = -1, monoTo = -1;   // the host hands one channel between these times
    double seconds = 2.0;
    double toneChangeAt = -1;            // the note moves from 330 Hz to 220 Hz here
};

template <typename tFLOAT, int tQUALITYMODE>
typename Engine<tFLOAT, tQUALITYMODE>::Module* find(Engine<tFLOAT, tQUALITYMODE>& e, const std::string& name)
{
    for (auto* m : e.modules())
        if (name == m->moduleName())
            return m;
    return nullptr;
}

// `text`: a catalogue name, ":mono" after it for channel mode 1; "split" the merge with its two
// splitters last; "A/" or "B/" before a name puts it last into that branch.
template <typename tFLOAT, int tQUALITYMODE>
bool putLast(Engine<tFLOAT, tQUALITYMODE>& e, const std::string& text)
{
    if (text == "split")
    {
        const std::size_t count = e.modules().size();
        e.insertModuleLast(e.getStockIndex("utl_splitter_merge"));
        return e.modules().size() == count + 3;
    }
    std::string name = text.substr(0, text.find(':'));
    typename Engine<tFLOAT, tQUALITYMODE>::Module* before = nullptr;
    if (name.rfind("A/", 0) == 0 || name.rfind("B/", 0) == 0)
    {
        before = find(e, name[0] == 'A' ? "utl_splitter_b" : "utl_splitter_merge");
        name = name.substr(2);
        if (!before)
            return false;
    }
    auto* m = e.insertModule(name, before);
    if (!m)
        return false;
    if (text.find(":mono") != std::string::npos)
        m->setChannelMode(1);
    return true;
}

double peak(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double p = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

double rms(const std::vector<double>& x, std::size_t from, std::size_t to)
{
    double s = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i < x.size(); ++i, ++n)
        s += x[i] * x[i];
    return n ? std::sqrt(s / double(n)) : 0.0;
}

double db(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

// The amplitude of a frequency's sine in x over [from, to), Hann-weighted.
double toneOf(const std::vector<double>& x, std::size_t from, std::size_t to, double f, double fs)
{
    std::complex<double> s = 0;
    double wsum = 0;
    const std::size_t n = to - from;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double w = 0.5 - 0.5 * std::cos(2 * kPi * double(i) / double(n - 1));
        s += x[from + i] * w * std::polar(1.0, -2 * kPi * f * double(from + i) / fs);
        wsum += w;
    }
    return 2.0 * std::abs(s) / wsum;
}

template <typename tFLOAT, int tQUALITYMODE>
void run(const Scenario<tFLOAT, tQUALITYMODE>& s, const char* engineName, double fs, int block)
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> e{&wrapper};
    e.unprepareProcessing();
    e.setExternalSampleRate(static_cast<float>(fs));
    e.prepareProcessing();
    e.setChain({});
    for (const auto& m : s.chain)
        if (!putLast(e, m))
        {
            std::printf("%s %s: chain not built\n", engineName, s.name.c_str());
            return;
        }
    for (auto* m : e.modules())
        ovxFactoryPhrase::runOutFades(*m);
    e.finishRamps();
    e.runOnSilence();

    const std::size_t n = static_cast<std::size_t>(s.seconds * fs);
    std::vector<double> outL(n, 0.0), outR(n, 0.0);
    std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
    std::size_t next = 0;
    bool ok = true;
    const double a = 0.1;
    for (std::size_t from = 0; from < n; from += static_cast<std::size_t>(block))
    {
        const double t = double(from) / fs;
        while (next < s.events.size() && t >= s.events[next].at)
            ok &= s.events[next++].apply(e);
        const std::size_t m = std::min<std::size_t>(static_cast<std::size_t>(block), n - from);
        for (std::size_t i = 0; i < m; ++i)
        {
            const double ti = double(from + i) / fs;
            const double f = (s.toneChangeAt >= 0 && ti < s.toneChangeAt) ? 330.0 : 220.0;
            l[i] = r[i] = static_cast<float>(a * std::sin(2 * kPi * f * ti));
        }
        const bool mono = t >= s.monoFrom && t < s.monoTo;
        float* in[2] = {l.data(), mono ? nullptr : r.data()};
        float* out[2] = {l.data(), r.data()};
        if (mono)
            std::fill(r.begin(), r.end(), 0.0f);
        e.processReplacing(in, out, static_cast<int>(m));
        for (std::size_t i = 0; i < m; ++i)
        {
            outL[from + i] = std::isfinite(l[i]) ? l[i] : 1e9;
            outR[from + i] = std::isfinite(r[i]) ? r[i] : 1e9;
        }
    }
    if (const char* dump = std::getenv("OVX_MONOSTEREO_DUMP"))
    {
        if (FILE* f = std::fopen(dump, "w"))
        {
            for (std::size_t i = 0; i < n; ++i)
                std::fprintf(f, "%.6f %.9g %.9g\n", double(i) / fs, outL[i], outR[i]);
            std::fclose(f);
        }
    }
    std::vector<std::pair<double, std::string>> marks;
    for (const auto& ev : s.events)
        marks.push_back({ev.at, ev.what});
    if (s.monoFrom >= 0)
    {
        marks.push_back({s.monoFrom, "host one channel"});
        marks.push_back({s.monoTo, "host two channels"});
    }
    std::sort(marks.begin(), marks.end());
    for (const auto& [at, what] : marks)
    {
        const std::size_t c = static_cast<std::size_t>(at * fs);
        const std::size_t w50 = c + static_cast<std::size_t>(0.05 * fs);
        const std::size_t s0 = c + static_cast<std::size_t>(0.4 * fs), s1 = c + static_cast<std::size_t>(0.5 * fs);
        if (s1 > n)
            continue;
        const std::size_t b0 = c - std::min(c, static_cast<std::size_t>(0.1 * fs));
        std::vector<double> diff(n);
        for (std::size_t i = s0; i < s1; ++i)
            diff[i] = outL[i] - outR[i];
        const bool oneSide = at >= s.monoFrom && at < s.monoTo;
        std::printf("%s %5.1fk b%-4d %-28s %-22s L %+6.1f dB over (%6.1f dBFS)  R %+6.1f dB over (%6.1f dBFS)  L-R %6.1f dB",
                    engineName, fs / 1000, block, s.name.c_str(), what.c_str(), db(peak(outL, c, w50)) - db(std::max(peak(outL, b0, c), peak(outL, s0, s1))),
                    db(rms(outL, s0, s1) * std::sqrt(2.0)), oneSide ? 0.0 : db(peak(outR, c, w50)) - db(std::max(peak(outR, b0, c), peak(outR, s0, s1))),
                    oneSide ? -999.0 : db(rms(outR, s0, s1) * std::sqrt(2.0)),
                    oneSide ? -999.0 : db(rms(diff, s0, s1)) - db(rms(outL, s0, s1)));
        if (s.toneChangeAt >= 0 && at > s.toneChangeAt + 0.1)
        {
            const std::size_t o1 = c + static_cast<std::size_t>(0.3 * fs);
            std::printf("  old 330 Hz L %6.1f R %6.1f dBFS", db(toneOf(outL, c, o1, 330, fs)), db(toneOf(outR, c, o1, 330, fs)));
        }
        std::printf("%s\n", ok ? "" : "  (an edit failed)");
    }
}

template <typename tFLOAT, int tQUALITYMODE>
std::vector<Scenario<tFLOAT, tQUALITYMODE>> scenarios()
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    std::vector<Scenario<tFLOAT, tQUALITYMODE>> all;
    auto insertLast = [](std::string name) { return [name](E& e) { return putLast(e, name); }; };
    auto remove = [](std::string name) {
        return [name](E& e) {
            auto* m = find(e, name);
            if (!m)
                return false;
            e.deleteModule(m);
            return true;
        };
    };
    // The panel's switch: the engine's quick fade around it, the channel mode set, and (prepared)
    // the module prepared again where it goes from one channel to two.
    auto modeSwitch = [](std::string name, int channels, bool prepared) {
        return [name, channels, prepared](E& e) {
            auto* m = find(e, name);
            if (!m)
                return false;
            e.doSkipProcessing(true, false);
            e.dontSkipProcessing();
            const bool rises = m->getChannelMode() == 1 && channels == 2;
            m->setChannelMode(channels);
            if (prepared && rises)
            {
                m->unprepare();
                m->prepare();
            }
            return true;
        };
    };
    auto mode = [modeSwitch](std::string name, int channels) { return modeSwitch(name, channels, false); };
    auto modePrepared = [modeSwitch](std::string name, int channels) { return modeSwitch(name, channels, true); };
    auto enable = [](std::string name, bool on) {
        return [name, on](E& e) {
            auto* m = find(e, name);
            return m && m->setBool(114, on);
        };
    };
    for (const char* fx : {"stereo_delay", "chorus", "reverb_2", "fx_02"})
    {
        const std::string f = fx;
        all.push_back({std::string("insert+delete ") + fx, {"amp_01"}, {{0.5, "insert " + f, insertLast(f)}, {1.0, "delete " + f, remove(f)}}});
        all.push_back({std::string("stereo<->mono ") + fx, {"amp_01", f}, {{0.5, "mono " + f, mode(f, 1)}, {1.0, "stereo " + f, mode(f, 2)}}});
    }
    // A stereo effect put in mono while the note changes, and back in stereo: what its second
    // channel held from before comes out.
    for (const char* fx : {"reverb_2", "fx_02", "stereo_delay", "chorus"})
    {
        Scenario<tFLOAT, tQUALITYMODE> s{std::string("mono while note changes ") + fx, {"amp_01", fx},
                                         {{0.6, std::string("mono ") + fx, mode(fx, 1)}, {1.4, std::string("stereo ") + fx, mode(fx, 2)}}};
        s.toneChangeAt = 0.6;
        all.push_back(s);
    }
    for (const char* fx : {"reverb_2", "fx_02", "chorus"})
    {
        Scenario<tFLOAT, tQUALITYMODE> s{std::string("prepared mono while note changes ") + fx, {"amp_01", fx},
                                         {{0.6, std::string("mono ") + fx, modePrepared(fx, 1)}, {1.4, std::string("stereo ") + fx, modePrepared(fx, 2)}}};
        s.toneChangeAt = 0.6;
        all.push_back(s);
    }
    for (const char* amp : {"amp_04", "amp_01", "pre_01"})
        all.push_back({std::string("prepared amp to stereo ") + amp, {amp}, {{0.5, std::string("stereo ") + amp, modePrepared(amp, 2)}, {1.0, std::string("mono ") + amp, modePrepared(amp, 1)}}});
    // A program change between a chain with a mono reverb and one with the reverb in stereo: the
    // chunk of each chain built in an engine of its own, loaded as a host loads a program.
    auto program = [](std::vector<std::string> chain) {
        return [chain](E& e) {
            ovxFormatWrapperLive wrapper;
            E other{&wrapper};
            other.setChain({});
            for (const auto& m : chain)
                if (!putLast(other, m))
                    return false;
            unsigned char* bytes = nullptr;
            int size = 0;
            if (!other.getPreset(&bytes, &size) || !bytes)
                return false;
            const bool loaded = e.setPreset(bytes, size, false);
            delete[] bytes;
            return loaded;
        };
    };
    for (const char* fx : {"reverb_2", "fx_02"})
    {
        const std::string f = fx;
        Scenario<tFLOAT, tQUALITYMODE> s{"program mono/stereo " + f, {"amp_01", f},
                                         {{0.6, "program " + f + " mono", program({"amp_01", f + ":mono"})},
                                          {1.4, "program " + f + " stereo", program({"amp_01", f})}}};
        s.toneChangeAt = 0.6;
        all.push_back(s);
    }
    // The panel's fade around a switch alone, the module left in the mode it holds.
    for (const char* fx : {"chorus", "reverb_2"})
        all.push_back({std::string("same mode ") + fx, {"amp_01", fx}, {{0.5, std::string("stereo again ") + fx, mode(fx, 2)}}});
    for (const char* amp : {"amp_04", "amp_01", "pre_01"})
        all.push_back({std::string("amp to stereo ") + amp, {amp}, {{0.5, std::string("stereo ") + amp, mode(amp, 2)}, {1.0, std::string("mono ") + amp, mode(amp, 1)}}});
    // A split around a mono amp and a stereo effect; the merge switched off and on again.
    all.push_back({"split merge off/on", {"amp_01", "split", "A/stereo_delay"},
                   {{0.5, "merge off", enable("utl_splitter_merge", false)}, {1.0, "merge on", enable("utl_splitter_merge", true)}}});
    all.push_back({"split A off/on", {"amp_01", "split", "A/stereo_delay", "B/chorus"},
                   {{0.5, "A off", enable("utl_splitter_a", false)}, {1.0, "A on", enable("utl_splitter_a", true)}}});
    all.push_back({"split B off/on", {"amp_01", "split", "A/stereo_delay"},
                   {{0.5, "B off", enable("utl_splitter_b", false)}, {1.0, "B on", enable("utl_splitter_b", true)}}});
    // The host goes to one channel and back while the chain holds stereo stages.
    for (const char* fx : {"stereo_delay", "chorus", "reverb_2", "fx_02", "delay"})
    {
        Scenario<tFLOAT, tQUALITYMODE> s{std::string("host mono ") + fx, {"amp_01", std::string(fx)}, {}};
        if (std::string(fx) == "delay")
            s.chain = {"amp_01", "delay"};
        s.monoFrom = 0.6;
        s.monoTo = 1.4;
        s.seconds = 2.0;
        s.toneChangeAt = 0.6;
        all.push_back(s);
    }
    {
        Scenario<tFLOAT, tQUALITYMODE> s{"host mono empty chain", {}, {}};
        s.monoFrom = 0.6;
        s.monoTo = 1.4;
        s.toneChangeAt = 0.6;
        all.push_back(s);
    }
    return all;
}

template <typename tFLOAT, int tQUALITYMODE>
void probe(const ovxReview::ProbeCommand& command, const char* name, const std::vector<double>& rates,
           const std::vector<int>& blocks)
{
    for (const auto& s : scenarios<tFLOAT, tQUALITYMODE>())
    {
        if (!command.picks(s.name))
            continue;
        for (double fs : rates)
            for (int b : blocks)
                run(s, name, fs, b);
        std::fflush(stdout);
    }
}
} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::vector<double> rates = {44100, 96000};
    std::vector<int> blocks = {32, 256, 2048};
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--rate" && i + 1 < argc)
            rates = {std::stod(argv[++i])};
        else if (arg == "--block" && i + 1 < argc)
            blocks = {std::stoi(argv[++i])};
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv, "ovxMonoStereoProbe --data <data folder> [--rt|--md] [--rate R] [--block N] [scenario...]", own))
        return 2;
    if (command.realtime)
        probe<float, 0>(command, "RT", rates, blocks);
    if (command.mixdown)
        probe<double, 1>(command, "MD", rates, blocks);
    return 0;
}
