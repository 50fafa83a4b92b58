// Speaker model files: the two layouts read byte for byte, the old one converted in memory and
// written back through the safe writer only where the folder takes it, and every damaged file
// refused with one message, all bands off and the fixed filters still designed.

#include "chunkTestSupport.h"
#include "ovxDspInstances.h"
#include "ovxLatin1FileNames.h"
#include "ovxSafeWrite.h"
#include "ovxSpeakerModelFile.h"
#include "ovxTestSpeaker.h"
#include "speaker_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <wx/filename.h>

using namespace chunktest;

// Writes speaker model files into a fresh temporary folder for each fixture test, as current
// images from encode or as old ones put together by hand, and loads them through speaker_model or
// hands the bytes straight to parse. The checks then look at three places: the block or the
// model's bands, the file left on disk, and the message box and log line. Some tests change state
// of the whole process, namely the effective user, the rename call and the encoding of file names.
// The identity and the rename call are put back before the results are checked, so that a failure
// cannot leak into later tests.
static auto* const g_wxEnvironment = ::testing::AddGlobalTestEnvironment(new WxBaseEnvironment);

namespace {

// The level comes last with a default of 0 dB, so most tests name just type, frequency, gain and
// Q.
ovxcFilterRecord record(int type, float frequency, float gainDb, float q, float levelDb = 0.0f)
{
    ovxcFilterRecord r;
    r.type = type;
    r.frequency = frequency;
    r.gainDb = gainDb;
    r.q = q;
    r.levelDb = levelDb;
    return r;
}

// Neighbouring bands get different numbers, so a band that is shifted or swapped on the way shows
// up. Bands 0, 3 and 6 are on, bands 0, 2, 4 and 6 have the biquad switch, and the types run 1 to
// 5 and then 1 to 3 again.
eq8Block sampleBlock()
{
    eq8Block b{};
    for (int i = 0; i < 8; ++i)
    {
        b.bandOn[i] = i % 3 == 0 ? 2006 : 0;
        b.bandBiquad[i] = i % 2 == 0 ? 2006 : 0;
        b.band[i] = record(1 + i % 5, 100.0f * float(i + 1), float(i) - 3.0f, 0.5f + 0.1f * float(i), -float(i));
        b.band[i].reserved[3] = std::uint8_t(i + 1);   // carried as it is
    }
    b.reserved[5] = 9;
    return b;
}

// The old 228-byte layout: header word, eight bandOn, eight bandBiquad, eight 20-byte bands.
Bytes oldLayout(const std::int32_t on[8], const std::int32_t biquad[8], const ovxcFilterRecord bands[8])
{
    // The tests expect a file with this first word to load, so parse cannot demand here the 2006
    // that encode puts at the head of the current layout.
    Bytes b = le(0x12345678u, 4);
    for (int i = 0; i < 8; ++i)
        append(b, le(std::uint32_t(on[i]), 4));
    for (int i = 0; i < 8; ++i)
        append(b, le(std::uint32_t(biquad[i]), 4));
    for (int i = 0; i < 8; ++i)
    {
        Bytes band(20);
        // Just the five values of the record are copied, 4 bytes each; its reserved bytes have no
        // place in the old layout. That gives 4 + 32 + 32 + 8 x 20 = 228 bytes.
        std::memcpy(band.data(), &bands[i], 20);
        append(b, band);
    }
    return b;
}

// Root writes into read-only folders: run as root, a test takes the identity of the user with no
// privileges ("nobody") for the scope, so that a folder's permissions hold for it as for a player.
class UnprivilegedScope
{
public:
    UnprivilegedScope()
    {
        // Without root there is nothing to give up: m_changed stays false, and holds() is still
        // true because the effective user is not 0.
        if (::geteuid() != 0)
            return;
        constexpr uid_t kNobody = 65534;
        // The group has to change first. Once the effective user is no longer root, the process
        // has lost the right to take another group.
        if (::setegid(kNobody) != 0)
            return;
        // A half-made change is undone here, so that the process is either fully switched or as it
        // was. The destructor does nothing in that case, and holds() reports false for root.
        if (::seteuid(kNobody) != 0)
        {
            (void)::setegid(0);
            return;
        }
        m_changed = true;
    }
    ~UnprivilegedScope()
    {
        // The reverse order of the constructor: root is taken back first, which works because
        // seteuid changed the effective user only, and with it comes the right to restore the
        // group.
        if (m_changed)
        {
            (void)::seteuid(0);
            (void)::setegid(0);
        }
    }
    // A copy would restore the identity when it died, while the first object still counted on
    // being unprivileged.
    UnprivilegedScope(const UnprivilegedScope&) = delete;
    UnprivilegedScope& operator=(const UnprivilegedScope&) = delete;
    // Whether the scope's folder permissions hold for the process.
    bool holds() const { return m_changed || ::geteuid() != 0; }

private:
    // Set only after both the group and the user were changed, since the destructor restores both.
    bool m_changed = false;
};

class SpeakerModelFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/ovx_speakers_XXXXXX";
        // mkdtemp writes the unique name over the X letters, so the pattern must be a writable
        // array and not a string literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::filesystem::create_directory(m_dir + "/speakers");
    }
    void TearDown() override
    {
        // The read-only test leaves this folder without write permission, and an ordinary user
        // could not delete the files in it; the permission must return before remove_all.
        std::filesystem::permissions(m_dir + "/speakers", std::filesystem::perms::owner_all);
        std::filesystem::remove_all(m_dir);
    }
    std::string file(int n) const { return m_dir + "/speakers/model_" + std::to_string(n) + ".eq8"; }
    // The data folder, one level above the files: the loader adds "/speakers/model_N.eq8" itself,
    // as file() does for the tests.
    wxString folder() const { return wxString::FromUTF8(m_dir); }

    std::string m_dir;
};

