// The plug-in host module under AddressSanitizer, in both builds at the host rates 44.1, 48, 96
// and 192 kHz (the mix-down build at four times those): without a plug-in through the shared
// exercise (every block size, every level, damaged and short blocks), and with our gain plug-in
// loaded in blocks from 1 frame to beyond the plug-in's slice, on one and two channels, and with
// damaged blocks naming it. A read or write outside a buffer stops the test.

#include "ovxModuleAsanExercise.h"
#include "vsthost_test_support.h"

extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

using namespace vsthost_test;

namespace
{
constexpr float kHostRates[] = {44100.0f, 48000.0f, 96000.0f, 192000.0f};

template <typename T>
class VstHostUnderAddressSanitizer : public ::testing::Test
{
};
TYPED_TEST_SUITE(VstHostUnderAddressSanitizer, ovxSampleTypes);
}  // namespace

TYPED_TEST(VstHostUnderAddressSanitizer, EveryRateWithoutAPlugIn)
{
    using T = TypeParam;
    constexpr int q = ovxQualityMode<T>;
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        ovxAsanExercise<T, q>(rate, {{"vsthost", &vsthost<T, q>::createModuleInstance}});
    }
}

TYPED_TEST(VstHostUnderAddressSanitizer, EveryRateAndBlockSizeWithAPlugInLoaded)
{
    using T = TypeParam;
    constexpr int q = ovxQualityMode<T>;
    const int slice = OVX_VSTHOST_MAX_FRAMES * (q == 1 ? 4 : 1);
    for (float rate : kHostRates)
    {
        SCOPED_TRACE(testing::Message() << "host rate " << rate);
        Rig<T> rig(rate);
        listGainPlugin();
        auto module = rig.create("vsthost");
        loadBlock(*module, blockFor(kGainId, "Test Gain", bytesOf("GAINCHUNK", 10), 0, 0, -3.0f, 3.0f));
        ASSERT_TRUE(access(*module).isPluginLoaded());
        for (int block : {1, 37, 256, 4096, slice + 13, 2 * slice})
            for (int channels : {1, 2})
                ovxAsanPlay(*module, ovxAsanSignal(static_cast<std::size_t>(2 * slice + 100)), block, channels);
        // Damaged blocks that name the loaded plug-in: sizes, counts and the compression flag.
        for (std::uint32_t word : ovxHostileWords())
            for (std::size_t offset : {68u, 72u, 10324u})
            {
                ovxBytes block = blockFor(kGainId, "Test Gain", std::vector<std::uint8_t>(64, 0x78), 16, 1);
                std::memcpy(block.data() + offset, &word, 4);
                loadBlock(*module, block);
                ovxAsanPlay(*module, ovxAsanSignal(1024), 256, 2);
                std::unique_ptr<unsigned char[]> saved(module->OnGetPreset());
            }
    }
}
