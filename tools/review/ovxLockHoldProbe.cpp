// What the editor's and a host's actions cost a live stream: an engine at 48 kHz (output limiter off)
// played by an audio thread paced in real time (host blocks of 64 and 256 frames, a 220 Hz sine at
// -20 dBFS in both channels), while a control thread performs, one at a time with a pause between,
// what the editor and a host ask of the engine:
//   edit     every catalogue module inserted after an amp, moved in front of it, replaced by a
//            fresh one of its kind and deleted (the engine's chain edits);
//   preset   every catalogue module's own preset applied as a panel applies a module preset file
//            (unprepare, the blob, prepare, under the engine lock), after the amp;
//   program  every factory program loaded by a host's program change (its bank selected first) and
//            by a MIDI one, the program chunk saved (a host's session save) and set again (a
//            session load, a preset browser);
//   parts    (only when asked) what an insert's hold is made of: every catalogue module built, then
//            prepared, then unprepared and freed, each under the engine lock as the insert holds it;
//   measure  a tweak page's measurement plot of every catalogue module after the amp, as its dialog
//            makes one (a frequency response, a harmonic spectrum);
//   other    a MIDI learn's assignment, a MIDI controller through the map, the engine's levels, the
//            host's rate changed and the chain prepared again.
// The audio thread takes the engine lock itself before each block (unless a skip section is open,
// where the engine takes none) and times its wait to enter; between blocks it tries the lock every
// few microseconds and times every stretch in which another thread held it. A line an action gives
//   hold   the longest stretch the lock was held by the control thread, ms;
//   wait   the audio thread's longest wait to enter it, ms;
//   block  the audio thread's longest block (wait and processing), ms;
//   late   how many blocks ended more than a period after they were due;
//   call   how long the call took on the control thread, ms;
// and FLAG64 / FLAG256 where the hold exceeds a 64-frame period (1.33 ms) or a 256-frame one
// (5.33 ms). Pin it: the audio thread runs on core 11, the control thread on core 12 (--cores A,C).
//   ovxLockHoldProbe --data build/bin/data [--edit] [--preset] [--program] [--measure] [--other] [--parts] [--rt|--md]
//                [--block N] [--cores A,C] [module...]
// Named modules pick the modules, or the programs whose name holds one of the names.

#include "Snd3Catalogue.h"
#include "ovxBenchInstallation.h"
#include "ovxFactoryPhrase.h"
#include "ovxModuleMeasurement.h"
#include "ovxProbeCommand.h"
#include "ovxReview.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;
constexpr double kRate = ovxReview::kRate;
constexpr double kFrequency = 220.0;
constexpr double kLevel = -20.0;
constexpr int kMaxActions = 4096;
constexpr double kFlag64Ms = 64.0 / kRate * 1000.0;
constexpr double kFlag256Ms = 256.0 / kRate * 1000.0;
int g_audioCore = 11, g_controlCore = 12;

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void pinTo(int core)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    if (pthread_setaffinity_np(pthread_self(), sizeof set, &set) != 0)
        std::fprintf(stderr, "could not pin a thread to core %d\n", core);
}

// What the audio thread saw while one action ran; written by the audio thread only, read by the
// control thread once the action is over and the audio thread has moved on.
struct Seen
{
    std::atomic<double> holdMs{0}, waitMs{0}, blockMs{0};
    std::atomic<int> late{0};
};

void raise(std::atomic<double>& at, double value)
{
    if (value > at.load(std::memory_order_relaxed))
        at.store(value, std::memory_order_relaxed);
}

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;
using Slot = ovxFactoryPhrase::ProgramSlot;
using ovxFactoryPhrase::factoryPrograms;

