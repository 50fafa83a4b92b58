// The cabinet and the convolution reverb in long host blocks: a host that reserved the engine for
// its block length (4096 to 65,536 frames, the mix-down engine's chain four times that) has the
// first block and the next play without one allocation on the audio thread, and a block longer
// than the module's own work buffers plays exactly what the same samples play in short blocks.

#include "cabinetTestSupport.h"

#include <cmath>
#include <vector>

using namespace cabtest;

namespace {

template <typename T>
class LongBlockTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(LongBlockTest, ovxSampleTypes);

const char* const kModules[] = {"convolver", "reverb_3"};

// The product engine at a host rate with the factory content, two channels, prepared, with `name`
// alone in its chain, its ramps done; the chain runs from the first block on.
template <typename T>
struct ChainRig
{
    struct Engine : cabtest::Engine<T, ovxQualityMode<T>>
    {
        using cabtest::Engine<T, ovxQualityMode<T>>::Engine;
        void runOnSilence() { this->m_quietFrames = 0; }
    };
    ovxTestInstallation installation;
    ovxRecordingResponder boxes;
    ovxFormatWrapperLive wrapper;
    Engine engine{&wrapper};

    ChainRig(float rate, const char* name)
    {
        installation.linkFactoryContent();
        engine.postCtor(-1, -1);
        engine.setChannels(2);
        engine.setExternalSampleRate(rate);
        engine.prepareProcessing();
        while (!engine.modules().empty())
            engine.deleteModule(engine.modules().front());
        engine.insertModuleLast(engine.getStockIndex(name));
        engine.finishRamps();
    }
};

// A 220 Hz note at -12 dBFS, the second channel at 0.8 of the first.
std::vector<float> note(double rate, std::size_t from, std::size_t frames, float scale)
{
    std::vector<float> out(frames);
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = scale * static_cast<float>(0.25 * std::sin(2.0 * M_PI * 220.0 * static_cast<double>(from + i) / rate));
    return out;
}

TYPED_TEST(LongBlockTest, ReservedLongHostBlocksAllocateNothing)
{
    using T = TypeParam;
    for (const char* name : kModules)
        for (float rate : {44100.0f, 96000.0f})
            for (int frames : {4096, 16384, 65536})
            {
                SCOPED_TRACE(::testing::Message() << name << " at " << rate << " Hz, host blocks of " << frames);
                ChainRig<T> rig(rate, name);
                ASSERT_EQ(rig.engine.modules().size(), 1u);
                rig.engine.reserveHostFrames(frames);
                std::size_t at = 0;
                for (int block = 0; block < 3; ++block)
                {
                    std::vector<float> l = note(rate, at, static_cast<std::size_t>(frames), 1.0f);
                    std::vector<float> r = note(rate, at, static_cast<std::size_t>(frames), 0.8f);
                    float* io[2] = {l.data(), r.data()};
                    rig.engine.runOnSilence();
                    std::size_t allocations = 0;
                    {
                        ovxAllocGuard guard;
                        rig.engine.processReplacing(io, io, frames);
                        allocations = guard.allocations();
                    }
                    EXPECT_EQ(allocations, 0u) << "block " << block;
                    float peak = 0;
                    for (float v : l)
                        peak = std::max(peak, std::fabs(v));
                    EXPECT_TRUE(std::isfinite(peak));
                    if (block == 2)
                    {
                        EXPECT_GT(peak, 0.01f) << "it played";
                    }
                    at += static_cast<std::size_t>(frames);
                }
            }
}

TYPED_TEST(LongBlockTest, ABlockLongerThanTheWorkBuffersPlaysAsShortBlocks)
{
    // 65,536 host frames: the mix-down engine hands its chain 262,144.
    using T = TypeParam;
    constexpr int kLong = ovxQualityMode<T> == 1 ? 4 * 65536 : 65536;
    for (const char* name : kModules)
    {
        SCOPED_TRACE(name);
        Rig<T> rig(44100.0f);
        auto whole = rig.create(name), pieces = rig.create(name);
        whole->prepare();
        pieces->prepare();
        const std::vector<double> in = ovxTestSignals::sine(220.0, 0.25, rig.engine.getSampleRate(), kLong);
        const std::vector<double> shortBlocks = run<T>(*pieces, in, 256, 2);
        ovxcSampleBuffer<T> buffers[2];
        for (auto& b : buffers)
        {
            b.grow(kLong);
            for (int i = 0; i < kLong; ++i)
                b.data[i] = static_cast<T>(in[static_cast<std::size_t>(i)]);
        }
        std::size_t allocations = 0;
        {
            ovxAllocGuard guard;
            whole->processBlock(buffers, kLong, 2);
            allocations = guard.allocations();
        }
        EXPECT_EQ(allocations, 0u);
        int differences = 0;
        for (int i = 0; i < kLong; ++i)
            differences += buffers[0].data[i] == static_cast<T>(shortBlocks[static_cast<std::size_t>(i)]) ? 0 : 1;
        EXPECT_EQ(differences, 0) << "of " << kLong << " samples";
        double energy = 0;
        for (int i = 0; i < kLong; ++i)
            energy += static_cast<double>(buffers[0].data[i]) * static_cast<double>(buffers[0].data[i]);
        EXPECT_GT(energy, 1.0) << "it played";
    }
}

} // namespace