TEST_F(SpeakerModelFileTest, TheCurrentLayoutRoundTripsByteForByte)
{
    const eq8Block block = sampleBlock();
    const auto image = ovxSpeakerModelFile::encode(block);
    ASSERT_EQ(image.size(), 384u);
    // 2006 is 0x07D6, stored low byte first as D6 07 00 00, and it stands in both leading words.
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 8), (Bytes{0xD6, 0x07, 0, 0, 0xD6, 0x07, 0, 0}));
    // The block follows the two words unchanged, 8 + 376 = 384 bytes, so the memory layout of
    // eq8Block is the file format. Moving or resizing a field would break existing files.
    EXPECT_EQ(std::memcmp(image.data() + 8, &block, 376), 0);
    ASSERT_TRUE(ovxSpeakerModelFile::write(wxString::FromUTF8(file(3)), block));
    EXPECT_EQ(readFile(file(3)), Bytes(image.begin(), image.end()));

    eq8Block read{};
    EXPECT_EQ(ovxSpeakerModelFile::parse(image.data(), image.size(), read), ovxSpeakerModelLayout::current);
    EXPECT_EQ(std::memcmp(&read, &block, 376), 0);

    // The two leading words are not read.
    auto zeros = image;
    std::memset(zeros.data(), 0, 8);
    eq8Block same{};
    EXPECT_EQ(ovxSpeakerModelFile::parse(zeros.data(), zeros.size(), same), ovxSpeakerModelLayout::current);
    EXPECT_EQ(std::memcmp(&same, &block, 376), 0);
    // A negative number goes into the name as it is, with its sign.
    EXPECT_EQ(ovxSpeakerModelFile::path("/x", -2), "/x/speakers/model_-2.eq8");
}

TEST_F(SpeakerModelFileTest, AnOldFileIsConvertedBandForBand)
{
    // Only exactly 2006 counts as on. The 1, -2006 and 7 are there to catch a test for "not zero":
    // bands 1, 4 and 6 must come out as 0.
    const std::int32_t on[8] = {2006, 1, 0, 2006, -2006, 2006, 7, 0};
    const std::int32_t biquad[8] = {0, 2006, 2006, 3, 2006, 0, 0, 2006};
    ovxcFilterRecord bands[8];
    for (int i = 0; i < 8; ++i)
        bands[i] = record(i % 6, 50.0f * float(i + 1), 1.5f * float(i), 0.7f, -1.0f);
    const Bytes old = oldLayout(on, biquad, bands);
    ASSERT_EQ(old.size(), 228u);
    eq8Block block;
    // Filled with 0xEE so that a byte the conversion forgets to set is seen; the reserved bytes,
    // which the old file does not have, must come out as 0. The cast to void* keeps compilers from
    // warning about memset on a class type.
    std::memset(static_cast<void*>(&block), 0xEE, sizeof block);
    ASSERT_EQ(ovxSpeakerModelFile::parse(old.data(), old.size(), block), ovxSpeakerModelLayout::old);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(block.bandOn[i], on[i] == 2006 ? 2006 : 0);
        EXPECT_EQ(block.bandBiquad[i], biquad[i] == 2006 ? 2006 : 0);
        EXPECT_EQ(std::memcmp(&block.band[i], &bands[i], 20), 0);
        for (std::uint8_t v : block.band[i].reserved)
            EXPECT_EQ(v, 0);
    }
    for (std::uint8_t v : block.reserved)
        EXPECT_EQ(v, 0);
}