// The audio side: a real-time-paced thread that plays the engine and watches its lock.
template <typename tFLOAT, int tQUALITYMODE>
class Stream
{
public:
    Stream(Engine<tFLOAT, tQUALITYMODE>& engine, int frames) : m_engine(engine), m_frames(frames)
    {
        m_left.assign(static_cast<std::size_t>(frames), 0.0f);
        m_right.assign(static_cast<std::size_t>(frames), 0.0f);
        m_thread = std::thread([this] { run(); });
    }
    ~Stream()
    {
        m_stop = true;
        m_thread.join();
    }
    // Control thread: the audio thread attributes what it sees to this action (0: none).
    void begin(int action) { m_action.store(action); }
    void end()
    {
        // Two more blocks: a block that waited for the last of the action has been counted.
        const long target = m_blocks.load() + 2;
        while (m_blocks.load() < target)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        m_action.store(0);
    }
    Seen& seen(int action) { return m_seen[action]; }
    long blocks() const { return m_blocks.load(); }

private:
    void run()
    {
        pinTo(g_audioCore);
        ovxCriticalSection& lock = *m_engine.getEngineLock();
        const auto period = std::chrono::nanoseconds(static_cast<long long>(std::llround(m_frames / kRate * 1e9)));
        const double periodMs = m_frames / kRate * 1000.0;
        const double step = 2.0 * ovxReview::kPi * kFrequency / kRate;
        const float amplitude = static_cast<float>(std::pow(10.0, kLevel / 20.0));
        Clock::time_point due = Clock::now() + period;
        Clock::time_point busySince{};
        int busyAction = 0;
        bool busy = false;
        auto endBusy = [&](Clock::time_point now) {
            if (busy && busyAction > 0)
                raise(m_seen[busyAction].holdMs, msSince(busySince, now));
            busy = false;
        };
        while (!m_stop.load())
        {
            // Between blocks: is the lock held by someone else?
            while (Clock::now() < due)
            {
                const Clock::time_point now = Clock::now();
                if (lock.TryEnter())
                {
                    lock.Leave();
                    endBusy(now);
                }
                else if (!busy)
                {
                    busy = true;
                    busySince = now;
                    busyAction = m_action.load();
                }
                for (int spin = 0; spin < 64; ++spin)
                    __builtin_ia32_pause();
            }
            for (int i = 0; i < m_frames; ++i)
            {
                m_left[static_cast<std::size_t>(i)] = m_right[static_cast<std::size_t>(i)] =
                    amplitude * static_cast<float>(std::sin(m_phase));
                m_phase += step;
                if (m_phase > 2.0 * ovxReview::kPi)
                    m_phase -= 2.0 * ovxReview::kPi;
            }
            const int action = m_action.load();
            const Clock::time_point start = Clock::now();
            // As the engine does: with a skip section open it takes no lock and plays silence.
            const bool skipped = m_engine.getSkipCounter() > 0;
            if (!skipped)
                lock.Enter();
            const Clock::time_point entered = Clock::now();
            if (!skipped)
                endBusy(entered);
            float* io[2] = {m_left.data(), m_right.data()};
            m_engine.processReplacing(io, io, m_frames);
            if (!skipped)
                lock.Leave();
            const Clock::time_point done = Clock::now();
            if (action > 0)
            {
                Seen& s = m_seen[action];
                raise(s.waitMs, msSince(start, entered));
                raise(s.blockMs, msSince(start, done));
                // Due at `due`; the host's second buffer covers one period more.
                if (msSince(due, done) > periodMs)
                    s.late.fetch_add(1, std::memory_order_relaxed);
            }
            ++m_blocks;
            due += period;
            // A block far behind its time: the device has moved on, and so does the schedule.
            if (done > due + period)
                due = done;
        }
    }

    Engine<tFLOAT, tQUALITYMODE>& m_engine;
    const int m_frames;
    std::vector<float> m_left, m_right;
    double m_phase = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_action{0};
    std::atomic<long> m_blocks{0};
    Seen m_seen[kMaxActions];
    std::thread m_thread;
};

template <typename tFLOAT, int tQUALITYMODE>
using Action = std::function<bool(Engine<tFLOAT, tQUALITYMODE>&)>;

// A step: set-up steps (measured false) bring the chain where the next measured one needs it.
template <typename tFLOAT, int tQUALITYMODE>
struct Step
{
    std::string what;
    Action<tFLOAT, tQUALITYMODE> apply;
    bool measured = true;
};

template <typename tFLOAT, int tQUALITYMODE>
Action<tFLOAT, tQUALITYMODE> chainOf(const std::vector<std::string>& names)
{
    return [names](Engine<tFLOAT, tQUALITYMODE>& e) { return e.setChain(names); };
}

