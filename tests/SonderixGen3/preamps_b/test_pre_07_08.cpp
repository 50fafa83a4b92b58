// pre_07 and pre_08, the four-triode preamps on one front: their blocks byte for byte, the output
// law, the voicing shelves at their rates, pre_08's presence shelf and its change built aside, the
// signal stage's switched filters, the reset, the tweak pages, golden outputs and damaged blocks.

#include "preamp_test_support.h"
#include "pre_07.h"
#include "pre_08.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace preamp_test;

namespace
{
// Checks pre_07 and pre_08 once per sample type, with the quality mode that belongs to that type.
// A test builds a Rig at some host rate, has it create or insert a module, and then looks at the
// settings block, the designed filters or the rendered sound. Expected blocks are put together
// from literal byte offsets, so a field that moves shows up as a mismatch. The two blocks hold the
// same kinds of record at different places, which is why the shared helpers take offsets. Where a
// test loads a whole block, it does so before prepare, which builds the gains and filters from it.
template <typename T>
class FourTriodes : public ::testing::Test
{
protected:
    using Seven = pre_07<T, ovxQualityMode<T>>;
    using Eight = pre_08<T, ovxQualityMode<T>>;
    // Returns a module that is already prepared at the rig's host rate, so its gains and filter
    // designs can be read at once. The caller owns it.
    template <typename M>
    std::unique_ptr<M> prepared(Rig<T>& rig, const char* name)
    {
        // The word template is required here: rig's type depends on T, and without it the < after
        // create would parse as a comparison.
        auto module = rig.template create<M>(name);
        module->prepare();
        return module;
    }
};
TYPED_TEST_SUITE(FourTriodes, ovxSampleTypes);

// The four tube records of the front at their block offsets.
void putFrontTubes(ovxBytes& block, std::size_t input, std::size_t t2, std::size_t t3, std::size_t t4)
{
    // Each pair is an offset inside the tube record and the value stored there. Callers pass four
    // separate offsets because the spacing differs: pre_08 packs its records 180 bytes apart (4,
    // 184, 364, 544), while pre_07 leaves a further 180 bytes after its first, second and fourth.
    putBytes(block, input, tubeBytes(1, {{24, 6}, {40, 402}, {76, 1.1f}, {88, 1.8f}, {92, 1}, {96, 220}, {112, 1}}));
    putBytes(block, t2, tubeBytes(1, {{24, 45}, {40, 406}, {76, 1.2f}, {88, 1.8f}, {92, 1.65f}, {96, 100}, {112, 555}}));
    ovxBytes third = tubeBytes(1, {{24, 25}, {40, 406}, {72, 3}, {88, 39}, {96, 100}, {112, 320}});
    // This integer has to go into the record before putBytes copies it; written afterwards it
    // would change just the local copy.
    ovxPutInt(third, 124, 2006);
    putBytes(block, t3, third);
    putBytes(block, t4, tubeBytes(1, {{24, 10}, {40, 422}, {88, 1.8f}, {92, 1}, {96, 220}, {112, 220}}));
}

// Writes the 244-byte signal record at the given offset. The values come from the signal stage's
// own defaults, so a change to those defaults moves the expectation along with the module.
void putSignalDefaults(ovxBytes& block, std::size_t at)
{
    ovxcSignalIORecord record;
    ovxcSignalIO<float, 0>::setDefaultRecord(&record);
    // The preamps differ from the stage's defaults in this one field, so it is overwritten before
    // the copy.
    record.nominalInputLevel = 0.2f;
    ovxBytes bytes(244);
    std::memcpy(bytes.data(), &record, 244);
    putBytes(block, at, bytes);
}
}  // namespace

