// Built with AddressSanitizer (this file and the tool modules' sources): every tool module at host
// rates of 44.1, 48, 96 and 192 kHz in both engines, with a panel (the tuners analyse only then),
// in blocks of 1 to 4096 frames on one and two channels, every parameter it answers set to values
// in and far outside its range between blocks, and damaged preset blocks loaded. A read or write
// outside a buffer (a table, a spectrum, a history, a ring, a preset block) ends the test with the
// sanitizer's report.

#include "toolsTestSupport.h"

#include <climits>
#include <limits>

namespace
{
const char* const kToolModules[] = {"utl_tuner",     "utl_multi_tuner", "utl_levels", "utl_stereo_levels",
                                    "utl_fanalyzer", "utl_tube",        "utl_tonestack"};

template <typename B>
class ToolRatesTest : public ::testing::Test
{
};
TYPED_TEST_SUITE(ToolRatesTest, BothBuilds);

// Every id the module answers, with its type as the getters see it.
std::vector<int> answeredIds(Sn_miscCoreAccess& module)
{
    std::vector<int> ids;
    for (int id = 0; id < 512; ++id)
    {
        float f = 0;
        if (id != 114 && id != 275 && module.getFloat(id, &f))
            ids.push_back(id);
    }
    return ids;
}

// Values through and beyond every range, through every typed setter.
void setEverything(Sn_miscCoreAccess& module, int id, int round)
{
    const float floats[] = {0.0f, 1.0f, -1.0f, 440.0f, 1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(), 1e-40f, -3.4028235e38f};
    const int ints[] = {0, 1, -1, 95, 96, 97, INT_MAX, INT_MIN, 2006};
    module.setFloat(id, floats[round % 10]);
    module.setInt(id, ints[round % 9]);
    module.setBool(id, round % 2 == 0);
    module.setInt(id, ints[(round + 3) % 9]);
}

TYPED_TEST(ToolRatesTest, EveryModuleAtEveryRateAndBlockSize)
{
    using T = typename TypeParam::Sample;
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f})
    {
        SCOPED_TRACE(rate);
        ToolRig<TypeParam> rig(rate);
        for (const char* name : kToolModules)
        {
            SCOPED_TRACE(name);
            std::unique_ptr<typename TypeParam::Module> module(rig.engine.createNewModule(wxString(name)));
            ASSERT_NE(module, nullptr);
            StubPanel panel;
            module->setPanel(&panel);
            module->prepare();
            const std::vector<int> ids = answeredIds(*module);
            ovxTestSignals::Noise noise(9);
            ovxcSampleBuffer<T> buffers[2];
            buffers[0].grow(4096);
            buffers[1].grow(4096);
            // Long enough for every analysis to run at every rate (the six-string tuner's first
            // needs 8192 decimated samples), with the parameters changing as it goes.
            const std::size_t total = static_cast<std::size_t>(rig.moduleRate() * 2.2);
            const int blocks[] = {1, 2, 3, 37, 256, 255, 4096, 1, 513, 4096, 4096};
            std::size_t played = 0;
            for (int round = 0; played < total; ++round)
            {
                const int block = blocks[round % 11];
                const int channels = 1 + round % 2;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < block; ++i)
                        buffers[c].data[i] = T(0.5 * noise.next());
                module->processBlock(buffers, block, channels);
                for (int i = 0; i < block; ++i)
                    ASSERT_TRUE(std::isfinite(double(buffers[0].data[i])));
                played += static_cast<std::size_t>(block);
                if (round % 7 == 3 && !ids.empty())
                    setEverything(*module, ids[static_cast<std::size_t>(round) % ids.size()], round);
                wxString text;
                for (int id : ids)
                    module->getString(id, &text);
            }
            for (int id : ids)
            {
                for (int round = 0; round < 10; ++round)
                {
                    setEverything(*module, id, round);
                    float f;
                    int i;
                    bool b;
                    module->getFloat(id, &f);
                    module->getInt(id, &i);
                    module->getBool(id, &b);
                    wxString text;
                    module->getString(id, &text);
                }
            }
            module->unprepare();
        }
    }
}

// Every 32-bit field of each block holding the values a damaged preset may hold; the module then
// plays a second of noise with a panel at 44.1 kHz.
TYPED_TEST(ToolRatesTest, DamagedBlocks)
{
    using T = typename TypeParam::Sample;
    ToolRig<TypeParam> rig(44100.0f);
    const std::uint32_t words[] = {0x7fc00000u, 0x7f800000u, 0xff800000u, 0x00000001u, 0x7149f2cau, 0xf149f2cau,
                                   0xff7fffffu, 0x7fffffffu, 0x80000000u, 0xffffffffu, 2006u, 96u, 97u};
    for (const char* name : kToolModules)
    {
        SCOPED_TRACE(name);
        std::unique_ptr<typename TypeParam::Module> probe(rig.engine.createNewModule(wxString(name)));
        const Bytes intact = presetBlockOf(*probe);
        for (std::size_t k = 0; k < std::size(words); ++k)
        {
            Bytes block = intact;
            for (std::size_t at = 0; at + 4 <= block.size(); at += 4)
                std::memcpy(block.data() + at, &words[(at / 4 + k) % std::size(words)], 4);
            std::unique_ptr<typename TypeParam::Module> module(rig.engine.createNewModule(wxString(name)));
            module->setPresetBlock(block.data(), static_cast<int>(block.size()));
            StubPanel panel;
            module->setPanel(&panel);
            module->prepare();
            std::vector<double> in(static_cast<std::size_t>(rig.moduleRate()));
            ovxTestSignals::Noise noise(static_cast<std::uint32_t>(k + 1));
            for (double& v : in)
                v = 0.5 * noise.next();
            for (const auto& channel : runModule(*module, {in, in}, 1024))
                for (T v : channel)
                    ASSERT_TRUE(std::isfinite(double(v)));
            module->unprepare();
        }
    }
}
}  // namespace
