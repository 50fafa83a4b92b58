// The tone stack tool: the module against the tone stack it holds, its knobs, the editor's path to
// a new circuit type, its preset block and a golden sweep.
#include "ovxGolden.h"
#include "ovxTweakPages.h"
#include "toolsTestSupport.h"
#include "utl_tonestack.h"

#include <cmath>
#include <limits>

namespace
{
template <typename B>
class ToneStackToolTest : public ::testing::Test
{
protected:
    using T = typename B::Sample;
    using Tool = utl_tonestack<T, B::QualityMode>;
    using Stack = ovxcTonestack<T, B::QualityMode>;

    ToolRig<B> rig{44100.0f};

    std::unique_ptr<Tool> prepared()
    {
        auto tool = rig.template create<utl_tonestack>("utl_tonestack");
        tool->prepare();
        return tool;
    }
    // A tone stack configured from the record at the module's rate, as the module's own.
    std::unique_ptr<Stack> stackOf(const ovxcTonestackRecord& record)
    {
        auto stack = std::make_unique<Stack>();
        stack->configure(T(static_cast<float>(rig.moduleRate())), record);
        return stack;
    }
    static std::vector<T> through(Stack& stack, const std::vector<double>& in)
    {
        std::vector<T> out(in.size());
        for (std::size_t i = 0; i < in.size(); ++i)
            out[i] = stack.process(T(in[i]), 0);
        return out;
    }
    std::vector<double> sweep(std::size_t frames = 6000)
    {
        return ovxTestSignals::sweep(40.0, 12000.0, 0.5, rig.moduleRate(), frames);
    }
};
TYPED_TEST_SUITE(ToneStackToolTest, BothBuilds);

// Knob k (0 bass, 1 middle, 2 treble) of a record.
float knobOf(const ovxcTonestackRecord& record, int k)
{
    return k == 0 ? record.bass : k == 1 ? record.middle : record.treble;
}

// RMS in dB of a sine of f after the module, past its first tenth.
template <typename tMODULE>
double levelOfSine(tMODULE& module, double f, double rate)
{
    const auto out = runModule(module, {ovxTestSignals::sine(f, 0.5, rate, static_cast<std::size_t>(rate / 5))})[0];
    double sum = 0;
    for (std::size_t i = out.size() / 10; i < out.size(); ++i)
        sum += double(out[i]) * double(out[i]);
    return 10 * std::log10(sum / double(out.size() - out.size() / 10) / 0.125);
}
}  // namespace

TYPED_TEST(ToneStackToolTest, DefaultsAndPresetBlock)
{
    auto tool = this->rig.template create<utl_tonestack>("utl_tonestack");
    EXPECT_EQ(tool->maxChannels(), 1);
    Bytes defaults(212, 0);
    for (std::size_t at : {0u, 4u, 8u, 12u})
        putValue<float>(defaults, at, 5.0f);
    putValue<std::int32_t>(defaults, 16, 1);
    EXPECT_EQ(presetBlockOf(*tool), defaults);

    // Without data the knobs, the fourth value and the type return; bytes 20 to 211 stay.
    Bytes stored(212);
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<unsigned char>(0x61 + 9 * i);
    ASSERT_TRUE(tool->setPresetBlock(stored.data(), 212));
    EXPECT_EQ(presetBlockOf(*tool), stored);
    ASSERT_TRUE(tool->setPresetBlock(nullptr, 0));
    Bytes reset = stored;
    std::copy(defaults.begin(), defaults.begin() + 20, reset.begin());
    EXPECT_EQ(presetBlockOf(*tool), reset);
    Bytes longer(240, 0x3c);
    ASSERT_TRUE(tool->setPresetBlock(longer.data(), 240));
    EXPECT_EQ(presetBlockOf(*tool), Bytes(212, 0x3c));
    EXPECT_FALSE(tool->isPresetSizeAcceptable(213));

    // Another circuit with its knobs, the fourth value and the rest of the record survives
    // programs and banks byte for byte.
    Bytes block = stored;
    putValue<float>(block, 0, 2.0f);
    putValue<float>(block, 4, 7.5f);
    putValue<float>(block, 8, 9.0f);
    putValue<float>(block, 12, -3.0f);
    putValue<std::int32_t>(block, 16, 4);
    expectBlockSurvivesChunkAndBank(this->rig, "utl_tonestack", block);
}