// The modules are read straight after creation, without prepare. The expected blocks start as
// zeros, so a byte that no line below writes must be zero in the module too, gaps between records
// included.
TYPED_TEST(FourTriodes, NewModulesHoldTheirDefaultBlocks)
{
    Rig<TypeParam> rig(44100.0f);
    auto seven = rig.template create<typename TestFixture::Seven>("pre_07");
    ovxBytes expected7(1788, 0);
    ovxPutFloat(expected7, 0, 5.0f);
    putFrontTubes(expected7, 4, 364, 724, 904);
    putTone(expected7, 1264, 7.0f, 5);
    ovxPutFloat(expected7, 1276, 5.0f);
    putSignalDefaults(expected7, 1412);
    // Pins the first field of the signal record with a literal, independently of the struct that
    // putSignalDefaults copies from.
    EXPECT_EQ(ovxFloatAt(expected7, 1412), 0.2f);
    EXPECT_EQ(ovxPresetBlockOf(*seven), expected7);

    auto eight = rig.template create<typename TestFixture::Eight>("pre_08");
    ovxBytes expected8(1252, 0);
    ovxPutFloat(expected8, 0, 5.0f);
    putFrontTubes(expected8, 4, 184, 364, 544);
    putTone(expected8, 724, 7.0f, 6);
    ovxPutFloat(expected8, 736, 5.0f);
    // pre_08 keeps its presence knob here, directly before the signal record at 876; pre_07 has no
    // such field.
    ovxPutFloat(expected8, 872, 5.0f);
    putSignalDefaults(expected8, 876);
    EXPECT_EQ(ovxPresetBlockOf(*eight), expected8);
}

TYPED_TEST(FourTriodes, TheOutputLevelAndTheGain)
{
    Rig<TypeParam> rig(44100.0f);
    auto seven = this->template prepared<typename TestFixture::Seven>(rig, "pre_07");
    auto eight = this->template prepared<typename TestFixture::Eight>(rig, "pre_08");
    EXPECT_NEAR(double(seven->outputGain), 0.0031, 1e-4);
    // The law is exp((level - 50) / 8.656). At 0 dB that is exp(-5.776), about 0.0031. The divisor
    // is 8.656, so a 20 dB step multiplies the gain by about 10.08 rather than exactly 10.
    EXPECT_NEAR(double(seven->outputGain), std::exp(-50.0 / 8.656), 1e-7);
    EXPECT_EQ(eight->outputGain, seven->outputGain);
    // The gain knob does not enter the output level; it moves the pot.
    seven->setFloat(OVX_PARAM_PREAMP_GAIN_1, 9.0f);
    EXPECT_NEAR(double(seven->outputGain), std::exp(-50.0 / 8.656), 1e-7);
    // With the knob at 9 the pot's mix is 0.1 to the power 0.2, about 0.631, while the output gain
    // checked above stays put.
    EXPECT_NEAR(double(seven->chain.volume.m_mix), std::pow(0.1, 0.2), 1e-6);
    seven->setFloat(OVX_PARAM_PREAMP_LEVEL, 20.0f);
    EXPECT_NEAR(double(seven->outputGain), std::exp(-30.0 / 8.656), 1e-7);
    // The lowest finite float stands for silence: the exponent is so far below zero that the gain
    // is exactly 0, not merely small. The write also goes through the second level id.
    eight->setFloat(OVX_PARAM_PREAMP_LEVEL_OLD, -3.4028235e38f);
    EXPECT_EQ(eight->outputGain, TypeParam(0));
    // The law at its compensation gives exactly 1.
    EXPECT_EQ(snd3AttenuationGain(50.0f - 50.0f), 1.0f);
    // A NaN level acts as 0.5 dB and is stored sanitised by the next prepare.
    eight->setFloat(OVX_PARAM_PREAMP_LEVEL, std::numeric_limits<float>::quiet_NaN());
    // exp(-49.5 / 8.656) is about 0.00328. The gain already uses the substitute here, but the
    // stored field is checked after the next unprepare and prepare.
    EXPECT_NEAR(double(eight->outputGain), std::exp(-49.5 / 8.656), 1e-7);
    eight->unprepare();
    eight->prepare();
    EXPECT_EQ(eight->presetBlock().levelDb, 0.5f);
    EXPECT_EQ(seven->outputSplit.m_mix, TypeParam(1));
    float read = 0;
    // Ids that neither preamp owns must be refused with false, for reading on one module and for
    // writing on the other.
    for (int id : {0, 107, 19})
    {
        EXPECT_FALSE(seven->getFloat(id, &read)) << id;
        EXPECT_FALSE(eight->setFloat(id, 1.0f)) << id;
    }
    EXPECT_FALSE(seven->getFloat(OVX_PARAM_PREAMP_PRESENCE, &read));
    EXPECT_FALSE(seven->setFloat(OVX_PARAM_PREAMP_PRESENCE_OLD, 3.0f));
    // Each setting answers to two ids that share one field. A value written through the first id
    // must come back through the second, and the rows mix which of the two does the writing.
    for (const auto& [set, get, value] : {std::tuple{28, 249, 3.0f}, {244, 1, 2.0f}, {2, 245, 8.0f}, {246, 3, 1.0f},
                                         {199, 247, 6.0f}})
    {
        EXPECT_TRUE(eight->setFloat(set, value));
        EXPECT_TRUE(eight->getFloat(get, &read));
        EXPECT_EQ(read, value);
    }
}

