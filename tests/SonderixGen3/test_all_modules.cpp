// The all-modules suite: every module registered in the product catalogue, in both engine builds,
// goes through the same checks. A module joins the suite by registering; a check it cannot meet is
// written down in its own source with the reason (ovxSuiteExclusions.h).
//
//   Lifecycle        created, prepared, run and destroyed at 44.1, 48, 96 and 192 kHz in block sizes
//                    from 1 to 8192, on its own and in an engine's chain; noise in gives finite,
//                    bounded output that is not silence; nothing is allocated while it runs.
//   NanRecovery      the module before it gives a NaN or an infinity; the engine's guard silences
//                    the block before it reaches the module, resets what broke, and the chain plays
//                    again.
//   OverloadRecovery the same after finite overloads from the module before: one sample of 1e30,
//                    every sample +-1e37 or +-1e38 for one block or four.
//   ParameterSweep   every parameter it answers, through its stock range and beyond it (what a damaged
//                    program or an odd host sends): the output stays finite and bounded.
//   BlockSplit       one block gives the same output as the same samples in smaller blocks.
//   PresetRoundTrip  its blobs of both kinds load back to the same bytes and the same sound, and a
//                    program chunk with it reads back to the same bytes.
//   HostilePresets   a table of damaged blobs: NaN, infinities, denormals, huge and negative values
//                    in every field, random bytes, truncated and over-long blobs.
//   Reproducible     two renders of the same input and program are bit-identical.
//   HostileRoundTrip each of those damaged blobs, taken and prepared, is written back as bytes that,
//                    taken and prepared again, are written back unchanged.
//   StartsAtRest     prepared in a chain, its fades run out, a second of silence gives nothing above
//                    -80 dBFS: a module has no thump of its own at the first note after a program
//                    load, a fault reset or a change of rate.
//
// The input is fixed-seed noise at half scale (stereo: two different noises); "bounded" means no
// sample above 100, 40 dB above full scale: no module's own gain at its defaults or hostile values
// goes there from half scale.

#include "Snd3Catalogue.h"
#include "Snd3Native_Nova.h"
#include "ovxAllocGuard.h"
#include "ovxFactoryPhrase.h"
#include "ovxProgramChunk.h"
#include "ovxSuiteExclusions.h"
#include "ovxTestModules.h"
#include "ovxTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double kBound = 100.0;
constexpr float kRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};
// 8192: the block the harmonic analysis hands a module, and the mix-down engine's for a host block of 2048.
constexpr int kBlockSizes[] = {1, 37, 256, 4096, 8192};
constexpr int kFrames = 8192;     // samples per module run, at the module's own rate
constexpr int kEngineBlock = 256;

// ---- the catalogue ----------------------------------------------------------------------------------

struct CatalogueModule
{
    std::string name;
    int stockIndex;
};

// Test names and listings show the module by its name.
void PrintTo(const CatalogueModule& module, std::ostream* out)
{
    *out << module.name;
}

std::vector<CatalogueModule> catalogueModules()
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    std::vector<CatalogueModule> modules;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (!list[i].name.empty())
            modules.push_back({list[i].name.ToStdString(), static_cast<int>(i)});
    return modules;
}

// ---- the two builds ---------------------------------------------------------------------------------

// The product engine with the blow-up test module after its catalogue, and its ramps at hand.
template <typename tFLOAT, int tQUALITYMODE>
class SuiteEngine : public Snd3Native_Nova<tFLOAT, tQUALITYMODE>
{
public:
    using Snd3Native_Nova<tFLOAT, tQUALITYMODE>::Snd3Native_Nova;
    void LoadModuleCoreList() override
    {
        Snd3Native_Nova<tFLOAT, tQUALITYMODE>::LoadModuleCoreList();
        this->m_moduleCoreList.push_back(
            MODULE_CORE_INFO("test_blowup", OVX_CATEGORY_EFFECTS, THE_MODULE_ALLOCATORS(ovxTestBlowUpModule), false));
    }
    void finishRamps()
    {
        this->m_startRamp = 1;
        this->m_endRamp = 1;
    }
    // The chain runs on silence as if a note had just ended (it is skipped while silent from its
    // preparation until a note comes).
    void runOnSilence() { this->m_quietFrames = 0; }
};

template <typename tFLOAT, int tQUALITYMODE>
struct Build
{
    using Sample = tFLOAT;
    static constexpr int QualityMode = tQUALITYMODE;
    using Engine = SuiteEngine<tFLOAT, tQUALITYMODE>;
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = ovxcSampleBuffer<tFLOAT>;
    using BlowUp = ovxTestBlowUpModule<tFLOAT, tQUALITYMODE>;
};
using Realtime = Build<float, 0>;
using Mixdown = Build<double, 1>;

// A product engine at one host rate, prepared, with two channels.
template <typename B>
struct Rig
{
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    typename B::Engine engine{&wrapper};

