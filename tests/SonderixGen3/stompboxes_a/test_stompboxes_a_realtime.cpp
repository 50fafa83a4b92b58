// What the audio thread may ask of every stomp box A once it is in the chain: its very first block
// and every parameter write (a host's automation arrives on the audio thread) allocate nothing, in
// both engines, at the lowest and the highest host rate.

#include "stompbox_test_support.h"

#include <array>
#include <cmath>

using namespace stompbox_test;

namespace
{
constexpr std::array<const char*, 10> kStompboxes = {
    "ped_kelwah", "ped_dravel", "compressor_simple", "ped_tolbek", "treblebooster",
    "fx_noisegate", "ped_qtm01", "ped_qtm04", "ped_qtm03", "wah",
};

template <typename T>
class StompboxesRealtime : public ::testing::Test
{
};
TYPED_TEST_SUITE(StompboxesRealtime, ovxSampleTypes);

// One block of a quiet pluck on `channels` channels, straight into processBlock.
template <typename T>
std::size_t allocationsOfOneBlock(Module<T>& module, int frames, int channels)
{
    const std::vector<double> in = ovxTestSignals::pluck(196.0, 0.3, 48000.0, frames);
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(frames);
    buffers[1].grow(frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffers[c].data[i] = static_cast<T>(in[static_cast<std::size_t>(i)]);
    std::size_t allocations = 0;
    {
        ovxAllocGuard armed;
        module.processBlock(buffers, frames, channels);
        allocations = armed.allocations();
    }
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            EXPECT_TRUE(std::isfinite(static_cast<double>(buffers[c].data[i]))) << "channel " << c << ", frame " << i;
    return allocations;
}
}  // namespace

TYPED_TEST(StompboxesRealtime, TheFirstBlockAfterAPrepareAllocatesNothing)
{
    for (float host : {44100.0f, 192000.0f})
        for (const char* name : kStompboxes)
            for (int channels : {1, 2})
            {
                SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz, " << channels << " channel(s)");
                Rig<TypeParam> rig(host);
                auto module = rig.template create<Module<TypeParam>>(name);
                ASSERT_NE(module, nullptr);
                module->prepare();
                EXPECT_EQ(allocationsOfOneBlock(*module, 512, channels), 0u);
                EXPECT_EQ(allocationsOfOneBlock(*module, 512, channels), 0u);
                module->unprepare();
            }
}

// Every id a module answers, written through the core's typed setters as automation, MIDI and the
// panel write them (its own value, another value, each switch on and off), allocates nothing once
// the module is prepared: tables and diode curves are rebuilt in the storage the prepare made.
TYPED_TEST(StompboxesRealtime, ParameterWritesAfterAPrepareAllocateNothing)
{
    for (float host : {44100.0f, 192000.0f})
        for (const char* name : kStompboxes)
        {
            SCOPED_TRACE(testing::Message() << name << " at " << host << " Hz");
            Rig<TypeParam> rig(host);
            auto module = rig.template create<Module<TypeParam>>(name);
            ASSERT_NE(module, nullptr);
            module->prepare();
            int answered = 0;
            for (int id = 0; id < 512; ++id)
            {
                float f = 0.0f;
                int i = 0;
                bool b = false;
                if (id == 114 || id == 275)
                    continue;  // the core's own switch and level
                const bool isFloat = module->getFloat(id, &f);
                const bool isInt = module->getInt(id, &i);
                const bool isBool = module->getBool(id, &b);
                if (!isFloat && !isInt && !isBool)
                    continue;
                ++answered;
                SCOPED_TRACE(id);
                ovxAllocGuard armed;
                if (isFloat)
                {
                    module->setFloat(id, f);
                    module->setFloat(id, 0.7f * f + 1.0f);
                    module->setFloat(id, f);
                }
                if (isInt)
                {
                    module->setInt(id, 1);
                    module->setInt(id, i);
                }
                if (isBool)
                {
                    module->setBool(id, !b);
                    module->setBool(id, b);
                }
                EXPECT_EQ(armed.allocations(), 0u);
            }
            EXPECT_GT(answered, 0);
            EXPECT_EQ(allocationsOfOneBlock(*module, 256, 1), 0u);
            module->unprepare();
        }
}
