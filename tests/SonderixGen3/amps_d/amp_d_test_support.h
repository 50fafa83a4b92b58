// What the tests of the KRQ and Ironvane amp models check the same way.
#pragma once

#include "../preamps_a/preamp_test_support.h"
#include "amp_test_support.h"
#include "ovxTweakPages.h"

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace amp_test
{
// The nine tube records of both blocks, contiguous in block order.
inline constexpr std::size_t kThreeChannelTubes[] = {4, 184, 364, 544, 724, 904, 1084, 1264, 1444};

// A module of the catalogue in an engine's rig at 48 kHz, made as it is or from its default block
// changed by `edit` and prepared.
template <typename tAMP, typename T>
class ThreeChannelAmp : public ::testing::Test
{
public:
    Rig<T> rig{48000.0f};
    virtual const char* name() const = 0;
    std::unique_ptr<tAMP> create() { return rig.template create<tAMP>(name()); }
    std::unique_ptr<tAMP> prepared(const std::function<void(ovxBytes&)>& edit = nullptr)
    {
        return preparedAmp<tAMP, T>(rig, name(), edit);
    }
};

using preamp_test::boolOf;
using preamp_test::floatOf;

// A new module's identity: a mono amp of the "Amps" category with its block size, its name and the
// cabinet it names; the block, which holds `size` bytes and the reserved zeros at its end.
template <typename T>
ovxBytes expectAmpIdentity(Module<T>& amp, int size, const char* name, const char* cabinet)
{
    EXPECT_EQ(amp.presetDataSize(), size);
    EXPECT_STREQ(amp.moduleName(), name);
    EXPECT_EQ(amp.moduleCategory(), 4);
    EXPECT_EQ(amp.maxChannels(), 1);
    EXPECT_EQ(amp.getDefaultCabinetFile(), cabinet);
    const ovxBytes b = ovxPresetBlockOf(amp);
    EXPECT_EQ(b.size(), static_cast<std::size_t>(size));
    for (std::size_t at = b.size() - 128; at < b.size(); ++at)
        EXPECT_EQ(b[at], 0) << at;
    return b;
}

// The tweak pages a module adds, the dialog's counter at 1.
template <typename T>
std::vector<ovxTweakPage> tweakPagesOf(Module<T>& amp)
{
    tweakModuleDialog dialog;
    dialog.advanceColumn();
    EXPECT_TRUE(amp.buildTweakPages(&dialog));
    return dialog.pages();
}

// The pages a model added: their captions and columns in order, how many are tube pages, pentode
// pictures and arrows.
struct ExpectedPages
{
    std::vector<std::pair<const char*, int>> captionsAndColumns;
    int tubes, pentodes, arrows;
};
inline void expectPages(const std::vector<ovxTweakPage>& pages, const ExpectedPages& expected)
{
    ASSERT_EQ(pages.size(), expected.captionsAndColumns.size());
    int tubes = 0, pentodes = 0, arrows = 0;
    for (std::size_t i = 0; i < pages.size(); ++i)
    {
        EXPECT_EQ(pages[i].caption, expected.captionsAndColumns[i].first) << i;
        EXPECT_EQ(pages[i].column, expected.captionsAndColumns[i].second) << i;
        tubes += pages[i].tubeRecord != nullptr;
        pentodes += pages[i].picture == "tweak_pentode.png";
        arrows += pages[i].picture == "tweak_arrow_right.png";
    }
    EXPECT_EQ(tubes, expected.tubes);
    EXPECT_EQ(pentodes, expected.pentodes);
    EXPECT_EQ(arrows, expected.arrows);
}

// Every tube record carries the default supply's voltage ratio after a prepare.
inline void expectSupplyRatioWritten(const ovxBytes& block)
{
    for (std::size_t record : kThreeChannelTubes)
        EXPECT_EQ(ovxFloatAt(block, record + 36), 0.95f) << record;
}

// The default block with the power section's three stages at unity gain and the feedback
// coefficient `coefficient`.
inline std::function<void(ovxBytes&)> unityPowerSection(float coefficient)
{
    return [coefficient](ovxBytes& block) {
        for (std::size_t record : {1084u, 1264u, 1444u})
            ovxPutInt(block, record + 144, 2006);
        ovxPutFloat(block, 2180, coefficient);
    };
}

// Ids the model does not answer: false from both operations, the block unchanged.
template <typename T>
void expectUnknownIds(Module<T>& module, std::initializer_list<int> ids)
{
    for (int id : ids)
    {
        SCOPED_TRACE(id);
        const ovxBytes before = ovxPresetBlockOf(module);
        float f = 7.0f;
        int i = 5;
        bool b = true;
        EXPECT_FALSE(module.setParameter(id, 3.0f, 3, true));
        EXPECT_FALSE(module.getParameter(id, &f, &i, &b));
        EXPECT_EQ(ovxPresetBlockOf(module), before);
    }
}

// Each float id stores its value at its byte and reads it back.
template <typename T>
void expectFloatIdsRoundTrip(Module<T>& module, std::initializer_list<std::pair<int, std::size_t>> fields)
{
    for (const auto& [id, at] : fields)
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(module.setFloat(id, 3.5f));
        EXPECT_EQ(ovxFloatAt(ovxPresetBlockOf(module), at), 3.5f);
        EXPECT_EQ(floatOf(module, id), 3.5f);
    }
}