    explicit Rig(float rate)
    {
        // Modules that load factory files (cabinets, reverbs, speaker models) find them.
        installation.linkFactoryContent();
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(rate);
        engine.prepareProcessing();
    }
    // A module of the catalogue, owned by the caller, not in the chain.
    std::unique_ptr<typename B::Module> create(const std::string& name)
    {
        return std::unique_ptr<typename B::Module>(engine.createNewModule(wxString(name)));
    }
    // Stereo host blocks of the signal through processReplacing; both channels of the output.
    std::vector<std::vector<float>> play(const std::vector<std::vector<double>>& in, int block, bool guard = false)
    {
        const std::size_t total = in[0].size();
        std::vector<std::vector<float>> out(2, std::vector<float>(total));
        std::vector<float> l(static_cast<std::size_t>(block)), r(static_cast<std::size_t>(block));
        std::size_t allocations = 0;
        for (std::size_t at = 0; at + static_cast<std::size_t>(block) <= total; at += static_cast<std::size_t>(block))
        {
            for (int i = 0; i < block; ++i)
            {
                l[static_cast<std::size_t>(i)] = static_cast<float>(in[0][at + static_cast<std::size_t>(i)]);
                r[static_cast<std::size_t>(i)] = static_cast<float>(in[1][at + static_cast<std::size_t>(i)]);
            }
            float* io[2] = {l.data(), r.data()};
            {
                ovxAllocGuard armed;
                engine.processReplacing(io, io, block);
                allocations += armed.allocations();
            }
            std::copy(l.begin(), l.end(), out[0].begin() + static_cast<std::ptrdiff_t>(at));
            std::copy(r.begin(), r.end(), out[1].begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (guard)
        {
            EXPECT_EQ(allocations, 0u) << "processReplacing allocated";
        }
        return out;
    }
};

// ---- signals and their checks -----------------------------------------------------------------------

using Signal = std::vector<std::vector<double>>;  // [channel][sample]

Signal noise(std::size_t frames, double amplitude = 0.5, std::uint32_t seed = 0x5eed)
{
    Signal s(2, std::vector<double>(frames));
    ovxTestSignals::Noise left(seed), right(seed * 7u + 1u);
    for (std::size_t i = 0; i < frames; ++i)
    {
        s[0][i] = amplitude * left.next();
        s[1][i] = amplitude * right.next();
    }
    return s;
}

template <typename T>
::testing::AssertionResult finiteAndBounded(const std::vector<std::vector<T>>& out, double bound)
{
    for (std::size_t c = 0; c < out.size(); ++c)
        for (std::size_t i = 0; i < out[c].size(); ++i)
        {
            const double v = static_cast<double>(out[c][i]);
            if (!std::isfinite(v))
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << v;
            if (std::fabs(v) > bound)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << " is " << v
                                                     << ", beyond " << bound;
        }
    return ::testing::AssertionSuccess();
}

// A block the engine's guard dropped (every sample 0), or one that passed finite and bounded.
template <typename T>
::testing::AssertionResult silencedOrBounded(const std::vector<std::vector<T>>& out, double bound)
{
    for (const auto& channel : out)
        for (T v : channel)
            if (v != T(0))
                return finiteAndBounded(out, bound);
    return ::testing::AssertionSuccess();
}

// What the module before a module does to the chain: one bad sample in the middle of a block, or
// every sample at +-peak, alternating (a stage whose recursion overflowed), for `blocks` blocks.
// The non-finite values are the NaN recovery's cases, the finite ones the overload recovery's.
struct ChainFault
{
    const char* label;
    ovxBlowUp mode;
    double peak;  // the overload's
    int blocks;
};
const ChainFault kNonFiniteFaults[] = {
    {"a NaN", ovxBlowUp::notANumber, 0.0, 1},
    {"an infinity", ovxBlowUp::infinity, 0.0, 1},
};
const ChainFault kOverloadFaults[] = {
    {"one sample of 1e30", ovxBlowUp::huge, 0.0, 1},
    {"+-1e37 for one block", ovxBlowUp::overload, 1e37, 1},
    {"+-1e38 for one block", ovxBlowUp::overload, 1e38, 1},
    {"+-1e37 for four blocks", ovxBlowUp::overload, 1e37, 4},
    {"+-1e38 for four blocks", ovxBlowUp::overload, 1e38, 4},
};

// Sound in the second half of the output: its RMS is above -100 dB.
template <typename T>
::testing::AssertionResult notSilent(const std::vector<std::vector<T>>& out)
{
    double sum = 0.0;
    std::size_t count = 0;
    for (const auto& channel : out)
        for (std::size_t i = channel.size() / 2; i < channel.size(); ++i, ++count)
            sum += static_cast<double>(channel[i]) * static_cast<double>(channel[i]);
    const double rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    if (rms > 1e-5)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "noise in gave silence out (RMS " << rms << ")";
}

// Runs a module directly on the signal, in blocks whose sizes cycle through `blocks`; one channel
// for a mono module, two otherwise. A merge module mixes the signal (branch A) with its channels
// swapped (branch B). With `guard`, every block after the first must allocate nothing.
template <typename B>
std::vector<std::vector<typename B::Sample>> process(typename B::Module& module, const Signal& in,
                                                     const std::vector<int>& blocks, bool guard)
{
    using T = typename B::Sample;
    const int channels = module.getChannelMode() == 1 ? 1 : 2;
    const int largest = *std::max_element(blocks.begin(), blocks.end());
    const bool merge = module.routingKind() == 3;
    typename B::Buffer buffers[2], branchA[2], branchB[2];
    for (auto* set : {buffers, branchA, branchB})
        for (int c = 0; c < 2; ++c)
            set[c].grow(largest);
    const std::size_t total = in[0].size();
    std::vector<std::vector<T>> out(static_cast<std::size_t>(channels), std::vector<T>(total));
    std::size_t allocations = 0;
    std::size_t at = 0;
    for (std::size_t k = 0; at < total; ++k)
    {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[k % blocks.size()]), total - at));
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
            {
                const std::size_t s = at + static_cast<std::size_t>(i);
                buffers[c].data[i] = branchA[c].data[i] = static_cast<T>(in[static_cast<std::size_t>(c)][s]);
                branchB[c].data[i] = static_cast<T>(in[static_cast<std::size_t>(channels - 1 - c)][s]);
            }
        {
            ovxAllocGuard armed;
            if (merge)
                module.mergeBranches(branchA, branchB, buffers, n, channels);
            else
                module.processBlock(buffers, n, channels);
            if (k > 0)
                allocations += armed.allocations();
        }
        for (int c = 0; c < channels; ++c)
            std::copy(buffers[c].data, buffers[c].data + n, out[static_cast<std::size_t>(c)].begin() + static_cast<std::ptrdiff_t>(at));
        at += static_cast<std::size_t>(n);
    }
    if (guard)
    {
        EXPECT_EQ(allocations, 0u) << "processBlock allocated";
    }
    return out;
}