TEST_F(SpeakerModelFileTest, LoadingAnOldFileRewritesItOnceAndAppliesIt)
{
    const std::int32_t on[8] = {2006, 2006, 0, 0, 0, 0, 0, 1};
    const std::int32_t biquad[8] = {2006, 0, 0, 0, 0, 0, 0, 0};
    ovxcFilterRecord bands[8];
    for (int i = 0; i < 8; ++i)
        bands[i] = record(OVX_FILTER_EQUALIZER, 1000.0f, 6.0f, 1.0f);
    bands[1] = record(OVX_FILTER_OFF, 1000.0f, 6.0f, 1.0f);   // on, but a type-0 record: the off state
    writeFile(file(5), oldLayout(on, biquad, bands));

    // Must exist before the load, so that a message box would be counted here.
    ovxRecordingResponder boxes;
    speaker_model<float, 0> model;
    EXPECT_TRUE(model.loadModelFileFrom(folder(), 44100.0f, 5));
    EXPECT_EQ(boxes.count(), 0u);
    EXPECT_TRUE(model.m_bandOn[0]);
    EXPECT_TRUE(model.m_bandOn[1]);
    EXPECT_FALSE(model.m_bandOn[7]);   // 1 is not on
    EXPECT_TRUE(model.m_bandBiquad[0]);
    EXPECT_EQ(model.m_band[0].type, 1);
    EXPECT_FLOAT_EQ(model.m_band[0].frequency, 1000.0f);
    // Band 1 keeps its switch on but its type-0 record is replaced by a low shelf of 0 dB, which
    // leaves the sound as it is.
    EXPECT_EQ(model.m_band[1].type, OVX_FILTER_LOW_SHELF);   // the transparent default
    EXPECT_FLOAT_EQ(model.m_band[1].gainDb, 0.0f);

    const Bytes rewritten = readFile(file(5));
    ASSERT_EQ(rewritten.size(), 384u);
    EXPECT_EQ(Bytes(rewritten.begin(), rewritten.begin() + 8), (Bytes{0xD6, 0x07, 0, 0, 0xD6, 0x07, 0, 0}));
    // The next load reads the new layout and writes nothing.
    const auto written = std::filesystem::last_write_time(file(5));
    speaker_model<double, 1> again;
    EXPECT_TRUE(again.loadModelFileFrom(folder(), 44100.0f, 5));
    // The bytes alone would not show a second write, because it would produce the same content;
    // the time of the last write does.
    EXPECT_EQ(std::filesystem::last_write_time(file(5)), written);
    EXPECT_EQ(readFile(file(5)), rewritten);
    EXPECT_TRUE(again.m_bandOn[0]);
}

TEST_F(SpeakerModelFileTest, AnOldFileInAReadOnlyFolderStillLoadsAndStaysAsItWas)
{
    const std::int32_t on[8] = {2006, 0, 0, 0, 0, 0, 0, 0};
    const std::int32_t biquad[8] = {2006, 0, 0, 0, 0, 0, 0, 0};
    ovxcFilterRecord bands[8];
    for (auto& b : bands)
        b = record(1, 500.0f, 3.0f, 1.0f);
    const Bytes old = oldLayout(on, biquad, bands);
    writeFile(file(2), old);
    // Readable and passable by all (the unprivileged user included), writable by none.
    namespace fs = std::filesystem;
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // mkdtemp makes its folder for the owner alone, so the other user could not even pass through
    // it to the file. The owner keeps write permission here for the clean-up.
    fs::permissions(m_dir, readOnly | fs::perms::owner_write);
    // Replacing a file through a temporary one needs write permission on the folder, not on the
    // file, so this is what stops the rewrite.
    fs::permissions(m_dir + "/speakers", readOnly);
    speaker_model<float, 0> model;
    {
        // The scope ends straight after the load, so that reading the file back and the clean-up
        // run under the first identity again.
        UnprivilegedScope unprivileged;
        ASSERT_TRUE(unprivileged.holds()) << "root could not take the unprivileged user's identity";
        EXPECT_TRUE(model.loadModelFileFrom(folder(), 48000.0f, 2));
    }
    EXPECT_TRUE(model.m_bandOn[0]);
    EXPECT_EQ(readFile(file(2)), old);
}