// The installed factory impulse of a name relative to the impulse folder.
inline bool isFactoryImpulse(const std::string& file)
{
    return std::filesystem::is_regular_file(std::string(OVX_TEST_BINARY_DIR) + "/bin/data/impulses/" + file);
}

// The harmonic ratio of a 110 Hz sine of `amplitude` through the model with channel id `channelId`
// selected and its gain (id 106) at `gain`.
template <typename T>
double channelDistortion(const std::string& name, int channelId, float gain, double amplitude)
{
    return harmonicRatio(playSine<T>(
                             name,
                             [&](Module<T>& m) {
                                 m.setBool(channelId, true);
                                 m.setFloat(106, gain);
                             },
                             110.0, amplitude, 0.5),
                         110.0, 48000.0);
}

// Clean (id 182), the middle channel (181) and the hottest (180), each at gain 1, 5 and 10: the
// harmonics rise with the gain in each, Clean is clean at 1, and at 5 the channels rise in that
// order. Clean plays `cleanAmplitude`, the others a sine of 0.05.
template <typename T>
void expectChannelsHeard(const std::string& name, double cleanAmplitude)
{
    double at5[3];
    const int ids[3] = {182, 181, 180};
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(ids[k]);
        const double amplitude = k == 0 ? cleanAmplitude : 0.05;
        const double low = channelDistortion<T>(name, ids[k], 1.0f, amplitude);
        at5[k] = channelDistortion<T>(name, ids[k], 5.0f, amplitude);
        const double high = channelDistortion<T>(name, ids[k], 10.0f, amplitude);
        EXPECT_LT(low, at5[k]);
        EXPECT_LT(at5[k], high);
        if (k == 0)
        {
            EXPECT_LT(low, 0.03) << "Clean at low gain";
        }
    }
    EXPECT_LT(at5[0], at5[1]);
    EXPECT_LT(at5[1], at5[2]);
}

// A stored block whose channel words are `words` (at 2264, 2268, 2272: the hottest channel,
// the middle one, Clean) prepares into the channel `prepared` names (0, 1, 2 in that order, -1 for
// none): its word alone stays on, and it plays finite sound. The module, for its flags.
template <typename T, typename tFIXTURE>
auto expectPreparedChannel(tFIXTURE& fixture, std::array<bool, 3> words, int prepared)
{
    auto amp = fixture.prepared([&](ovxBytes& block) {
        for (int k = 0; k < 3; ++k)
            ovxPutInt(block, 2264 + 4 * static_cast<std::size_t>(k), words[static_cast<std::size_t>(k)] ? 2006 : 0);
    });
    const ovxBytes after = ovxPresetBlockOf(*amp);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(ovxIntAt(after, 2264 + 4 * static_cast<std::size_t>(k)) == 2006, k == prepared) << k;
    for (T y : ovxRunModule(*amp, ovxTestSignals::pluck(110.0, 0.3, 48000.0, 2048), 256))
        EXPECT_TRUE(std::isfinite(double(y)));
    return amp;
}

// The cases of a stored block holding several channel words: each with the channel it prepares into
// (0 the hottest, 1 the middle one, 2 Clean; -1 none). Clean wins over the middle channel, the
// middle one over the hottest.
struct StoredChannels
{
    std::array<bool, 3> words;
    int prepared;
};
inline constexpr StoredChannels kStoredChannelCases[] = {
    {{true, false, true}, 2}, {{true, true, false}, 1}, {{true, true, true}, 2},
    {{true, false, false}, 0}, {{false, false, false}, -1},
};