// ---- parameters ---------------------------------------------------------------------------------------

struct Parameter
{
    int id;
    int type;  // OVX_PARAM_FLOAT, OVX_PARAM_INT or OVX_PARAM_BOOL
    bool ranged;
    float min, max;
};

// Every module parameter the module answers (ids 0 .. 511, without the core's on/off switch and
// output level), typed and ranged by the stock table.
std::vector<Parameter> answeredParameters(Sn_miscCoreAccess& module, const ovxStockParameterTable& stock)
{
    std::vector<Parameter> found;
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        if (id == OVX_PARAM_MODULE_ENABLE || id == OVX_PARAM_MODULE_OUTPUT_LEVEL)
            continue;
        float f = 0.0f;
        if (!module.getFloat(id, &f))
            continue;
        const STOCK_PARAMETER& record = stock[id];
        found.push_back({id, record.iType, ovxHasMappableRange(record), record.fMin, record.fMax});
    }
    return found;
}

void setParameter(Sn_miscCoreAccess& module, const Parameter& p, double value)
{
    switch (p.type)
    {
    case OVX_PARAM_BOOL: module.setBool(p.id, value != 0.0); break;
    case OVX_PARAM_INT:
        module.setInt(p.id, !(value > INT_MIN) ? INT_MIN : value >= INT_MAX ? INT_MAX : static_cast<int>(value));
        break;
    default: module.setFloat(p.id, static_cast<float>(value)); break;
    }
}

// Values through the stock range, in order.
std::vector<double> rangeValues(const Parameter& p)
{
    if (p.type == OVX_PARAM_BOOL)
        return {0.0, 1.0};
    std::vector<double> values;
    const double lo = p.min, hi = p.max;
    if (p.type == OVX_PARAM_INT && hi - lo <= 64)
    {
        for (double v = std::ceil(lo); v <= hi; v += 1.0)
            values.push_back(v);
        return values;
    }
    for (int k = 0; k <= 10; ++k)
    {
        const double v = lo + (hi - lo) * k / 10.0;
        values.push_back(p.type == OVX_PARAM_INT ? std::round(v) : v);
    }
    return values;
}

// Values no control gives: past both ends of the range, and values a damaged program or host holds.
std::vector<double> hostileValues(const Parameter& p)
{
    const double inf = std::numeric_limits<double>::infinity();
    if (p.type == OVX_PARAM_BOOL)
        return {};
    const double span = p.ranged ? p.max - p.min : 1.0;
    std::vector<double> values = {-1.0, 0.0, 1.0};
    if (p.ranged)
        values.insert(values.end(), {p.min - span, p.max + span, p.min - 1.0, p.max + 1.0});
    if (p.type == OVX_PARAM_INT)
        values.insert(values.end(), {static_cast<double>(INT_MIN), static_cast<double>(INT_MAX), 1e9, -1e9});
    else
        values.insert(values.end(), {1e30, -1e30, 1e-40, std::nan(""), inf, -inf});
    return values;
}

// A value away from the default: 30 % into the range, the other state of a switch.
double changedValue(Sn_miscCoreAccess& module, const Parameter& p)
{
    if (p.type == OVX_PARAM_BOOL)
    {
        bool b = false;
        module.getBool(p.id, &b);
        return b ? 0.0 : 1.0;
    }
    if (!p.ranged)
    {
        float f = 0.0f;
        module.getFloat(p.id, &f);
        return f;
    }
    const double v = p.min + 0.3 * (p.max - p.min);
    return p.type == OVX_PARAM_INT ? std::round(v) : v;
}

// ---- hostile preset blobs ---------------------------------------------------------------------------