// The module is the tone stack of its block, for every circuit type at a few knob settings.
TYPED_TEST(ToneStackToolTest, ModuleIsTheToneStackOfItsBlock)
{
    const auto in = this->sweep();
    for (int t = 0; t < toneStackCount(); ++t)
        for (float knobs : {0.0f, 3.0f, 10.0f})
        {
            const int type = toneStackNames[t].id;
            SCOPED_TRACE(testing::Message() << "type " << type << ", knobs " << knobs);
            auto tool = this->rig.template create<utl_tonestack>("utl_tonestack");
            UTL_TONESTACK_DATA data = tool->presetBlock();
            data.toneStack.typeId = type;
            data.toneStack.bass = knobs;
            data.toneStack.middle = 10.0f - knobs;
            data.toneStack.treble = knobs;
            tool->setPresetBlock(reinterpret_cast<const unsigned char*>(&data), static_cast<int>(sizeof data));
            tool->prepare();
            auto stack = this->stackOf(data.toneStack);
            ASSERT_EQ(runModule(*tool, {in}, 100)[0], this->through(*stack, in));
        }
}

// Each knob redesigns at once with its sanitised value; the block keeps the value as set, across
// a prepare too; the int and bool setters give 0.
TYPED_TEST(ToneStackToolTest, Knobs)
{
    const auto in = this->sweep(3000);
    const int ids[] = {OVX_PARAM_TONESTACK_BASS, OVX_PARAM_TONESTACK_MIDDLE, OVX_PARAM_TONESTACK_TREBLE};
    for (int k = 0; k < 3; ++k)
    {
        const int id = ids[k];
        SCOPED_TRACE(id);
        const struct
        {
            float set;
            int how;  // 0 float, 1 int, 2 bool
            float used;
        } rows[] = {{2.0f, 0, 2.0f},
                    {std::numeric_limits<float>::quiet_NaN(), 0, 0.5f},
                    {-std::numeric_limits<float>::infinity(), 0, 0.5f},
                    {1e-40f, 0, 0.0f},
                    {8.0f, 1, 0.0f},
                    {8.0f, 2, 0.0f},
                    {25.0f, 0, 25.0f}};
        for (const auto& r : rows)
        {
            auto tool = this->prepared();
            auto stack = this->stackOf(tool->presetBlock().toneStack);
            ASSERT_TRUE(r.how == 0 ? tool->setFloat(id, r.set) : r.how == 1 ? tool->setInt(id, 8) : tool->setBool(id, true));
            float* fields[] = {&stack->record.bass, &stack->record.middle, &stack->record.treble};
            *fields[k] = r.used;
            stack->update();
            ASSERT_EQ(runModule(*tool, {in})[0], this->through(*stack, in)) << r.set << " " << r.how;
            float f = -1;
            ASSERT_TRUE(tool->getFloat(id, &f));
            EXPECT_EQ(f, r.used);
            const float stored = knobOf(tool->presetBlock().toneStack, k);
            const float expectedStored = r.how == 0 ? r.set : 0.0f;
            EXPECT_TRUE(stored == expectedStored || (std::isnan(stored) && std::isnan(expectedStored)));
            tool->unprepare();
            tool->prepare();
            const float afterPrepare = knobOf(tool->presetBlock().toneStack, k);
            EXPECT_TRUE(afterPrepare == expectedStored || (std::isnan(afterPrepare) && std::isnan(expectedStored)))
                << "the block keeps the value as set";
        }
    }
    auto tool = this->prepared();
    float f;
    for (int id : {0, 4, 28, 999})
    {
        EXPECT_FALSE(tool->setFloat(id, 1.0f)) << id;
        EXPECT_FALSE(tool->getFloat(id, &f)) << id;
    }
}