// Where the user's locale keeps file names in an 8-bit encoding, a data folder named with letters
// beyond ASCII (a home folder "J\xC3\xBCrgen") is the bytes of that encoding on disk: its models load
// from there, and an old one is brought to the new layout in place.
TEST_F(SpeakerModelFileTest, ModelsLoadFromAFolderNamedInLatin1WhereTheLocaleKeepsFileNamesSo)
{
    ovxLatin1FileNames latin1;
    const wxString data = folder() + wxString::FromUTF8("/J\xC3\xBCrgen");
    ASSERT_TRUE(wxFileName::Mkdir(data + "/speakers", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
    // Checked on the raw byte FC rather than the UTF-8 pair C3 BC. If the folder had been made
    // under its UTF-8 name, the loads below would prove nothing about Latin-1.
    ASSERT_TRUE(std::filesystem::is_directory(m_dir + "/J\xFCrgen/speakers")) << "the folder is named in Latin-1 on disk";
    ASSERT_TRUE(ovxSpeakerModelFile::write(ovxSpeakerModelFile::path(data, 4), sampleBlock()));
    const std::int32_t on[8] = {2006, 0, 0, 0, 0, 0, 0, 0};
    const std::int32_t biquad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ovxcFilterRecord bands[8];
    for (auto& b : bands)
        b = record(OVX_FILTER_EQUALIZER, 800.0f, 4.0f, 1.0f);
    // Written through the byte path, past wxWidgets, so the loader has to arrive at the same bytes
    // by itself.
    writeFile(m_dir + "/J\xFCrgen/speakers/model_6.eq8", oldLayout(on, biquad, bands));

    ovxRecordingResponder boxes;
    speaker_model<float, 0> current;
    EXPECT_TRUE(current.loadModelFileFrom(data, 44100.0f, 4));
    const eq8Block block = sampleBlock();
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(current.m_bandOn[i], ovxcRecordSwitch::isOn(block.bandOn[i]));
        EXPECT_EQ(current.m_band[i].type, block.band[i].type);
        EXPECT_FLOAT_EQ(current.m_band[i].frequency, block.band[i].frequency);
    }
    speaker_model<double, 1> old;
    EXPECT_TRUE(old.loadModelFileFrom(data, 44100.0f, 6));
    EXPECT_TRUE(old.m_bandOn[0]);
    EXPECT_FLOAT_EQ(old.m_band[0].frequency, 800.0f);
    EXPECT_EQ(readFile(m_dir + "/J\xFCrgen/speakers/model_6.eq8").size(), 384u) << "rewritten in the new layout";
    EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(SpeakerModelFileTest, DamagedFilesAreRefusedWithOneMessageAndEveryBandOff)
{
    // Lengths other than 228 and 384, an empty file, a folder and a missing file: the message,
    // the log line, all bands off; the filters a good load designed keep their designs.
    const eq8Block good = sampleBlock();
    const auto image = ovxSpeakerModelFile::encode(good);
    writeFile(file(1), Bytes(image.begin(), image.end() - 1));     // 383
    Bytes longer(image.begin(), image.end());
    longer.push_back(0);
    writeFile(file(2), longer);                                    // 385
    writeFile(file(3), {});
    std::filesystem::create_directory(file(4));
    writeFile(file(7), Bytes(227, 0));
    // Numbers 6 and -1 were never written and stand for the missing file; number 4 is a folder.
    for (int n : {1, 2, 3, 4, 6, 7, -1})
    {
        SCOPED_TRACE(n);
        speaker_model<float, 0> model;
        // A good model goes in first, so that there are bands to switch off and designs to keep.
        // On a new model these checks could pass without the refusal doing anything.
        model.applyModel(44100.0f, good);
        const float before = model.m_band[0].frequency;
        // Made anew for each number, after the good model is applied, so that exactly one box
        // belongs to this load.
        ovxRecordingResponder boxes;
        TraceRecorder traces;
        EXPECT_FALSE(model.loadModelFileFrom(folder(), 44100.0f, n));
        ASSERT_EQ(boxes.count(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text,
                  "The speaker model you selected could not be loaded.\nA file is either out of date or corrupt.");
        EXPECT_TRUE(traces.has(OVX_LOG_ERROR, "Could not load speaker model " + std::to_string(n) + "."));
        for (bool on : model.m_bandOn)
            EXPECT_FALSE(on);
        EXPECT_EQ(model.m_band[0].frequency, before);
        EXPECT_EQ(model.m_lowPass.type, OVX_FILTER_LOW_PASS);
        EXPECT_FLOAT_EQ(model.m_lowPass.frequency, 10000.0f);
        EXPECT_EQ(model.m_lowShelf.type, OVX_FILTER_LOW_SHELF);
        EXPECT_FLOAT_EQ(model.m_lowShelf.frequency, 230.0f);
    }
    EXPECT_EQ(readFile(file(1)).size(), 383u);   // refused files are never touched
}

TEST_F(SpeakerModelFileTest, TheFixedLowPassFollowsTheRate)
{
    // 10 kHz, or 0.49 x the rate below 20408 Hz: 7840 Hz at 16 kHz.
    for (const auto& [rate, corner] : {std::pair{44100.0f, 10000.0f}, std::pair{16000.0f, 7840.0f}})
    {
        speaker_model<double, 1> model;
        ovxRecordingResponder boxes;
        // Number 99 does not exist, so this load is refused, and the low-pass must be designed for
        // the rate all the same. The result is ignored for that reason, and the responder takes
        // the message.
        model.loadModelFileFrom(folder(), rate, 99);
        EXPECT_NEAR(model.m_lowPass.frequency, corner, 1e-3);
    }
}

// Numbers no editor gives, in a file of the right length: each band is designed from its held
// record (gain and level within +-48 dB, Q within 0.05..40), and the speaker plays finite samples,
// also with every band at the most the holds allow, all on one frequency.
template <typename tFLOAT, int tQUALITYMODE>
void expectHeldAndFinite(const wxString& folder, int n, const ovxcFilterRecord& held)
{
    speaker_model<tFLOAT, tQUALITYMODE> model;
    // A failed ASSERT leaves only this helper, not the test that called it, so the next case still
    // runs.
    ASSERT_TRUE(model.loadModelFileFrom(folder, 48000.0f, n));
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(model.m_band[i].gainDb, tFLOAT(held.gainDb));
        EXPECT_EQ(model.m_band[i].q, tFLOAT(held.q));
        // The record holds the level in dB but the model holds it as a linear factor, so the
        // expected value is converted before the two are compared.
        EXPECT_EQ(model.m_band[i].level, tFLOAT(ovxDbToLinear(held.levelDb)));
    }
    ovxPrepareTestSpeaker(model, 48000.0f);
    int finite = 0;
    for (int i = 0; i < 4800; ++i)
    {
        // A single full-scale impulse first, then a 1 kHz sine, which is the frequency most of the
        // cases put all eight bands on. 4800 samples at 48 kHz are 0.1 s, or 100 periods, in which
        // a growing filter can run away.
        const float x = i == 0 ? 1.0f : std::sin(2.0f * 3.14159265f * 1000.0f * float(i) / 48000.0f);
        // Counted instead of checked one by one, so that a filter that blows up gives one failure
        // and not thousands.
        finite += std::isfinite(model.process(x, 0)) ? 1 : 0;
    }
    EXPECT_EQ(finite, 4800);
}

TEST_F(SpeakerModelFileTest, NumbersNoEditorGivesAreHeldAndThePlayedSamplesStayFinite)
{
    struct Case
    {
        const char* what;
        ovxcFilterRecord stored;
        ovxcFilterRecord held;
    };
    const Case cases[] = {
        {"gain of 1e30 dB", record(OVX_FILTER_EQUALIZER, 1000.0f, 1e30f, 1.0f),
         record(OVX_FILTER_EQUALIZER, 1000.0f, 48.0f, 1.0f)},
        {"gain of 1000 dB", record(OVX_FILTER_EQUALIZER, 1000.0f, 1000.0f, 1.0f),
         record(OVX_FILTER_EQUALIZER, 1000.0f, 48.0f, 1.0f)},
        {"cut of 1e30 dB", record(OVX_FILTER_LOW_SHELF, 300.0f, -1e30f, 1.0f),
         record(OVX_FILTER_LOW_SHELF, 300.0f, -48.0f, 1.0f)},
        {"level of 1e30 dB", record(OVX_FILTER_EQUALIZER, 1000.0f, 6.0f, 1.0f, 1e30f),
         record(OVX_FILTER_EQUALIZER, 1000.0f, 6.0f, 1.0f, 48.0f)},
        {"Q of 1e30", record(OVX_FILTER_BAND_PASS, 1000.0f, 0.0f, 1e30f),
         record(OVX_FILTER_BAND_PASS, 1000.0f, 0.0f, 40.0f)},
        {"negative Q", record(OVX_FILTER_EQUALIZER, 1000.0f, 12.0f, -3.0f),
         record(OVX_FILTER_EQUALIZER, 1000.0f, 12.0f, 0.05f)},
        {"every hold at its most", record(OVX_FILTER_EQUALIZER, 1000.0f, 48.0f, 40.0f, 48.0f),
         record(OVX_FILTER_EQUALIZER, 1000.0f, 48.0f, 40.0f, 48.0f)},
    };
    // Each case gets a file number of its own, 10 to 16.
    int n = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        eq8Block block{};
        for (int i = 0; i < 8; ++i)
        {
            block.bandOn[i] = block.bandBiquad[i] = 2006;
            block.band[i] = c.stored;
        }
        const auto image = ovxSpeakerModelFile::encode(block);
        writeFile(file(n), Bytes(image.begin(), image.end()));
        expectHeldAndFinite<float, 0>(folder(), n, c.held);
        expectHeldAndFinite<double, 1>(folder(), n, c.held);
        // The limits apply to the model in memory. A file already in the current layout is not
        // written back with the held values.
        EXPECT_EQ(readFile(file(n)), Bytes(image.begin(), image.end()));   // the file keeps what it holds
        ++n;
    }
}

TEST(SpeakerModelFileParse, AnyOtherLengthIsInvalidAndLeavesTheBlockAlone)
{
    // As long as the longest length tried below, so that no call claims more bytes than there are.
    Bytes bytes(400, 0xAB);
    eq8Block block{};
    // A marker that is neither 0 nor 2006: clearing or filling the block on a refused length would
    // change it.
    block.bandOn[0] = 77;
    for (std::size_t n : {0u, 1u, 8u, 227u, 229u, 383u, 385u, 400u})
    {
        EXPECT_EQ(ovxSpeakerModelFile::parse(bytes.data(), n, block), ovxSpeakerModelLayout::invalid) << n;
        EXPECT_EQ(block.bandOn[0], 77);
    }
    // A null pointer is refused even with a length that would otherwise be right.
    EXPECT_EQ(ovxSpeakerModelFile::parse(nullptr, 384, block), ovxSpeakerModelLayout::invalid);
}

} // namespace