std::uint32_t bitsOf(float f)
{
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

const std::vector<std::uint32_t>& hostileWords()
{
    static const std::vector<std::uint32_t> words = {
        bitsOf(std::numeric_limits<float>::quiet_NaN()),
        bitsOf(std::numeric_limits<float>::infinity()),
        bitsOf(-std::numeric_limits<float>::infinity()),
        bitsOf(1e-40f),  // denormal
        bitsOf(1e30f),
        bitsOf(-1e30f),
        bitsOf(-3.4028235e38f),
        0x7fffffffu,     // INT_MAX (also a NaN pattern)
        0x80000000u,     // INT_MIN (also -0.0f)
        0xffffffffu,     // -1
        2006u,           // the switch word where a float is expected
        0u,
    };
    return words;
}

struct HostileBlob
{
    std::string label;
    std::vector<unsigned char> bytes;
};

// Damaged chain-preset blobs for a module whose intact blob is `intact`.
std::vector<HostileBlob> hostileBlobs(const std::vector<unsigned char>& intact)
{
    std::vector<HostileBlob> blobs;
    const std::vector<std::uint32_t>& words = hostileWords();
    // Every field takes every hostile value once over these cases (fields shift by one value per case).
    for (std::size_t k = 0; k < words.size(); ++k)
    {
        std::vector<unsigned char> b = intact;
        for (std::size_t at = 0; at + 4 <= b.size(); at += 4)
            std::memcpy(b.data() + at, &words[(at / 4 + k) % words.size()], 4);
        blobs.push_back({"every field hostile, rotation " + std::to_string(k), b});
    }
    // The header intact, the module's own data all one hostile value.
    for (std::size_t k = 0; k < words.size(); ++k)
    {
        std::vector<unsigned char> b = intact;
        for (std::size_t at = OVX_PRESET_HEADER_CHAIN; at + 4 <= b.size(); at += 4)
            std::memcpy(b.data() + at, &words[k], 4);
        blobs.push_back({"data all hostile value " + std::to_string(k), b});
    }
    ovxTestSignals::Noise random(0xbadb10bu);
    for (int k = 0; k < 3; ++k)
    {
        std::vector<unsigned char> b = intact;
        for (unsigned char& byte : b)
            byte = static_cast<unsigned char>(static_cast<int>((random.next() + 1.0) * 128.0) & 0xff);
        blobs.push_back({"random bytes " + std::to_string(k), b});
    }
    const std::size_t size = intact.size();
    blobs.push_back({"header only", std::vector<unsigned char>(intact.begin(), intact.begin() + OVX_PRESET_HEADER_CHAIN)});
    blobs.push_back({"one byte short", std::vector<unsigned char>(intact.begin(), intact.end() - 1)});
    blobs.push_back({"half", std::vector<unsigned char>(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(size / 2))});
    std::vector<unsigned char> longer = intact;
    longer.insert(longer.end(), 64, 0xff);
    blobs.push_back({"64 bytes too long", longer});
    blobs.push_back({"empty", {}});
    return blobs;
}

// ---- the suite ----------------------------------------------------------------------------------------

// Each check once over both builds: the test bodies are templates, instantiated per build.
template <typename B>
struct Checks
{
    using T = typename B::Sample;
    using Module = typename B::Module;

    static std::string traceName(const std::string& name) { return name + (B::QualityMode ? " (mix-down)" : " (real-time)"); }

    static void lifecycle(const CatalogueModule& m)
    {
        const bool guard = !ovxIsExcludedFromSuite(m.name.c_str(), ovxSuiteCheck::allocation);
        const bool sound = !ovxIsExcludedFromSuite(m.name.c_str(), ovxSuiteCheck::noiseGivesSound);
        const Signal in = noise(kFrames);
        for (float rate : kRates)
        {
            SCOPED_TRACE(testing::Message() << "host rate " << rate);
            Rig<B> rig(rate);
            for (int block : kBlockSizes)
            {
                SCOPED_TRACE(testing::Message() << "block " << block);
                std::unique_ptr<Module> module = rig.create(m.name);
                ASSERT_NE(module, nullptr);
                EXPECT_STREQ(module->moduleName(), m.name.c_str());
                module->prepare();
                ASSERT_TRUE(module->isPrepared());
                const auto out = process<B>(*module, in, {block}, guard);
                EXPECT_TRUE(finiteAndBounded(out, kBound));
                if (sound)
                {
                    EXPECT_TRUE(notSilent(out));
                }
                // Prepared again after an unprepare, it runs again.
                module->unprepare();
                module->prepare();
                EXPECT_TRUE(finiteAndBounded(process<B>(*module, noise(512), {block}, false), kBound));
                module->unprepare();
                EXPECT_FALSE(module->isPrepared());
            }

            // In the chain: fades, output level, mono fold and the engine around it.
            rig.engine.insertModuleLast(m.stockIndex);
            ASSERT_GE(rig.engine.getModuleCount(), 1);
            rig.engine.finishRamps();
            const std::size_t frames = static_cast<std::size_t>(rate / 4.0f) / kEngineBlock * kEngineBlock;
            rig.play(noise(2 * kEngineBlock), kEngineBlock);  // warm-up: buffers sized
            const auto out = rig.play(noise(frames), kEngineBlock, guard);
            EXPECT_TRUE(finiteAndBounded(out, kBound));
            if (sound)
            {
                EXPECT_TRUE(notSilent(out));
            }
            float mono[kEngineBlock];
            std::fill(std::begin(mono), std::end(mono), 0.25f);
            float* io[2] = {mono, nullptr};
            rig.engine.processReplacing(io, io, kEngineBlock);
            for (float v : mono)
                ASSERT_TRUE(std::isfinite(v));
            EXPECT_FALSE(rig.engine.isCheckingModules());
        }
    }

    static void nanRecovery(const CatalogueModule& m) { recoverFromEach(m, kNonFiniteFaults); }
    static void overloadRecovery(const CatalogueModule& m) { recoverFromEach(m, kOverloadFaults); }

    template <std::size_t n>
    static void recoverFromEach(const CatalogueModule& m, const ChainFault (&faults)[n])
    {
        for (const ChainFault& fault : faults)
        {
            SCOPED_TRACE(fault.label);
            recoverFrom(m, fault);
        }
    }

    // The module after a blow-up module that makes the fault: the engine's guard drops what is
    // broken, finds the modules that hold the fault and resets them, and the chain plays again with
    // none switched off.
    static void recoverFrom(const CatalogueModule& m, const ChainFault& fault)
    {
        Rig<B> rig(48000.0f);
        rig.engine.insertModuleLast(rig.engine.getStockIndex("test_blowup"));
        rig.engine.insertModuleLast(m.stockIndex);
        auto* blowUp = static_cast<typename B::BlowUp*>(rig.engine.modules()[0]);
        rig.engine.finishRamps();
        EXPECT_TRUE(finiteAndBounded(rig.play(noise(32 * kEngineBlock), kEngineBlock), kBound));

        // A reset runs off the audio thread; a host's next block comes in its time, after the
        // reset the last one asked for.
        const auto resetsDone = [&rig] {
            const auto& modules = rig.engine.modules();
            return std::none_of(modules.begin(), modules.end(), [](Module* module) {
                return module->pendingFaultAction() != Module::FaultAction::none;
            });
        };
        const auto waitForResets = [&resetsDone] {
            for (int k = 0; k < 2000 && !resetsDone(); ++k)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(resetsDone());
        };

        // One chain block per host block in either engine: an overload lasts as many host blocks, and
        // the blow-up module, reset after each checked one, stays within the engine's resets. The
        // first broken block is dropped whole; on the next ones the blow-up module's output is
        // silenced, and what the module after it plays of that silence is finite and bounded.
        blowUp->overloadPeak = fault.peak;
        blowUp->overloadBlocks = fault.blocks;
        blowUp->mode = fault.mode;
        for (int k = 0; k < fault.blocks; ++k)
        {
            SCOPED_TRACE(testing::Message() << "fault block " << k);
            const auto blownUp = rig.play(noise(kEngineBlock, 0.5, 55u + static_cast<std::uint32_t>(k)), kEngineBlock);
            if (fault.mode == ovxBlowUp::notANumber)
            {
                for (const auto& channel : blownUp)
                    for (float v : channel)
                        ASSERT_EQ(v, 0.0f);
            }
            else
            {
                EXPECT_TRUE(silencedOrBounded(blownUp, kBound));
            }
            waitForResets();
        }
        blowUp->mode = ovxBlowUp::behave;

        // The checks end with a block in which every module is sound, which may come before a
        // module's delay line gives back what it took: the chain has settled once it played half a
        // second with no check.
        constexpr int kSettledBlocks = 48000 / 2 / kEngineBlock;  // at the rig's 48 kHz
        int settledBlocks = 0;
        for (int i = 0; i < 2000 && settledBlocks < kSettledBlocks; ++i)
        {
            EXPECT_TRUE(finiteAndBounded(rig.play(noise(kEngineBlock, 0.5, 77u + static_cast<std::uint32_t>(i)), kEngineBlock), kBound));
            waitForResets();
            settledBlocks = rig.engine.isCheckingModules() ? 0 : settledBlocks + 1;
        }
        EXPECT_EQ(settledBlocks, kSettledBlocks);
        for (auto* module : rig.engine.modules())
            EXPECT_TRUE(module->isActive()) << module->moduleName() << " was given up";
        const auto after = rig.play(noise(64 * kEngineBlock, 0.5, 99u), kEngineBlock);
        EXPECT_TRUE(finiteAndBounded(after, kBound));
        if (!ovxIsExcludedFromSuite(m.name.c_str(), ovxSuiteCheck::noiseGivesSound))
        {
            EXPECT_TRUE(notSilent(after));
        }
        EXPECT_FALSE(rig.engine.isCheckingModules());
    }

    static void parameterSweep(const CatalogueModule& m)
    {
        Rig<B> rig(48000.0f);
        std::unique_ptr<Module> module = rig.create(m.name);
        ASSERT_NE(module, nullptr);
        module->prepare();
        const std::vector<Parameter> parameters = answeredParameters(*module, rig.engine.stockParameters());
        std::uint32_t seed = 1;
        for (const Parameter& p : parameters)
        {
            if (ovxIsExcludedFromSuite(m.name.c_str(), ovxSuiteCheck::parameterSweep, p.id))
                continue;
            SCOPED_TRACE(testing::Message() << "parameter " << p.id);
            float before = 0.0f;
            module->getFloat(p.id, &before);
            if (p.ranged)
                for (double v : rangeValues(p))
                {
                    SCOPED_TRACE(testing::Message() << "value " << v << " of " << p.min << " .. " << p.max);
                    setParameter(*module, p, v);
                    EXPECT_TRUE(finiteAndBounded(process<B>(*module, noise(4 * kEngineBlock, 0.5, ++seed), {kEngineBlock}, false), kBound));
                }
            for (double v : hostileValues(p))
            {
                SCOPED_TRACE(testing::Message() << "value " << v << " beyond the range");
                setParameter(*module, p, v);
                EXPECT_TRUE(finiteAndBounded(process<B>(*module, noise(4 * kEngineBlock, 0.5, ++seed), {kEngineBlock}, false), kBound));
            }
            setParameter(*module, p, before);
        }
        module->unprepare();
    }

    static void blockSplit(const CatalogueModule& m)
    {
        Rig<B> rig(48000.0f);
        std::unique_ptr<Module> whole = rig.create(m.name), split = rig.create(m.name);
        whole->prepare();
        split->prepare();
        const Signal in = noise(4096);
        const auto one = process<B>(*whole, in, {4096}, false);
        const auto many = process<B>(*split, in, {1, 7, 64, 13, 256, 100, 3, 512, 31, 1000}, false);
        const double tolerance = B::QualityMode ? 1e-12 : 2e-6;
        for (std::size_t c = 0; c < one.size(); ++c)
            for (std::size_t i = 0; i < one[c].size(); ++i)
                ASSERT_NEAR(static_cast<double>(one[c][i]), static_cast<double>(many[c][i]), tolerance)
                    << "channel " << c << " sample " << i;
    }

    static void presetRoundTrip(const CatalogueModule& m)
    {
        Rig<B> rig(48000.0f);
        std::unique_ptr<Module> original = rig.create(m.name);
        original->prepare();
        for (const Parameter& p : answeredParameters(*original, rig.engine.stockParameters()))
            setParameter(*original, p, changedValue(*original, p));
        original->setFloat(OVX_PARAM_MODULE_OUTPUT_LEVEL, -3.5f);
        auto blob = [](Module& module, int kind) {
            std::unique_ptr<unsigned char[]> data(module.getModulePreset(kind));
            const int size = module.getModulePresetSize(kind);
            return std::vector<unsigned char>(data.get(), data.get() + size);
        };
        const std::vector<unsigned char> chain = blob(*original, OVX_PRESET_KIND_CHAIN);
        const std::vector<unsigned char> file = blob(*original, OVX_PRESET_KIND_MODULE);
        original->unprepare();
        original->prepare();

        std::unique_ptr<Module> fromChain = rig.create(m.name), fromFile = rig.create(m.name);
        EXPECT_TRUE(fromChain->setModulePreset(chain.data(), static_cast<int>(chain.size()), OVX_PRESET_KIND_CHAIN));
        EXPECT_TRUE(fromFile->setModulePreset(file.data(), static_cast<int>(file.size()), OVX_PRESET_KIND_MODULE));
        fromChain->prepare();
        fromFile->prepare();
        EXPECT_EQ(blob(*fromChain, OVX_PRESET_KIND_CHAIN), chain);
        EXPECT_EQ(blob(*fromFile, OVX_PRESET_KIND_MODULE), file);

        const Signal in = noise(4096);
        const auto reference = process<B>(*original, in, {kEngineBlock}, false);
        EXPECT_EQ(process<B>(*fromChain, in, {kEngineBlock}, false), reference) << "the chain preset sounds different";
        EXPECT_EQ(process<B>(*fromFile, in, {kEngineBlock}, false), reference) << "the module preset sounds different";

        // The same module in a program chunk: written, read into another engine, written again.
        rig.engine.insertModuleLast(m.stockIndex);
        unsigned char* chunk = nullptr;
        int size = 0;
        ASSERT_TRUE(rig.engine.getPreset(&chunk, &size));
        std::vector<unsigned char> program(chunk, chunk + size);
        delete[] chunk;
        Rig<B> other(48000.0f);
        ASSERT_TRUE(other.engine.setPreset(program.data(), size, false));
        ASSERT_TRUE(other.engine.getPreset(&chunk, &size));
        EXPECT_EQ(std::vector<unsigned char>(chunk, chunk + size), program);
        delete[] chunk;
    }

    // A new module's chain blob, the intact one the hostile blobs are made from.
    static std::vector<unsigned char> intactBlob(Rig<B>& rig, const std::string& name)
    {
        std::unique_ptr<Module> reference = rig.create(name);
        std::unique_ptr<unsigned char[]> data(reference->getModulePreset(OVX_PRESET_KIND_CHAIN));
        return std::vector<unsigned char>(data.get(), data.get() + reference->getModulePresetSize(OVX_PRESET_KIND_CHAIN));
    }

    // A module blob carries no level: the same bytes from byte 8 on read as kind 10.
    static int blobSkip(const HostileBlob& hostile, int kind)
    {
        return kind == OVX_PRESET_KIND_MODULE && hostile.bytes.size() >= 36 ? 36 : 0;
    }

    static void hostilePresets(const CatalogueModule& m)
    {
        Rig<B> rig(48000.0f);
        for (const HostileBlob& hostile : hostileBlobs(intactBlob(rig, m.name)))
        {
            SCOPED_TRACE(hostile.label);
            for (int kind : {OVX_PRESET_KIND_CHAIN, OVX_PRESET_KIND_MODULE})
            {
                std::unique_ptr<Module> module = rig.create(m.name);
                const int skip = blobSkip(hostile, kind);
                module->setModulePreset(hostile.bytes.data() + skip, static_cast<int>(hostile.bytes.size()) - skip, kind);
                module->prepare();
                EXPECT_TRUE(finiteAndBounded(process<B>(*module, noise(8 * kEngineBlock), {kEngineBlock}, false), kBound));
                std::unique_ptr<unsigned char[]> rewritten(module->getModulePreset(kind));
                EXPECT_NE(rewritten, nullptr);
                module->unprepare();
            }
        }
    }

    // What a host saves is what it gets back: a damaged block, once a module took it and was
    // prepared, is written as bytes that a module given them and prepared writes again unchanged
    // (never, say, as a product that overflowed on its way to the stage and reads back otherwise).
    // The chain blobs only: a module blob carries the same data behind a shorter head.
    static void hostileRoundTrip(const CatalogueModule& m)
    {
        Rig<B> rig(48000.0f);
        const auto written = [&](const unsigned char* data, std::size_t size) {
            std::unique_ptr<Module> module = rig.create(m.name);
            module->setModulePreset(data, static_cast<int>(size), OVX_PRESET_KIND_CHAIN);
            module->prepare();
            std::unique_ptr<unsigned char[]> bytes(module->getModulePreset(OVX_PRESET_KIND_CHAIN));
            const std::vector<unsigned char> out(bytes.get(),
                                                 bytes.get() + module->getModulePresetSize(OVX_PRESET_KIND_CHAIN));
            module->unprepare();
            return out;
        };
        for (const HostileBlob& hostile : hostileBlobs(intactBlob(rig, m.name)))
        {
            SCOPED_TRACE(hostile.label);
            const std::vector<unsigned char> first = written(hostile.bytes.data(), hostile.bytes.size());
            const std::vector<unsigned char> second = written(first.data(), first.size());
            ASSERT_EQ(second.size(), first.size());
            for (std::size_t at = 0; at < first.size(); ++at)
                ASSERT_EQ(second[at], first[at]) << "first differing byte " << at << " of " << first.size();
        }
    }

    static void startsAtRest(const CatalogueModule& m)
    {
        for (float rate : {48000.0f, 96000.0f})
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz");
            Rig<B> rig(rate);
            rig.engine.insertModuleLast(m.stockIndex);
            ASSERT_GE(rig.engine.getModuleCount(), 1);  // a splitter brings its merge along
            rig.engine.finishRamps();
            for (typename B::Module* module : rig.engine.modules())
                ovxFactoryPhrase::runOutFades(*module);
            rig.engine.runOnSilence();
            const std::size_t frames = static_cast<std::size_t>(rate) / kEngineBlock * kEngineBlock;
            const auto out = rig.play(Signal(2, std::vector<double>(frames, 0.0)), kEngineBlock);
            double loudest = 0;
            std::size_t at = 0;
            for (const auto& channel : out)
                for (std::size_t i = 0; i < channel.size(); ++i)
                    if (std::fabs(double(channel[i])) > loudest)
                        loudest = std::fabs(double(channel[i])), at = i;
            EXPECT_LT(loudest, 1e-4) << "at " << 1000.0 * double(at) / rate << " ms";
        }
    }

    static void reproducible(const CatalogueModule& m)
    {
        // Quiet noise and silence: there the anti-denormal noise is all there is.
        Signal in = noise(160 * 97, 0.01, 4242u);
        for (std::size_t i = 0; i < in[0].size(); ++i)
            if ((i / 2000) % 2 == 1)
                in[0][i] = in[1][i] = 0.0;
        auto render = [&](Rig<B>& rig) {
            rig.engine.insertModuleLast(m.stockIndex);
            return rig.play(in, 97);
        };
        Rig<B> one(48000.0f);
        Rig<B> two(48000.0f);  // both alive at once, as two plug-in instances
        const auto first = render(one);
        const auto second = render(two);
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ(std::memcmp(first[c].data(), second[c].data(), first[c].size() * sizeof(float)), 0)
                << "channel " << c << " differs between two renders";
    }
};