// The knobs do what their names say on the default circuit: the bass knob moves 100 Hz more than
// 5 kHz, the treble knob the other way round; the fourth value changes nothing.
TYPED_TEST(ToneStackToolTest, KnobsShapeTheResponse)
{
    const double fs = this->rig.moduleRate();
    auto tool = this->prepared();
    auto swing = [&](int id, double f) {
        tool->setFloat(id, 0.0f);
        const double low = levelOfSine(*tool, f, fs);
        tool->setFloat(id, 10.0f);
        const double high = levelOfSine(*tool, f, fs);
        tool->setFloat(id, 5.0f);
        return high - low;
    };
    EXPECT_GT(swing(OVX_PARAM_TONESTACK_BASS, 100.0), 3.0);
    EXPECT_GT(swing(OVX_PARAM_TONESTACK_BASS, 100.0), swing(OVX_PARAM_TONESTACK_BASS, 5000.0) + 3.0);
    EXPECT_GT(swing(OVX_PARAM_TONESTACK_TREBLE, 5000.0), 3.0);
    EXPECT_GT(swing(OVX_PARAM_TONESTACK_TREBLE, 5000.0), swing(OVX_PARAM_TONESTACK_TREBLE, 100.0) + 3.0);

    const auto in = this->sweep();
    auto plain = this->prepared();
    auto odd = this->rig.template create<utl_tonestack>("utl_tonestack");
    UTL_TONESTACK_DATA data = odd->presetBlock();
    data.toneStack.knob4 = std::numeric_limits<float>::quiet_NaN();
    odd->setPresetBlock(reinterpret_cast<const unsigned char*>(&data), static_cast<int>(sizeof data));
    odd->prepare();
    EXPECT_EQ(runModule(*odd, {in})[0], runModule(*plain, {in})[0]);
}

// The tone-stack editor writes a new type into the block while the module plays: nothing changes
// until the module is prepared again, which then plays the new circuit with the current knobs.
TYPED_TEST(ToneStackToolTest, EditedTypeSoundsFromTheNextPrepare)
{
    using T = typename TestFixture::T;
    const auto in = this->sweep(3000);
    auto tool = this->prepared();
    auto untouched = this->prepared();
    tool->setFloat(OVX_PARAM_TONESTACK_BASS, 8.0f);
    untouched->setFloat(OVX_PARAM_TONESTACK_BASS, 8.0f);
    tool->toneStackRecord()->typeId = 4;
    EXPECT_EQ(runModule(*tool, {in})[0], runModule(*untouched, {in})[0]);
    tool->unprepare();
    tool->prepare();
    // The same history through a tone stack by hand: the old circuit, then the new one, which
    // starts from the filter states the old one left.
    auto stack = this->stackOf(untouched->presetBlock().toneStack);
    this->through(*stack, in);
    ovxcTonestackRecord expected = untouched->presetBlock().toneStack;
    expected.typeId = 4;
    stack->configure(T(static_cast<float>(this->rig.moduleRate())), expected);
    EXPECT_EQ(runModule(*tool, {in})[0], this->through(*stack, in));
    EXPECT_EQ(tool->toneStack().record.bass, 8.0f);
}

// A log sweep from 40 Hz to 12 kHz at 0.5 over 0.5 s (ovxTestSignals::sweep) at 44.1 kHz through
// the default tone stack with the bass at 7, the middle at 3 and the treble at 6 in the engine's
// chain, host blocks of 256, the engine's ramps finished; channel 1 of the output.
TYPED_TEST(ToneStackToolTest, GoldenSweep)
{
    using T = typename TestFixture::T;
    Sn_miscCoreAccess* tool = this->rig.insert("utl_tonestack");
    ASSERT_TRUE(tool->setFloat(OVX_PARAM_TONESTACK_BASS, 7.0f));
    ASSERT_TRUE(tool->setFloat(OVX_PARAM_TONESTACK_MIDDLE, 3.0f));
    ASSERT_TRUE(tool->setFloat(OVX_PARAM_TONESTACK_TREBLE, 6.0f));
    const std::vector<float> out = this->rig.play(ovxTestSignals::sweep(40.0, 12000.0, 0.5, 44100.0, 22016), 256);
    EXPECT_TRUE(ovxMatchesGolden(std::string("tools/utl_tonestack_sweep_") + (sizeof(T) == 4 ? "float" : "double"), out,
                                 1e-5));
}

// The tweak dialog gets one tone-stack page on the block's record, placed in its current column,
// and moves on by one column.
TYPED_TEST(ToneStackToolTest, TweakPage)
{
    auto tool = this->prepared();
    tweakModuleDialog dialog;
    ASSERT_TRUE(tool->buildTweakPages(&dialog));
    ASSERT_EQ(dialog.pages().size(), 1u);
    const ovxTweakPage& page = dialog.pages()[0];
    EXPECT_EQ(page.kind, OVX_TWEAK_TONESTACK);
    EXPECT_EQ(page.caption, wxString("Tonestack"));
    EXPECT_EQ(page.column, 0);
    EXPECT_EQ(page.tonestackRecord, tool->toneStackRecord());
    EXPECT_EQ(page.x, -1);
    EXPECT_EQ(page.y, -1);
    EXPECT_EQ(dialog.column(), 1);
    EXPECT_FALSE(tool->buildTweakPages(nullptr));
}