template <typename tFLOAT, int tQUALITYMODE>
void editSteps(std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const std::string& module, const std::string& amp)
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    steps.push_back({"setup", chainOf<tFLOAT, tQUALITYMODE>({amp}), false});
    steps.push_back({"insert " + module + " after " + amp, [module](E& e) {
                         e.insertModuleAfter(e.modules()[0], e.getStockIndex(module.c_str()));
                         return e.modules().size() >= 2;
                     }});
    // What the editor does for a new module that names a default cabinet: a cabinet after it and
    // the file loaded into it, under the engine lock from the check to the loaded file.
    steps.push_back({"default cabinet for " + module, [](E& e) {
                         auto* m = e.modules()[1];
                         const wxString file = m->getDefaultCabinetFile();
                         if (file.empty())
                             return true;
                         ovxCriticalSectionLocker lock(*e.getEngineLock());
                         e.insertModuleAfter(m, e.getStockIndex("convolver"));
                         Sn_miscCoreAccess* cabinet = e.findModuleByName("convolver");
                         if (!cabinet)
                             return false;
                         cabinet->loadDefaultCabinet(file);
                         return true;
                     }});
    steps.push_back({"move " + module + " before " + amp, [](E& e) { return e.moveModule(1, 0) != 0; }});
    steps.push_back({"replace " + module + " by a fresh one", [module](E& e) {
                         e.replaceModule(e.modules()[0], e.getStockIndex(module.c_str()));
                         return !e.modules().empty();
                     }});
    steps.push_back({"delete " + module, [](E& e) {
                         const std::size_t before = e.modules().size();
                         e.deleteModule(e.modules()[0]);
                         return e.modules().size() < before;
                     }});
}

// What an insert's hold is made of: the module built from the catalogue (not yet in the chain), and
// its preparation, each under the engine lock as the insert runs them, and the built module deleted.
template <typename tFLOAT, int tQUALITYMODE>
void partSteps(std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const std::string& module, const std::string& amp)
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    using M = typename E::Module;
    auto made = std::make_shared<M*>(nullptr);
    steps.push_back({"setup", chainOf<tFLOAT, tQUALITYMODE>({amp}), false});
    steps.push_back({"build " + module, [made, module](E& e) {
                         ovxCriticalSectionLocker lock(*e.getEngineLock());
                         *made = e.createNewModule(e.getStockIndex(module.c_str()), false);
                         return *made != nullptr;
                     }});
    steps.push_back({"prepare " + module, [made](E& e) {
                         ovxCriticalSectionLocker lock(*e.getEngineLock());
                         if (*made)
                             (*made)->prepare();
                         return *made != nullptr;
                     }});
    steps.push_back({"free " + module, [made](E& e) {
                         ovxCriticalSectionLocker lock(*e.getEngineLock());
                         if (*made)
                         {
                             (*made)->unprepare();
                             delete *made;
                         }
                         *made = nullptr;
                         return true;
                     }});
}

// The module's own preset applied as a panel applies a module preset file: the file read before
// the lock, then under it the module unprepared, the blob set and the module prepared again.
template <typename tFLOAT, int tQUALITYMODE>
void presetSteps(std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const std::string& module, const std::string& amp)
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    steps.push_back({"setup", chainOf<tFLOAT, tQUALITYMODE>({amp, module}), false});
    auto blob = std::make_shared<std::vector<unsigned char>>();
    steps.push_back({"setup", [blob](E& e) {
                         auto* m = e.modules().back();
                         const int size = m->getModulePresetSize(10);
                         std::unique_ptr<unsigned char[]> data(m->getModulePreset(10));
                         if (!data || size <= 0)
                             return false;
                         blob->assign(data.get(), data.get() + size);
                         return true;
                     },
                     false});
    steps.push_back({"module preset " + module, [blob](E& e) {
                         ovxCriticalSectionLocker lock(*e.getEngineLock());
                         auto* m = e.modules().back();
                         m->unprepare();
                         const bool set = m->setModulePreset(blob->data(), static_cast<int>(blob->size()), 10);
                         m->prepare();
                         return set;
                     }});
}