template <typename B>
class ModuleSuite : public ::testing::TestWithParam<CatalogueModule>
{
protected:
    // Runs a check unless the module leaves it out; an exclusion is reported as a skip with its reason.
    void run(ovxSuiteCheck check, void (*body)(const CatalogueModule&))
    {
        const CatalogueModule& m = GetParam();
        for (const ovxSuiteExclusion& e : ovxSuiteExclusions())
            if (e.check == check && e.parameterId == -1 && m.name == e.module)
                GTEST_SKIP() << m.name << ": " << e.reason;
        SCOPED_TRACE(Checks<B>::traceName(m.name));
        body(m);
    }
};
using RealtimeModule = ModuleSuite<Realtime>;
using MixdownModule = ModuleSuite<Mixdown>;

std::string moduleTestName(const ::testing::TestParamInfo<CatalogueModule>& info)
{
    return info.param.name;
}
}  // namespace

TEST_P(RealtimeModule, Lifecycle) { run(ovxSuiteCheck::lifecycle, &Checks<Realtime>::lifecycle); }
TEST_P(MixdownModule, Lifecycle) { run(ovxSuiteCheck::lifecycle, &Checks<Mixdown>::lifecycle); }
TEST_P(RealtimeModule, NanRecovery) { run(ovxSuiteCheck::nanRecovery, &Checks<Realtime>::nanRecovery); }
TEST_P(MixdownModule, NanRecovery) { run(ovxSuiteCheck::nanRecovery, &Checks<Mixdown>::nanRecovery); }
TEST_P(RealtimeModule, OverloadRecovery) { run(ovxSuiteCheck::overloadRecovery, &Checks<Realtime>::overloadRecovery); }
TEST_P(MixdownModule, OverloadRecovery) { run(ovxSuiteCheck::overloadRecovery, &Checks<Mixdown>::overloadRecovery); }
TEST_P(RealtimeModule, ParameterSweep) { run(ovxSuiteCheck::parameterSweep, &Checks<Realtime>::parameterSweep); }
TEST_P(MixdownModule, ParameterSweep) { run(ovxSuiteCheck::parameterSweep, &Checks<Mixdown>::parameterSweep); }
TEST_P(RealtimeModule, BlockSplit) { run(ovxSuiteCheck::blockSplit, &Checks<Realtime>::blockSplit); }
TEST_P(MixdownModule, BlockSplit) { run(ovxSuiteCheck::blockSplit, &Checks<Mixdown>::blockSplit); }
TEST_P(RealtimeModule, PresetRoundTrip) { run(ovxSuiteCheck::presetRoundTrip, &Checks<Realtime>::presetRoundTrip); }
TEST_P(MixdownModule, PresetRoundTrip) { run(ovxSuiteCheck::presetRoundTrip, &Checks<Mixdown>::presetRoundTrip); }
TEST_P(RealtimeModule, HostilePresets) { run(ovxSuiteCheck::hostilePresets, &Checks<Realtime>::hostilePresets); }
TEST_P(MixdownModule, HostilePresets) { run(ovxSuiteCheck::hostilePresets, &Checks<Mixdown>::hostilePresets); }
TEST_P(RealtimeModule, Reproducible) { run(ovxSuiteCheck::reproducible, &Checks<Realtime>::reproducible); }
TEST_P(MixdownModule, Reproducible) { run(ovxSuiteCheck::reproducible, &Checks<Mixdown>::reproducible); }
TEST_P(RealtimeModule, StartsAtRest) { run(ovxSuiteCheck::startsAtRest, &Checks<Realtime>::startsAtRest); }
TEST_P(MixdownModule, StartsAtRest) { run(ovxSuiteCheck::startsAtRest, &Checks<Mixdown>::startsAtRest); }
TEST_P(RealtimeModule, HostileRoundTrip) { run(ovxSuiteCheck::hostileRoundTrip, &Checks<Realtime>::hostileRoundTrip); }
TEST_P(MixdownModule, HostileRoundTrip) { run(ovxSuiteCheck::hostileRoundTrip, &Checks<Mixdown>::hostileRoundTrip); }