// A module preset file loaded onto the module that plays (unprepared, given the block, prepared
// again) whose block has no channel word on: whichever channel played before, the middle
// channel's path plays, as the module then reports, the bits of the same block with the middle
// channel's word on after the same history. The block keeps no word on.
template <typename T, typename tFIXTURE>
void expectNoStoredChannelPlaysTheMiddleOne(tFIXTURE& fixture)
{
    const auto withWords = [&](std::array<bool, 3> words) {
        auto amp = fixture.prepared([&](ovxBytes& block) {
            for (std::size_t k = 0; k < 3; ++k)
                ovxPutInt(block, 2264 + 4 * k, words[k] ? 2006 : 0);
        });
        return ovxPresetBlockOf(*amp);
    };
    const ovxBytes none = withWords({false, false, false});
    const ovxBytes middle = withWords({false, true, false});
    const std::vector<double> signal = ovxTestSignals::pluck(110.0, 0.3, 48000.0, 2048);
    for (const int id : {180, 181, 182})
    {
        SCOPED_TRACE(id);
        const auto afterPlaying = [&](const ovxBytes& block) {
            auto amp = fixture.prepared();
            amp->setBool(id, true);
            ovxRunModule(*amp, signal, 256);
            amp->unprepare();
            amp->setPresetBlock(block.data(), static_cast<int>(block.size()));
            amp->prepare();
            EXPECT_EQ(ovxPresetBlockOf(*amp), block);
            return ovxRunModule(*amp, signal, 256);
        };
        EXPECT_EQ(afterPlaying(none), afterPlaying(middle));
    }
}

// The damaged-block fields both models share: the knobs and words from 2068 to 2096 and at 2180,
// 2184 and 2264 to 2272, the given tube records' main fields, the tone stacks, the supply and
// the transformer; plus `extra`.
inline std::vector<std::size_t> threeChannelHostileOffsets(std::initializer_list<std::size_t> tubes,
                                                          std::initializer_list<std::size_t> extra)
{
    std::vector<std::size_t> offsets = {0, 2068, 2072, 2076, 2080, 2084, 2088, 2180, 2184, 2264, 2268, 2272};
    offsets.insert(offsets.end(), extra.begin(), extra.end());
    for (std::size_t record : tubes)
        for (std::size_t field : {0u, 4u, 24u, 36u, 40u, 60u, 88u, 96u, 116u, 144u})
            offsets.push_back(record + field);
    for (std::size_t stack : {1624u, 1772u, 1920u})
        for (std::size_t field : {0u, 4u, 8u, 16u, 24u})
            offsets.push_back(stack + field);
    for (std::size_t field : {0u, 8u, 12u, 16u, 24u})
        offsets.push_back(2100 + field);
    for (std::size_t field : {0u, 4u, 8u, 12u, 16u, 20u})
        offsets.push_back(2188 + field);
    return offsets;
}

// Two different signals, each after a moment of silence, on two channel buffers of one module:
// channel 0 plays exactly as a mono run of its signal, channel 1 within a fiftieth of its peak of
// its own mono run and unlike channel 0. (Channel 1 is not bit for bit its mono run: the tube
// stages take one resting level for both channels, and the feedback loop carries the last bits of
// that difference along.)
template <typename T, typename tMAKE>
void expectChannelsRunApart(tMAKE&& make)
{
    std::vector<double> a(64, 0.0), b(64, 0.0);
    const std::vector<double> pa = ovxTestSignals::pluck(110.0, 0.4, 48000.0, 4096);
    const std::vector<double> pb = ovxTestSignals::pluck(164.8, 0.2, 48000.0, 4096);
    a.insert(a.end(), pa.begin(), pa.end());
    b.insert(b.end(), pb.begin(), pb.end());
    auto both = make();
    const auto stereo = ovxRunModuleChannels(*both, {a, b}, 256);
    auto left = make();
    auto right = make();
    EXPECT_EQ(stereo[0], ovxRunModule(*left, a, 256));
    const std::vector<T> alone = ovxRunModule(*right, b, 256);
    double worst = 0, top = 0, apart = 0;
    for (std::size_t i = 0; i < alone.size(); ++i)
    {
        worst = std::max(worst, std::fabs(double(stereo[1][i]) - double(alone[i])));
        top = std::max(top, std::fabs(double(alone[i])));
        apart = std::max(apart, std::fabs(double(stereo[1][i]) - double(stereo[0][i])));
    }
    EXPECT_GT(top, 0.01);
    EXPECT_LT(worst, 0.02 * top);
    EXPECT_GT(apart, 0.1 * top);
}
}  // namespace amp_test