// The presence shelf: 2411 Hz at -10 dB (0), 1538 Hz at -7 dB (5), 1129 Hz at -4 dB (10); held at the
// knob's ends beyond them, where the gain would grow without bound.
TYPED_TEST(FourTriodes, ThePresenceShelf)
{
    Rig<TypeParam> rig(44100.0f);
    auto eight = this->template prepared<typename TestFixture::Eight>(rig, "pre_08");
    const std::tuple<float, double, double> cases[] = {{0.0f, 2411.4, -10.0}, {5.0f, 1538.0, -7.0},
                                                       {10.0f, 1129.0, -4.0}, {100.0f, 1129.0, -4.0},
                                                       {-7.0f, 2411.4, -10.0}};
    // Taken before the first knob change, so the comparison at the end covers the whole loop.
    const ovxBytes before = ovxPresetBlockOf(*eight);
    for (const auto& [knob, hz, db] : cases)
    {
        SCOPED_TRACE(knob);
        EXPECT_TRUE(eight->setFloat(OVX_PARAM_PREAMP_PRESENCE, knob));
        EXPECT_NEAR(double(eight->presence.frequency), hz, 1.0);
        // The gain is a straight line, -10 + 0.6 * knob dB: 5 gives -7 and 10 gives -4. The
        // corners are evenly spaced in 1/f instead, at about 415, 650 and 886 microseconds.
        EXPECT_NEAR(double(eight->presence.gainDb), db, 1e-5);
        EXPECT_EQ(eight->presence.type, OVX_FILTER_HIGH_SHELF_CENTRED);
        // The limits apply to the design, not to the stored setting: a knob of 100 is designed as
        // 10 yet stays 100 in the block.
        EXPECT_EQ(eight->presetBlock().presence, knob);
    }
    // Only its own field changed.
    ovxBytes after = ovxPresetBlockOf(*eight);
    // The loop leaves -7 in the presence field. Putting the default 5 back makes the blocks equal,
    // provided no other byte has moved.
    ovxPutFloat(after, 872, 5.0f);
    EXPECT_EQ(after, before);
}

// A presence change built aside leaves the filters' histories as they were and gives the same
// designs as a change in place.
TYPED_TEST(FourTriodes, APresenceChangeSwapsDesignsAndKeepsHistories)
{
    Rig<TypeParam> rig(48000.0f);
    auto eight = this->template prepared<typename TestFixture::Eight>(rig, "pre_08");
    ovxRunModule(*eight, ovxTestSignals::pluck(110.0, 0.5, 48000.0, 2000));
    const TypeParam history = eight->presence.y1[0];
    // Guards the next check: if the history were still zero, a change that cleared it would go
    // unnoticed.
    EXPECT_NE(history, TypeParam(0));
    EXPECT_TRUE(eight->setFloat(OVX_PARAM_PREAMP_PRESENCE, 9.0f));
    EXPECT_EQ(eight->presence.y1[0], history);
    const TypeParam aside = eight->presence.gain0;
    // The same value again, this time through setParameter directly, to compare its design with
    // the one setFloat swapped in.
    eight->setParameter(OVX_PARAM_PREAMP_PRESENCE, 9.0f, 0, false);
    EXPECT_EQ(eight->presence.gain0, aside);
    // filter(i) must lead to the designs the chain really runs; index 3 is the chain's voicing[3].
    EXPECT_EQ(eight->filter(3).frequency, eight->chain.voicing[3].frequency);
}