INSTANTIATE_TEST_SUITE_P(Catalogue, RealtimeModule, ::testing::ValuesIn(catalogueModules()), moduleTestName);
INSTANTIATE_TEST_SUITE_P(Catalogue, MixdownModule, ::testing::ValuesIn(catalogueModules()), moduleTestName);

TEST(AllModulesSuite, EveryRegisteredModuleIsBuiltInBothBuildsAndChecked)
{
    ovxModuleCoreList list;
    snd3RegisterModules(list);
    const std::vector<CatalogueModule> modules = catalogueModules();
    ASSERT_GE(modules.size(), 3u) << "the routing modules at least";
    for (const CatalogueModule& m : modules)
    {
        const MODULE_CORE_INFO& record = list[static_cast<std::size_t>(m.stockIndex)];
        EXPECT_NE(record.createRealtime, nullptr) << m.name;
        EXPECT_NE(record.createMixdown, nullptr) << m.name;
    }
}

TEST(AllModulesSuite, ExclusionsNameRegisteredModulesAndGiveTheirReasons)
{
    std::set<std::string> registered;
    for (const CatalogueModule& m : catalogueModules())
        registered.insert(m.name);
    ovxStockParameterTable stock;
    std::vector<int> automatable;
    initStockParameters(stock, automatable);
    for (const ovxSuiteExclusion& e : ovxSuiteExclusions())
    {
        ASSERT_NE(e.module, nullptr);
        SCOPED_TRACE(e.module);
        EXPECT_TRUE(registered.count(e.module)) << "no registered module of that name";
        ASSERT_NE(e.reason, nullptr);
        EXPECT_GE(std::strlen(e.reason), 20u) << "give the reason in words";
        if (e.parameterId != -1)
        {
            EXPECT_EQ(e.check, ovxSuiteCheck::parameterSweep);
            EXPECT_TRUE(isStockParameterId(e.parameterId));
        }
        if (e.setting != nullptr)
        {
            EXPECT_TRUE(e.check == ovxSuiteCheck::enginesLevel || e.check == ovxSuiteCheck::enginesDistortion ||
                        e.check == ovxSuiteCheck::enginesQuietFloor)
                << "only the engines checks leave out one setting";
        }
        std::printf("[ EXCLUDED ] %s: check %d%s%s: %s\n", e.module, static_cast<int>(e.check),
                    e.parameterId == -1 ? "" : (", parameter " + std::to_string(e.parameterId)).c_str(),
                    e.setting == nullptr ? "" : (std::string(", setting ") + e.setting).c_str(), e.reason);
    }
}
