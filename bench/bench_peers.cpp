// Our modules side by side with an open peer's LV2 plug-ins (Debian's guitarix-lv2), hosted as
// black boxes by a small lilv host of ours, in one run: 48 kHz, 256-frame blocks, the same noise
// into both. Each benchmark iteration is one round: a few blocks of ours, then as many of the
// peer's (the next round the other way round), each side timed on the thread's CPU clock, so that
// both see the same machine at the same moment. The table at the end gives, per row, the median
// over the rounds of each side's nanoseconds per frame and of their ratio, and the median ratio of
// the rounds that had the core whole (see ovxBenchCoreState.h): on a core shared with another
// thread the two sides slow down each by its own amount, so goals are judged on those rounds.
//
// Our single modules run on their own, as in bench_modules (the module's channel count, its
// default settings over the factory content); the chains run in a real-time engine
// (processReplacing, stereo host buffers). The amp rows set every amp model of the catalogue,
// followed by a convolver with the amp's default cabinet, against the peer's amp with its own
// cabinet off followed by its cabinet plug-in. Pin the run to one core for steady figures:
//   taskset -c 3 build/bin/bench_peers

#include "Snd3Catalogue.h"
#include "Snd3Native_Nova.h"
#include "convolver.h"
#include "ovxBenchCoreState.h"
#include "ovxBenchInstallation.h"
#include "ovxBenchSignals.h"
#include "ovxBenchTimes.h"
#include "ovxFormatWrapper.h"
#include "ovxLv2Host.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kFrames = 256;
constexpr double kRate = 48000.0;
constexpr int kBlocksPerTurn = 8;
constexpr int kWarmBlocks = 2000;  // past our engine's start-up fade and every plug-in's loading

const char* const kPeerUri = "http://guitarix.sourceforge.net/plugins/";

using RealtimeEngine = Snd3Native_Nova<float, 0>;
using RealtimeModule = ovxcModuleCore<float, 0>;

ovxBenchInstallation& installation()
{
    return ovxBenchInstallation::withFactoryContent(OVX_BENCH_DATA_DIR);
}

// Fixed noise the rounds walk through, one block after the other.
struct NoiseSource
{
    std::vector<float> samples = ovxBenchNoise(static_cast<std::size_t>(kFrames) * 64);
    std::size_t at = 0;
    const float* next()
    {
        const float* block = samples.data() + at;
        at = (at + kFrames) % samples.size();
        return block;
    }
};

// One side of a row: runs a block of the noise it is given and tells how loud its output was.
class Side
{
public:
    virtual ~Side() = default;
    virtual bool ready() const = 0;
    virtual void block(const float* input) = 0;
    virtual float outputPeak() const = 0;
    // The first output channel of the last block.
    virtual const float* output() const = 0;
    virtual void betweenBlocks() {}
};