// Presence turned on another thread while the audio runs: the audio thread never allocates and its
// output stays finite; at the end the filters hold the last setting's designs, the same as a
// prepared module with that block.
TYPED_TEST(FourTriodes, PresenceChangesFromAnotherThreadLeaveTheAudioThreadAlone)
{
    using Eight = typename TestFixture::Eight;
    Rig<TypeParam> rig(48000.0f);
    // insert rather than create, because the module has to sit in the rig's chain for play to run
    // it. The rig hands back a plain pointer.
    Eight* module = rig.template insert<Eight>("pre_08");
    ASSERT_NE(module, nullptr);
    std::atomic<bool> done{false};
    std::thread knob([&] {
        // Sweeps the knob from 0 to 0.05 * 200 = 10, alternating between the two presence ids so
        // that both paths meet the running audio.
        for (int k = 0; k <= 200; ++k)
            module->setFloat(k % 2 ? OVX_PARAM_PREAMP_PRESENCE : OVX_PARAM_PREAMP_PRESENCE_OLD, 0.05f * float(k));
        done = true;
    });
    std::vector<double> block(256, 0.0);
    ovxTestSignals::Noise noise(5);
    while (!done)
    {
        for (double& v : block)
            v = 0.3 * noise.next();
        for (float v : rig.play(block, 256))
            ASSERT_TRUE(std::isfinite(v));
    }
    // Joining first means the last write has finished before the settings and designs are read
    // below.
    knob.join();
    EXPECT_EQ(module->presetBlock().presence, 10.0f);
    auto stored = rig.template create<Eight>("pre_08");
    const ovxBytes settings = ovxPresetBlockOf(*module);
    // Loaded before prepare, so this module gets its designs from prepare alone, with no knob
    // change in its past.
    stored->setPresetBlock(settings.data(), 1252);
    stored->prepare();
    for (int i = 0; i < Eight::kFilterCount; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(module->filter(i).gain0, stored->filter(i).gain0);
        EXPECT_EQ(module->filter(i).gain1, stored->filter(i).gain1);
        EXPECT_EQ(module->filter(i).pole, stored->filter(i).pole);
    }
}

// At a 32 kHz engine rate the 18 kHz shelf sits at 0.49 x the rate; the mix-down engine's designs
// keep their frequencies.
TYPED_TEST(FourTriodes, VoicingShelvesAtTheirRates)
{
    Rig<TypeParam> rig(32000.0f);
    auto seven = this->template prepared<typename TestFixture::Seven>(rig, "pre_07");
    auto eight = this->template prepared<typename TestFixture::Eight>(rig, "pre_08");
    // 0.49 * 32000 = 15680, below the wanted 18000, so the shelf is pulled down. The mix-down
    // engine processes at a multiple of the host rate, where 18 kHz lies well under the limit.
    const double expected = ovxQualityMode<TypeParam> == 1 ? 18000.0 : 15680.0;
    EXPECT_NEAR(double(seven->chain.voicing[3].frequency), expected, 1e-2);
    EXPECT_NEAR(double(eight->filter(3).frequency), expected, 1e-2);
    EXPECT_NEAR(double(seven->chain.voicing[0].frequency), 90.0, 1e-3);
    // Shelf levels follow the same 8.656 law as the output gain: -0.75 dB is about 0.917, and the
    // 8.8 dB below is about 2.76.
    EXPECT_NEAR(double(seven->chain.voicing[0].level), std::exp(-0.75 / 8.656), 1e-6);
    EXPECT_EQ(seven->chain.voicing[2].type, OVX_FILTER_HIGH_SHELF_CENTRED);
    EXPECT_NEAR(double(seven->voicing[1].gainDb), 11.5, 1e-5);
    EXPECT_NEAR(double(eight->filter(5).frequency), 4000.0, 1e-3);
    EXPECT_NEAR(double(eight->filter(5).level), std::exp(8.8 / 8.656), 1e-5);
    EXPECT_NEAR(double(eight->filter(8).gainDb), 3.0, 1e-6);
}