// A tweak page's measurement plot of the module after the amp, as its dialog makes one: the
// session silences the engine for its life, drives the module under the lock, and prepares it
// again as it ends; a frequency response and a harmonic spectrum.
template <typename tFLOAT, int tQUALITYMODE>
void measureSteps(std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const std::string& module, const std::string& amp)
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    steps.push_back({"setup", chainOf<tFLOAT, tQUALITYMODE>({amp, module}), false});
    auto measured = [](E& e, bool harmonics) {
        Sn_miscCoreAccess* m = e.modules().back();
        ovxMeasuredPlace place{&e, [&e, m] { return e.getModuleIndex(m) >= 0; }};
        ovxMeasurementSession session(m, place);
        if (harmonics)
            return !ovxMeasureHarmonics(session, 440.0f, -20.0f, 10).level.empty();
        return !ovxMeasureFrequencyResponse(session).level.empty();
    };
    steps.push_back({"measure response " + module, [measured](E& e) { return measured(e, false); }});
    steps.push_back({"measure harmonics " + module, [measured](E& e) { return measured(e, true); }});
}

template <typename tFLOAT, int tQUALITYMODE>
void programSteps(std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const Slot& slot, bool firstOfBank)
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    const std::string name = std::to_string(slot.bank) + ":" + std::to_string(slot.program) + " (" + slot.name + ")";
    const int bank = slot.bank, program = slot.program;
    if (firstOfBank)
        steps.push_back({"select bank " + std::to_string(bank), [bank](E& e) { return e.selectBank(bank); }});
    else
        steps.push_back({"setup", [bank](E& e) { return e.selectBank(bank); }, false});
    steps.push_back({"program " + name + " host", [program](E& e) { return e.loadProgram(program); }});
    steps.push_back({"program " + name + " midi", [program](E& e) { return e.processMidiMessage(0xC0, program, 0); }});
    auto chunk = std::make_shared<std::vector<unsigned char>>();
    steps.push_back({"save chunk " + name, [chunk](E& e) {
                         unsigned char* data = nullptr;
                         int size = 0;
                         if (!e.getPreset(&data, &size) || !data)
                             return false;
                         chunk->assign(data, data + size);
                         delete[] data;
                         return true;
                     }});
    steps.push_back({"set chunk " + name, [chunk](E& e) {
                         return e.setPreset(chunk->data(), static_cast<int>(chunk->size()), false);
                     }});
}

template <typename tFLOAT, int tQUALITYMODE>
void otherSteps(std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const std::string& amp)
{
    using E = Engine<tFLOAT, tQUALITYMODE>;
    // A combo with built-in springs too, whose preparation reads its spring impulse at a new rate.
    steps.push_back({"setup", chainOf<tFLOAT, tQUALITYMODE>({amp, "amp_velkorLumen15", "convolver"}), false});
    steps.push_back({"midi learn: controller 7 to the amp's first entry", [](E& e) {
                         const ovxParamMap& map = *e.getParamMap();
                         for (const auto& entry : map)
                             if (entry.iModuleIndex == 0)
                             {
                                 e.setParamMapEntry(0, entry.iParameterId, 0xB0, 7);
                                 return true;
                             }
                         return false;
                     }});
    steps.push_back({"midi controller 7 through the map", [](E& e) { return e.processMidiMessage(0xB0, 7, 64); }});
    steps.push_back({"engine output level -3 dB", [](E& e) { return e.setFloat(28, -3.0f); }});
    steps.push_back({"engine input level +2 dB", [](E& e) { return e.setFloat(202, 2.0f); }});
    steps.push_back({"host rate 44.1 kHz, chain prepared again", [](E& e) {
                         e.unprepareProcessing();
                         e.setExternalSampleRate(44100.0f);
                         return e.prepareProcessing();
                     }});
    steps.push_back({"host rate 48 kHz, chain prepared again", [](E& e) {
                         e.unprepareProcessing();
                         e.setExternalSampleRate(48000.0f);
                         return e.prepareProcessing();
                     }});
}