float peakOf(const float* x, int n)
{
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// A module of ours on its own, as bench_modules runs it.
class OurModule : public Side
{
public:
    explicit OurModule(const std::string& name) : m_engine(std::make_unique<RealtimeEngine>(&m_wrapper))
    {
        m_engine->postCtor(-1, -1);
        m_engine->setChannels(2);
        m_engine->setExternalSampleRate(static_cast<float>(kRate));
        m_engine->prepareProcessing();
        m_module.reset(m_engine->createNewModule(wxString(name)));
        if (!m_module)
            return;
        m_module->prepare();
        m_channels = m_module->getChannelMode() == 1 ? 1 : 2;
        m_buffers[0].grow(kFrames);
        m_buffers[1].grow(kFrames);
    }
    bool ready() const override { return m_module != nullptr; }
    void block(const float* input) override
    {
        for (int c = 0; c < 2; ++c)
            std::copy(input, input + kFrames, m_buffers[c].data);
        m_module->processBlock(m_buffers, kFrames, m_channels);
    }
    float outputPeak() const override { return peakOf(m_buffers[0].data, kFrames); }
    const float* output() const override { return m_buffers[0].data; }

private:
    ovxFormatWrapperLive m_wrapper;
    std::unique_ptr<RealtimeEngine> m_engine;
    std::unique_ptr<RealtimeModule> m_module;
    ovxcSampleBuffer<float> m_buffers[2];
    int m_channels = 1;
};

// Our real-time engine with a chain, through processReplacing, the same noise on both channels.
class OurChain : public Side
{
public:
    // `build` fills the chain; false when it could not.
    explicit OurChain(const std::function<bool(RealtimeEngine&)>& build)
        : m_engine(std::make_unique<RealtimeEngine>(&m_wrapper))
    {
        m_engine->postCtor(-1, -1);
        m_engine->setChannels(2);
        m_engine->setExternalSampleRate(static_cast<float>(kRate));
        m_engine->prepareProcessing();
        m_ready = build(*m_engine);
    }
    bool ready() const override { return m_ready; }
    void block(const float* input) override
    {
        std::copy(input, input + kFrames, m_left.begin());
        std::copy(input, input + kFrames, m_right.begin());
        m_engine->processReplacing(m_io, m_io, kFrames);
    }
    float outputPeak() const override { return peakOf(m_left.data(), kFrames); }
    const float* output() const override { return m_left.data(); }

private:
    ovxFormatWrapperLive m_wrapper;
    std::unique_ptr<RealtimeEngine> m_engine;
    bool m_ready = false;
    std::vector<float> m_left = std::vector<float>(kFrames), m_right = std::vector<float>(kFrames);
    float* m_io[2] = {m_left.data(), m_right.data()};
};

bool appendModules(RealtimeEngine& engine, std::initializer_list<const char*> names)
{
    for (const char* name : names)
    {
        const int index = engine.getStockIndex(name);
        if (index < 0)
            return false;
        engine.insertModuleLast(index);
    }
    return engine.getModuleCount() == static_cast<int>(names.size());
}

// An amp model of the catalogue followed by a convolver holding the amp's default cabinet.
bool ampWithItsCabinet(RealtimeEngine& engine, const std::string& amp)
{
    const int index = engine.getStockIndex(amp.c_str());
    if (index < 0)
        return false;
    engine.insertModuleLast(index);
    Sn_miscCoreAccess* module = engine.findModuleByName(amp.c_str());
    if (module == nullptr)
        return false;
    const wxString cabinet = module->getDefaultCabinetFile();
    return !cabinet.empty() && convolverInsertDefaultCabinet(&engine, module, cabinet) && engine.getModuleCount() == 2;
}

// A plug-in's settings: control ports set by value or by the label of a scale point.
struct PeerSetting
{
    std::string symbol;
    float value = 0.0f;
    std::string label;
};

struct PeerStage
{
    std::string uri;
    std::vector<PeerSetting> settings;
};

// The peer's plug-ins in a row, each stage's first output feeding every input of the next.
class PeerChain : public Side
{
public:
    explicit PeerChain(const std::vector<PeerStage>& stages)
    {
        m_ready = !stages.empty();
        for (const PeerStage& stage : stages)
        {
            m_plugins.push_back(std::make_unique<ovxLv2Plugin>(kPeerUri + stage.uri, kRate, kFrames));
            ovxLv2Plugin& plugin = *m_plugins.back();
            if (!plugin.loaded() || plugin.audioInputs() < 1 || plugin.audioOutputs() < 1)
            {
                m_ready = false;
                return;
            }
            for (const PeerSetting& setting : stage.settings)
                m_ready &= setting.label.empty() ? plugin.setControl(setting.symbol, setting.value)
                                                 : plugin.setControlByLabel(setting.symbol, setting.label);
            m_outputs.emplace_back(static_cast<std::size_t>(plugin.audioOutputs()), std::vector<float>(kFrames));
            for (int o = 0; o < plugin.audioOutputs(); ++o)
                plugin.connectAudioOutput(o, m_outputs.back()[static_cast<std::size_t>(o)].data());
            if (m_plugins.size() > 1)
                for (int i = 0; i < plugin.audioInputs(); ++i)
                    plugin.connectAudioInput(i, m_outputs[m_outputs.size() - 2][0].data());
        }
    }
    bool ready() const override { return m_ready; }
    void block(const float* input) override
    {
        ovxLv2Plugin& first = *m_plugins.front();
        for (int i = 0; i < first.audioInputs(); ++i)
            first.connectAudioInput(i, input);
        for (const std::unique_ptr<ovxLv2Plugin>& plugin : m_plugins)
            plugin->run(kFrames);
    }
    float outputPeak() const override { return peakOf(m_outputs.back()[0].data(), kFrames); }
    const float* output() const override { return m_outputs.back()[0].data(); }
    void betweenBlocks() override
    {
        for (const std::unique_ptr<ovxLv2Plugin>& plugin : m_plugins)
            plugin->serviceWorker();
    }

private:
    std::vector<std::unique_ptr<ovxLv2Plugin>> m_plugins;
    std::vector<std::vector<std::vector<float>>> m_outputs;
    bool m_ready = false;
};

// ---- rows ----------------------------------------------------------------------------------------

struct Row
{
    std::string table;     // which table it is printed in
    std::string function;  // what both sides do
    std::string ours;
    std::string peer;
    std::function<std::unique_ptr<Side>()> makeOurs;
    std::function<std::unique_ptr<Side>()> makePeer;
};

// Per row: each round's nanoseconds per frame of both sides, their ratio, and the probes of the core
// before and after it (whole only if both were).
struct Rounds
{
    std::vector<double> ours, peer, ratio;
    std::vector<ovxBenchCoreState::Probe> core;
};

std::vector<Row>& rows()
{
    static std::vector<Row> all;
    return all;
}
std::map<std::string, Rounds>& rounds()
{
    static std::map<std::string, Rounds> all;
    return all;
}

ovxBenchCoreState& core()
{
    static ovxBenchCoreState shared;
    return shared;
}

std::string rowKey(const Row& row)
{
    return row.table + "/" + row.function + "/" + row.ours;
}

void sideBySide(benchmark::State& state, const Row& row)
{
    installation();
    std::unique_ptr<Side> ours = row.makeOurs();
    std::unique_ptr<Side> peer = row.makePeer();
    if (!ours->ready())
    {
        state.SkipWithError("our side could not be built");
        return;
    }
    if (!peer->ready())
    {
        state.SkipWithError("the peer's plug-ins did not load (Debian package guitarix-lv2)");
        return;
    }
    NoiseSource noise;
    float oursPeak = 0.0f, peerPeak = 0.0f;
    bool peerPassesThrough = true;
    for (int warm = 0; warm < kWarmBlocks; ++warm)
    {
        const float* input = noise.next();
        ours->block(input);
        peer->block(input);
        peer->betweenBlocks();
        oursPeak = std::max(oursPeak, ours->outputPeak());
        peerPeak = std::max(peerPeak, peer->outputPeak());
        peerPassesThrough &= std::equal(input, input + kFrames, peer->output());
    }
    // A side that plays nothing, or a bypassed plug-in, would be timed doing nothing.
    if (!(oursPeak > 1e-4f) || !(peerPeak > 1e-4f) || peerPassesThrough)
    {
        state.SkipWithError(!(oursPeak > 1e-4f) ? "our output is silent"
                            : peerPassesThrough ? "the peer passes its input through unchanged"
                                                : "the peer's output is silent");
        return;
    }

    Rounds& kept = rounds()[rowKey(row)];
    bool oursFirst = true;
    ovxBenchCoreState::Probe before = core().probe();
    for (auto _ : state)
    {
        double seconds[2] = {0.0, 0.0};
        for (int turn = 0; turn < 2; ++turn)
        {
            const bool oursNow = oursFirst == (turn == 0);
            Side& side = oursNow ? *ours : *peer;
            const double start = ovxBenchThreadSeconds();
            for (int b = 0; b < kBlocksPerTurn; ++b)
                side.block(noise.next());
            seconds[oursNow ? 0 : 1] += ovxBenchThreadSeconds() - start;
            side.betweenBlocks();
        }
        oursFirst = !oursFirst;
        const double perFrame = 1e9 / (kBlocksPerTurn * kFrames);
        kept.ours.push_back(seconds[0] * perFrame);
        kept.peer.push_back(seconds[1] * perFrame);
        kept.ratio.push_back(seconds[1] > 0.0 ? seconds[0] / seconds[1] : 0.0);
        const ovxBenchCoreState::Probe after = core().probe();
        kept.core.push_back({before.whole && after.whole, std::min(before.window, after.window)});
        before = after;
    }
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

const char* const kAmpTable = "amp plus its default cabinet";

void printTable(const ovxBenchTimes&)
{
    if (core().window() > 0)
        std::printf("\nthe core's window: %d no-ops at most between two chains in this run (half the core's own "
                    "if the run never had it whole); \"whole\": the rounds that had it before and after them\n",
                    core().window());
    std::string table;
    for (const Row& row : rows())
    {
        if (row.table != table)
        {
            table = row.table;
            std::printf("\n%s: 48 kHz, %d-frame blocks, median of interleaved rounds, ns per frame\n", table.c_str(),
                        kFrames);
            std::printf("%-22s %-36s %9s %-44s %9s %7s %7s %7s %7s\n", "function", "ours", "ns", "peer", "ns", "ratio",
                        "rounds", "whole", "ratio");
        }
        const auto found = rounds().find(rowKey(row));
        if (found == rounds().end() || found->second.ratio.empty())
        {
            std::printf("%-22s %-36s %9s %-44s %9s %7s %7s %7s %7s\n", row.function.c_str(), row.ours.c_str(), "-",
                        row.peer.c_str(), "-", "-", "0", "0", "-");
            continue;
        }
        const Rounds& r = found->second;
        std::vector<double> whole;
        for (std::size_t k = 0; k < r.ratio.size(); ++k)
            if (core().hadWholeCore(r.core[k]))
                whole.push_back(r.ratio[k]);
        std::printf("%-22s %-36s %9.1f %-44s %9.1f %7.2f %7zu %7zu ", row.function.c_str(), row.ours.c_str(),
                    median(r.ours), row.peer.c_str(), median(r.peer), median(r.ratio), r.ratio.size(),
                    whole.size());
        if (whole.empty())
            std::printf("%7s\n", "-");
        else
            std::printf("%7.2f\n", median(whole));
    }
    // The amp table is there even before the catalogue has an amp model.
    if (std::none_of(rows().begin(), rows().end(), [](const Row& row) { return row.table == kAmpTable; }))
        std::printf("\n%s: no amp model in the catalogue\n", kAmpTable);
}

template <typename... T>
std::function<std::unique_ptr<Side>()> peer(T... stages)
{
    const std::vector<PeerStage> chain{stages...};
    return [chain] { return std::make_unique<PeerChain>(chain); };
}

std::function<std::unique_ptr<Side>()> ourModule(const std::string& name)
{
    return [name] { return std::make_unique<OurModule>(name); };
}

const PeerStage kCabinet{"gx_cabinet#CABINET", {}};
const PeerStage kReverb{"gx_reverb_stereo#_reverb_stereo", {}};
const PeerStage kDrive{"gxts9#ts9sim", {}};
const PeerStage kFlanger{"gx_flanger#_flanger", {}};
const PeerStage kDelay{"gx_digital_delay_#_digital_delay_", {}};
// The peer's amp with its own cabinet switched off; its cabinet plug-in follows.
const PeerStage kAmpWithoutCabinet{"gx_amp#GUITARIX", {{"c_model", 0.0f, "Off"}}};

void registerRows()
{
    const char* const kModules = "modules and the chain";
    std::vector<Row>& all = rows();
    all.push_back({kModules, "IR cabinet", "convolver (factory default)", "gx_cabinet", ourModule("convolver"),
                   peer(kCabinet)});
    all.push_back({kModules, "modelled cabinet", "speaker_01", "gx_cabinet", ourModule("speaker_01"), peer(kCabinet)});
    all.push_back({kModules, "algorithmic reverb", "reverb_2", "gx_reverb_stereo", ourModule("reverb_2"),
                   peer(kReverb)});
    all.push_back({kModules, "algorithmic reverb", "fx_02", "gx_reverb_stereo", ourModule("fx_02"), peer(kReverb)});
    all.push_back({kModules, "flanger", "flanger", "gx_flanger", ourModule("flanger"), peer(kFlanger)});
    all.push_back({kModules, "delay", "delay", "gx_digital_delay", ourModule("delay"), peer(kDelay)});
    all.push_back({kModules, "delay", "delay2", "gx_digital_delay", ourModule("delay2"), peer(kDelay)});
    all.push_back({kModules, "drive+cabinet+reverb", "engine: ped_dravel, convolver, reverb_2",
                   "gxts9, gx_cabinet, gx_reverb_stereo",
                   [] {
                       return std::make_unique<OurChain>([](RealtimeEngine& engine) {
                           return appendModules(engine, {"ped_dravel", "convolver", "reverb_2"});
                       });
                   },
                   peer(kDrive, kCabinet, kReverb)});

    // Every amp model the catalogue has, with its default cabinet.
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    for (const MODULE_CORE_INFO& info : list)
    {
        if (info.name.empty() || info.category != OVX_CATEGORY_AMPS || info.createRealtime == nullptr)
            continue;
        const std::string amp = info.name.ToStdString();
        all.push_back({kAmpTable, "amp + cabinet", "engine: " + amp + ", convolver",
                       "gx_amp (cabinet off), gx_cabinet",
                       [amp] {
                           return std::make_unique<OurChain>(
                               [amp](RealtimeEngine& engine) { return ampWithItsCabinet(engine, amp); });
                       },
                       peer(kAmpWithoutCabinet, kCabinet)});
    }
}

} // namespace

int main(int argc, char** argv)
{
    registerRows();
    for (const Row& row : rows())
        benchmark::RegisterBenchmark(("peers/" + rowKey(row)).c_str(),
                                     [&row](benchmark::State& state) { sideBySide(state, row); })
            ->Unit(benchmark::kMicrosecond);
    return ovxBenchMain(argc, argv, printTable);
}