// A second-bank switch turned on adds its filter after everything else, before the output level.
TYPED_TEST(FourTriodes, SwitchedOnSignalFiltersJoinTheChain)
{
    Rig<TypeParam> rig(48000.0f);
    const auto in = ovxTestSignals::sweep(60.0, 12000.0, 0.3, 48000.0, 6000);
    for (const char* name : {"pre_07", "pre_08"})
    {
        SCOPED_TRACE(name);
        auto module = rig.template create<Module<TypeParam>>(name);
        module->prepare();
        const auto plain = ovxRunModule(*module, in);
        ovxBytes block = ovxPresetBlockOf(*module);
        const std::size_t signal = std::string(name) == "pre_07" ? 1412 : 876;
        // Offset 112 is 4 + 36 * 3, the fourth of the signal record's six 36-byte filter records.
        // Its 3 kHz lies inside the 60 Hz to 12 kHz sweep, so the filter has something to act on.
        putFilter(block, signal + 112, 3000.0f, -20.0f, 0.7f, 0.0f, 1);
        // The filter record alone is not enough; this integer is the switch that brings the filter
        // into the chain.
        ovxPutInt(block, signal + 232, 2006);
        module->unprepare();
        module->setPresetBlock(block.data(), static_cast<int>(block.size()));
        module->prepare();
        const auto notched = ovxRunModule(*module, in);
        double difference = 0;
        for (std::size_t i = 0; i < in.size(); ++i)
            difference = std::max(difference, std::fabs(double(notched[i]) - double(plain[i])));
        EXPECT_GT(difference, 1e-3);
    }
}

TYPED_TEST(FourTriodes, TheResetKeepsEveryUnlistedByte)
{
    // The last 16 bytes of each of the signal record's six filter records.
    std::vector<std::pair<std::size_t, std::size_t>> seven = {{184, 364}, {544, 724}, {1084, 1264}, {1284, 1412},
                                                              {1660, 1788}};
    std::vector<std::pair<std::size_t, std::size_t>> eight = {{744, 872}, {1124, 1252}};
    for (std::size_t k = 0; k < 6; ++k)
    {
        // For k = 0 in pre_07 this gives 1436 to 1452: 4 bytes of header, then 20 bytes of the
        // filter record that the reset does write.
        seven.push_back({1412 + 4 + 36 * k + 20, 1412 + 4 + 36 * k + 36});
        eight.push_back({876 + 4 + 36 * k + 20, 876 + 4 + 36 * k + 36});
    }
    expectResetKeeps<TypeParam>("pre_07", seven);
    expectResetKeeps<TypeParam>("pre_08", eight);
}

TYPED_TEST(FourTriodes, TweakPages)
{
    Rig<TypeParam> rig(44100.0f);
    const char* tube = "tweak_tube_v2.png";
    for (const auto& [name, tone] : {std::pair{"pre_07", "Tonestack (Cobalt)"}, {"pre_08", "Tonestack (Red)"}})
    {
        SCOPED_TRACE(name);
        auto module = rig.template create<Module<TypeParam>>(name);
        module->prepare();
        expectPages(*module, {{OVX_TWEAK_TUBE, 1, "Input stage", tube},
                              {OVX_TWEAK_TUBE, 2, "Triode", tube},
                              {OVX_TWEAK_TUBE, 3, "Triode", tube},
                              {OVX_TWEAK_TUBE, 4, "Triode", tube},
                              {OVX_TWEAK_PICTURE, 5, "", "tweak_arrow_right.png"},
                              {OVX_TWEAK_TONESTACK, 6, tone, "tweak_tonestack.png"},
                              {OVX_TWEAK_SIGNAL_IO, 7, "Signal input / output", "tweak_signalio.png"}});
        tweakModuleDialog dialog;
        module->buildTweakPages(&dialog);
        // The list is indexed from zero, so entry 6 is page 7, the signal page.
        EXPECT_TRUE(dialog.pages()[6].topRow);
        EXPECT_NE(dialog.pages()[6].signalRecord, nullptr);
        EXPECT_NE(dialog.pages()[6].signalStage, nullptr);
    }
}

