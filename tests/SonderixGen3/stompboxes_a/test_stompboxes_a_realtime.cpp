// What the audio thread may ask of every stomp box once it is in the chain: its very first block
// and every parameter write (a host's automation arrives on the audio thread) allocate nothing, in
// both engines, at the lowest and the highest host rate. Every module of the catalogue's stomp-box
// category is checked, so a stomp box joins by registering.

#include "Snd3Catalogue.h"
#include "stompbox_test_support.h"

#include <string>
#include <vector>
#include <cmath>

using namespace stompbox_test;

namespace
{
// The catalogue's modules of the stomp-box category.
const std::vector<std::string>& stompboxes()
{
    static const std::vector<std::string> names = [] {
        ovxModuleCoreList list;
        snd3RegisterModules(list);
        std::vector<std::string> found;
        for (const MODULE_CORE_INFO& entry : list)
            if (!entry.name.empty() && entry.category == OVX_CATEGORY_STOMPBOXES)
                found.push_back(entry.name.ToStdString());
        return found;
    }();
    return names;
}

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
    // The twenty-one stomp boxes built so far, at least.
    EXPECT_GE(stompboxes().size(), 21u);
    for (float host : {44100.0f, 192000.0f})
        for (const std::string& name : stompboxes())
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
        for (const std::string& name : stompboxes())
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