namespace {

// Has the signature of rename and fails as a disk error would, after the new content was written
// but before it could replace the old file.
int failingRename(const char*, const char*)
{
    errno = EIO;
    return -1;
}

TEST_F(SpeakerModelFileTest, AFailedRewriteLeavesTheOldFileWholeAndTheModelLoaded)
{
    const std::int32_t on[8] = {2006, 0, 0, 0, 0, 0, 0, 0};
    const std::int32_t biquad[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    ovxcFilterRecord bands[8];
    for (auto& b : bands)
        b = record(OVX_FILTER_LOW_SHELF, 300.0f, -4.0f, 0.7f);
    const Bytes old = oldLayout(on, biquad, bands);
    writeFile(file(6), old);
    ovxSafeWriteTesting::setRenameCall(failingRename);
    speaker_model<float, 0> model;
    const bool loaded = model.loadModelFileFrom(folder(), 48000.0f, 6);
    // The real call is put back before the first check, and the result was kept in a variable for
    // that purpose.
    ovxSafeWriteTesting::setRenameCall(nullptr);
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(model.m_bandOn[0]);
    EXPECT_FALSE(model.m_bandBiquad[0]);
    EXPECT_EQ(readFile(file(6)), old);
    for (const auto& entry : std::filesystem::directory_iterator(m_dir + "/speakers"))
        EXPECT_EQ(entry.path().filename(), "model_6.eq8");   // no temporary file left behind
}

} // namespace