template <typename tFLOAT, int tQUALITYMODE>
void play(const std::vector<Step<tFLOAT, tQUALITYMODE>>& steps, const char* engineName, int frames)
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine(&wrapper);
    engine.finishRamps();
    pinTo(g_controlCore);
    auto streamOwner = std::make_unique<Stream<tFLOAT, tQUALITYMODE>>(engine, frames);
    Stream<tFLOAT, tQUALITYMODE>& stream = *streamOwner;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int action = 0;
    for (const auto& step : steps)
    {
        if (!step.measured)
        {
            if (!step.apply(engine))
                std::printf("%s %d  %-60s setup failed\n", engineName, frames, step.what.c_str());
            // What a set-up step kept the audio thread from is behind it before the next action.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        action = action + 1 < kMaxActions ? action + 1 : 1;
        Seen& seen = stream.seen(action);
        seen.holdMs = 0;
        seen.waitMs = 0;
        seen.blockMs = 0;
        seen.late = 0;
        stream.begin(action);
        const Clock::time_point start = Clock::now();
        const bool ok = step.apply(engine);
        const double callMs = msSince(start, Clock::now());
        stream.end();
        const double hold = seen.holdMs.load();
        std::printf("%s %3d  %-60s hold %8.3f  wait %8.3f  block %8.3f  late %3d  call %8.3f%s%s%s\n", engineName,
                    frames, step.what.c_str(), hold, seen.waitMs.load(), seen.blockMs.load(), seen.late.load(),
                    callMs, ok ? "" : "  (refused)", hold > kFlag64Ms ? "  FLAG64" : "",
                    hold > kFlag256Ms ? "  FLAG256" : "");
        std::fflush(stdout);
        // The stream plays on its own for a while: the next action starts from a steady chain.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
}  // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    std::string amp = "amp_01";
    bool edit = false, preset = false, program = false, other = false, parts = false, measure = false;
    std::vector<int> blocks = {64, 256};
    const auto own = [&](const std::string& arg, int& i) {
        if (arg == "--amp" && i + 1 < argc)
            amp = argv[++i];
        else if (arg == "--edit")
            edit = true;
        else if (arg == "--measure")
            measure = true;
        else if (arg == "--parts")
            parts = true;
        else if (arg == "--preset")
            preset = true;
        else if (arg == "--program")
            program = true;
        else if (arg == "--other")
            other = true;
        else if (arg == "--block" && i + 1 < argc)
            blocks = {std::stoi(argv[++i])};
        else if (arg == "--cores" && i + 1 < argc)
            std::sscanf(argv[++i], "%d,%d", &g_audioCore, &g_controlCore);
        else
            return false;
        return true;
    };
    if (!command.start(argc, argv,
                       "ovxLockHoldProbe --data <data folder> [--edit] [--preset] [--program] [--measure] [--other] "
                       "[--parts] [--rt|--md] [--block N] [--cores A,C] [--shard K/N] [module...]",
                       own))
        return 2;
    if (!edit && !preset && !program && !other && !parts && !measure)
        edit = preset = program = other = measure = true;
    command.copyFactoryBanks();
    const bool realtime = command.realtime, mixdown = command.mixdown;
    const std::vector<std::string> modules = command.shardOf(command.namedOrPlayable());

    auto stepsOf = [&](auto tag) {
        using S = decltype(tag);
        std::vector<S> steps;
        constexpr bool md = std::is_same_v<S, Step<double, 1>>;
        using F = std::conditional_t<md, double, float>;
        constexpr int Q = md ? 1 : 0;
        for (const std::string& m : modules)
        {
            if (edit && m != amp)
                editSteps<F, Q>(steps, m, amp);
            if (preset)
                presetSteps<F, Q>(steps, m, amp);
            if (parts)
                partSteps<F, Q>(steps, m, amp);
            if (measure)
                measureSteps<F, Q>(steps, m, amp);
        }
        if (program)
        {
            int lastBank = -1;
            for (const Slot& slot : factoryPrograms())
            {
                if (!command.picks(slot.name))
                    continue;
                programSteps<F, Q>(steps, slot, slot.bank != lastBank);
                lastBank = slot.bank;
            }
        }
        if (other)
            otherSteps<F, Q>(steps, amp);
        return steps;
    };
    for (int frames : blocks)
    {
        if (realtime)
            play<float, 0>(stepsOf(Step<float, 0>{}), "RT", frames);
        if (mixdown)
            play<double, 1>(stepsOf(Step<double, 1>{}), "MD", frames);
    }
    return 0;
}