TYPED_TEST(FourTriodes, BlocksSurviveProgramChunkAndBank)
{
    // The settings differ from the defaults (6 instead of 5 at offset 0, 4 instead of 7 in the
    // tone record, 3 instead of 0 at 1656), so a block that came back as defaults would not match.
    ovxBytes seven = markedBlock(1788);
    ovxPutFloat(seven, 0, 6.0f);
    putFrontTubes(seven, 4, 364, 724, 904);
    putTone(seven, 1264, 4.0f, 5);
    putSignalDefaults(seven, 1412);
    ovxPutFloat(seven, 1656, 3.0f);
    blockSurvivesChunkAndBank<TypeParam>("pre_07", seven);

    ovxBytes eight = markedBlock(1252);
    ovxPutFloat(eight, 0, 6.0f);
    putFrontTubes(eight, 4, 184, 364, 544);
    putTone(eight, 724, 4.0f, 6);
    ovxPutFloat(eight, 872, 8.0f);
    putSignalDefaults(eight, 876);
    ovxPutFloat(eight, 1120, -3.0f);
    blockSurvivesChunkAndBank<TypeParam>("pre_08", eight);
}

// Golden: each default preamp, then gain 8, bass 4, middle 6, treble 8, level +10 dB (pre_08 also
// presence 8).
TYPED_TEST(FourTriodes, GoldenOutput)
{
    for (const char* name : {"pre_07", "pre_08"})
    {
        EXPECT_TRUE(goldenMatches<TypeParam>(name, "", nullptr));
        // One set of changes serves both preamps: pre_07 refuses the presence write by returning
        // false, and the result is not looked at.
        EXPECT_TRUE(goldenMatches<TypeParam>(name, "set", [](Module<TypeParam>& m) {
            m.setFloat(OVX_PARAM_PREAMP_GAIN_1, 8.0f);
            m.setFloat(OVX_PARAM_PREAMP_BASS, 4.0f);
            m.setFloat(OVX_PARAM_PREAMP_MIDDLE, 6.0f);
            m.setFloat(OVX_PARAM_PREAMP_TREBLE, 8.0f);
            m.setFloat(OVX_PARAM_PREAMP_LEVEL, 10.0f);
            m.setFloat(OVX_PARAM_PREAMP_PRESENCE, 8.0f);
        }));
    }
}

TYPED_TEST(FourTriodes, HostileBlocksGiveFiniteBoundedSound)
{
    // Each call names the fields to damage and the peak allowed for that group. Knob fields must
    // stay within 200, tube fields within kTubeRecordBound and signal record fields within 1e4.
    expectHostileBlocksStayFinite<TypeParam>("pre_07", {0, 1264, 1268, 1272, 1280, 1656}, 200.0);
    // 100 and 1000 are the field at +96 inside the first and fourth tube records, just as 640 is
    // in pre_08; the other offsets are the records' first fields.
    expectHostileBlocksStayFinite<TypeParam>("pre_07", {4, 100, 364, 724, 904, 1000}, kTubeRecordBound);
    expectHostileBlocksStayFinite<TypeParam>("pre_07", {1412, 1416, 1420, 1424, 1428, 1432, 1524, 1644}, 1e4);
    expectHostileBlocksStayFinite<TypeParam>("pre_08", {0, 724, 728, 732, 740, 872, 1120}, 200.0);
    expectHostileBlocksStayFinite<TypeParam>("pre_08", {4, 184, 364, 544, 640}, kTubeRecordBound);
    expectHostileBlocksStayFinite<TypeParam>("pre_08", {876, 880, 884, 888, 892, 896, 988, 1108}, 1e4);
}
