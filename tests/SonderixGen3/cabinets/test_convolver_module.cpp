// The cabinet module: its preset block byte for byte, its parameters with the worked numbers,
// the corner frequencies checked at preparation, the impulse chosen by name through the
// microphone rows (and the names refused), the default cabinet, the half-rate path and the
// module without an impulse.

#include "cabinetTestSupport.h"
#include "convolver.h"
#include "ovxBankFile.h"
#include "ovxLatin1FileNames.h"
#include "ovxUTF32.h"

#include <cmath>
#include <cstring>
#include <future>
#include <limits>

using namespace cabtest;

namespace {

template <typename T>
class ConvolverModuleTest : public ::testing::Test
{
protected:
    using Module = convolver<T, ovxQualityMode<T>>;

    // The module itself from the catalogue's create function.
    static Module* cast(ovxcModuleCore<T, ovxQualityMode<T>>* core) { return static_cast<Module*>(core); }
};
TYPED_TEST_SUITE(ConvolverModuleTest, ovxSampleTypes);

std::vector<unsigned char> defaultBlock()
{
    std::vector<unsigned char> b = utf32Field("Default 4x12.ewav", 1024);
    appendLe(b, std::int32_t(2006));
    appendLe(b, std::int32_t(0));
    appendLe(b, std::int32_t(0));
    appendLe(b, 0.0f);
    appendLe(b, 0.0f);
    appendLe(b, 0.6f);   // speakerDistRecord
    appendLe(b, 2.4f);
    appendLe(b, 0.0f);
    appendLe(b, 0.0f);
    b.insert(b.end(), 8, 0);
    appendLe(b, 0.0f);   // bottom
    appendLe(b, 0.0f);   // brilliance
    appendLe(b, 80.0f);
    appendLe(b, 4150.0f);
    appendLe(b, 7000.0f);
    appendLe(b, 80.0f);
    b.insert(b.end(), 40, 0);
    return b;
}

TYPED_TEST(ConvolverModuleTest, ANewModuleHoldsTheDefaultBlockByteForByte)
{
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->presetDataSize(), 1132);
    EXPECT_EQ(blockOf(*core), defaultBlock());
    EXPECT_STREQ(core->moduleName(), "convolver");
    EXPECT_EQ(core->moduleCategory(), 3);
    EXPECT_EQ(core->maxChannels(), 1);
    EXPECT_TRUE(core->hasDefaultCabinet());
}

TYPED_TEST(ConvolverModuleTest, DefaultsWithoutDataKeepTheBytesTheyDoNotName)
{
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    std::vector<unsigned char> changed(1132, 0x5A);
    ASSERT_TRUE(core->setPresetBlock(changed.data(), static_cast<int>(changed.size())));
    EXPECT_EQ(blockOf(*core), changed);
    ASSERT_TRUE(core->setPresetBlock(nullptr, 0));
    std::vector<unsigned char> expected = defaultBlock();
    for (std::size_t at : {1052u, 1056u, 1060u})   // highPassFactorA, highPassFactorB, the record's reserved
        std::fill(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at) + 4, 0x5A);
    std::fill(expected.begin() + 1064, expected.begin() + 1068, 0x5A);
    std::fill(expected.begin() + 1092, expected.end(), 0x5A);
    // The name field is written whole: the UTF-32 writer zero-fills it first.
    EXPECT_EQ(blockOf(*core), expected);
    // Longer data never reaches past the block.
    std::vector<unsigned char> longer(5000, 0x11);
    ASSERT_TRUE(core->setPresetBlock(longer.data(), static_cast<int>(longer.size())));
    EXPECT_EQ(blockOf(*core), std::vector<unsigned char>(1132, 0x11));
}

TYPED_TEST(ConvolverModuleTest, TheBlockTravelsThroughAProgramChunkAndABank)
{
    // A changed block in an engine's chain: the program chunk and a bank record made from it give
    // a second engine the same block.
    Rig<TypeParam> rig;
    rig.engine.insertModuleLast(rig.engine.getStockIndex("convolver"));
    auto* module = rig.engine.findModuleByName("convolver");
    ASSERT_NE(module, nullptr);
    module->setFloat(150, 3.5f);
    module->setFloat(154, 12.0f);
    module->setString(116, "Vintage 4x12.ewav");
    const std::vector<unsigned char> block = blockOf(*module);
    unsigned char* chunk = nullptr;
    int size = 0;
    ASSERT_TRUE(rig.engine.getPreset(&chunk, &size));
    const std::vector<unsigned char> program(chunk, chunk + size);
    delete[] chunk;

    ovxBankRecords records(1);
    records[0].header.iPresetID = 0;
    ovxSetNameField(records[0].header.name, "Cabinet");
    records[0].header.iDataLength = static_cast<int32_t>(program.size());
    records[0].data.assign(program.begin(), program.end());
    const std::string bankPath = rig.folder() + "/test.bank";
    const std::vector<uint8_t> image = ovxBankImage(ovxMakeBankHeader(1, "Cabinets"), &records);
    writeBytes(bankPath, image);
    ovxBankReader reader(wxString::FromUTF8(bankPath));
    BANK_HEADER header;
    ASSERT_EQ(reader.open(header), ovxBankReader::Open::ok);
    PRESET_HEADER record;
    ASSERT_TRUE(reader.next(record));
    std::vector<uint8_t> stored;
    ASSERT_TRUE(reader.readData(stored));
    EXPECT_EQ(stored, std::vector<uint8_t>(program.begin(), program.end()));

    Rig<TypeParam> other;
    ASSERT_TRUE(other.engine.setPreset(stored.data(), static_cast<int>(stored.size()), false));
    auto* copy = other.engine.findModuleByName("convolver");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(blockOf(*copy), block);
    wxString name;
    EXPECT_TRUE(copy->getString(116, &name));
    EXPECT_EQ(name, "Vintage 4x12.ewav");
}

TYPED_TEST(ConvolverModuleTest, ParametersFollowTheirWorkedNumbers)
{
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    const float inf = std::numeric_limits<float>::infinity(), denormal = 1e-40f;
    struct Case
    {
        int id;
        float value;
        double brilliance, bottom;   // -1: not looked at
        double readBack;
    };
    const Case cases[] = {
        {154, 0.09f, 0.0, -1, 0.09},
        {154, 0.1f, 0.5 * std::pow(0.01, 0.995), -1, 0.1},
        {154, 10.0f, 0.05, -1, 10.0},
        {154, 20.0f, 0.5, -1, 20.0},
        {154, 25.0f, 0.5, -1, 25.0},
        {155, 5.0f, -1, 0.75, 5.0},
        {155, 10.0f, -1, 2.5, 10.0},
        {155, 12.0f, -1, 2.5, 12.0},
        {155, 0.0f, -1, 0.0, 0.0},
        {150, inf, -1, -1, 0.5},
        {150, denormal, -1, -1, 0.0},
        {152, 2000.0f, -1, -1, 2000.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " = " << c.value);
        EXPECT_TRUE(m->setFloat(c.id, c.value));
        float read = -99;
        EXPECT_TRUE(m->getFloat(c.id, &read));
        EXPECT_NEAR(read, c.readBack, 1e-6);
        if (c.brilliance >= 0)
        {
            EXPECT_NEAR(double(m->brillianceGain()), c.brilliance, 1e-6);
        }
        if (c.bottom >= 0)
        {
            EXPECT_NEAR(double(m->bottomGain()), c.bottom, 1e-6);
        }
    }
    // An infinite bass gain is stored as it came; the filter is designed with 0.5 dB.
    m->setFloat(150, inf);
    EXPECT_TRUE(std::isinf(m->block().bassDb));
    EXPECT_NEAR(double(m->bassFilter().gainDb), 0.5, 1e-6);
    // 2000 dB counts as 0 dB in the designs.
    EXPECT_EQ(m->block().trebleDb, 2000.0f);
    EXPECT_NEAR(double(m->trebleFilter().gainDb), 0.0, 1e-9);
    m->setFloat(150, 40.0f);   // beyond the stock range: held to +16 dB
    EXPECT_NEAR(double(m->bassFilter().gainDb), 16.0, 1e-6);

    // Stress A below 0.03 makes stage A straight.
    m->setFloat(173, 0.02f);
    EXPECT_TRUE(m->distortion().m_bypass);
    EXPECT_NEAR(double(m->distortion().m_tableA.table(0)[100]), 100.0 / 1024.0, 1e-9);

    // Unknown ids: nothing changes, false.
    const std::vector<unsigned char> before = blockOf(*m);
    EXPECT_FALSE(m->setFloat(151, 3.0f));
    float untouched = 42;
    EXPECT_FALSE(m->getFloat(151, &untouched));
    EXPECT_EQ(untouched, 42.0f);
    bool flag = true;
    EXPECT_FALSE(m->getBool(116, &flag));   // a text parameter
    EXPECT_EQ(blockOf(*m), before);
    wxString text = "kept";
    EXPECT_FALSE(m->getString(117, &text));
    EXPECT_EQ(text, "kept");
}

TYPED_TEST(ConvolverModuleTest, SwitchesReloadExceptThePathMode)
{
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    const auto* first = m->impulse();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->isLoaded());
    const int fullRateLength = first->m_iLength;
    EXPECT_TRUE(m->setBool(118, true));
    EXPECT_EQ(m->impulse(), first);   // 118 alone does not reload

    EXPECT_TRUE(m->setBool(117, true));
    bool on = false;
    EXPECT_TRUE(m->getBool(117, &on));
    EXPECT_TRUE(on);
    EXPECT_TRUE(m->halfRate());
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_NEAR(m->impulse()->m_iLength, fullRateLength / 2, 2);   // built for 24 kHz

    const int halfLength = m->impulse()->m_iLength;
    EXPECT_TRUE(m->setBool(119, true));   // trimmed at -48 dB: longer
    EXPECT_GT(m->impulse()->m_iLength, halfLength);
    EXPECT_EQ(m->block().hiRes, 2006);
}

// The half-rate and high-resolution switches read the file again, as a new name does, without the
// engine lock: the audio thread plays on meanwhile. With the file gone, its report comes while
// another thread can take the lock.
TYPED_TEST(ConvolverModuleTest, ASwitchReadsTheFileAgainWithoutTheEngineLock)
{
    for (const int id : {117, 119})
    {
        SCOPED_TRACE(testing::Message() << "switch " << id);
        Rig<TypeParam> rig;
        auto core = rig.create("convolver");
        auto* m = TestFixture::cast(core.get());
        m->prepare();
        ASSERT_NE(m->impulse(), nullptr);
        ASSERT_TRUE(m->impulse()->isLoaded());
        std::filesystem::remove(rig.folder() + "/impulses");   // the link: the file is gone now

        ovxCriticalSection& engineLock = *rig.engine.getEngineLock();
        std::vector<bool> lockFreeAtReport;
        const ovxMessage::Responder previous = ovxMessage::setResponder([&](int, const char*, const char*) {
            lockFreeAtReport.push_back(std::async(std::launch::async, [&engineLock] {
                                           if (!engineLock.TryEnter())
                                               return false;
                                           engineLock.Leave();
                                           return true;
                                       }).get());
            return wxOK;
        });
        EXPECT_TRUE(m->setBool(id, true));
        ovxMessage::setResponder(previous);
        ASSERT_EQ(lockFreeAtReport.size(), 1u) << "the file was not read again";
        EXPECT_TRUE(lockFreeAtReport[0]) << "the file was read under the engine lock";
        bool on = false;
        EXPECT_TRUE(m->getBool(id, &on));
        EXPECT_TRUE(on);
    }
}

TYPED_TEST(ConvolverModuleTest, CornerFrequenciesAreCheckedAtPreparation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (float stored : {0.0f, 5.0f, 9.999f, -3.0f, nan, inf, 1e-40f})
    {
        SCOPED_TRACE(stored);
        Rig<TypeParam> rig;
        auto core = rig.create("convolver");
        auto* m = TestFixture::cast(core.get());
        convolverPresetBlock block = m->block();
        block.bassFrequency = block.trebleFrequency = block.bottomFrequency = block.brillianceFrequency = stored;
        m->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), sizeof block);
        m->prepare();
        EXPECT_EQ(m->block().bassFrequency, 80.0f);
        EXPECT_EQ(m->block().trebleFrequency, 4150.0f);
        EXPECT_EQ(m->block().bottomFrequency, 80.0f);
        EXPECT_EQ(m->block().brillianceFrequency, 7000.0f);
    }
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    convolverPresetBlock block = m->block();
    block.bassFrequency = 10.0f;
    m->setPresetBlock(reinterpret_cast<const unsigned char*>(&block), sizeof block);
    m->prepare();
    EXPECT_EQ(m->block().bassFrequency, 10.0f);
}

// ---- impulse selection by name ------------------------------------------------------------------------

TYPED_TEST(ConvolverModuleTest, AMissingNameIsLookedForThroughTheMicrophoneRows)
{
    // Files in the installation's impulse folder; the name asked for, the file that plays (by the
    // tag of its first sample) and the name the module then holds. Letter case is looked past only
    // where a file is not there as named; the rows' texts themselves match with letter case.
    Rig<TypeParam> rig(48000.0f, false);
    const std::string impulses = rig.folder() + "/impulses/";
    writeImpulse(impulses + "cab/sx57 close.wav", taggedImpulse(0.11f));
    writeImpulse(impulses + "cab/sm57 u87.wav", taggedImpulse(0.12f));     // never asked for directly below
    writeImpulse(impulses + "cab/sm57 ux87.wav", taggedImpulse(0.13f));
    writeImpulse(impulses + "cab/mdx441.wav", taggedImpulse(0.14f));
    writeImpulse(impulses + "nt2ax/room.wav", taggedImpulse(0.15f));
    writeImpulse(impulses + "plain.wav", taggedImpulse(0.16f));
    struct Case
    {
        const char* asked;
        float tag;               // 0: refused
        const char* held;
    };
    const Case cases[] = {
        {"plain.wav", 0.16f, "plain.wav"},
        {"cab/sm57 close.wav", 0.11f, "cab/sx57 close.wav"},   // row 1
        {"cab/SM57 close.wav", 0.11f, "cab/sx57 close.wav"},   // row 2: upper case, the same file
        {"cab/Sm57 close.wav", 0.0f, "cab/sx57 close.wav"},    // other letter cases match no row: refused
        {"cab/sm57 u87.wav", 0.12f, "cab/sm57 u87.wav"},       // there: taken as it is
        {"cab/md441.wav", 0.14f, "cab/mdx441.wav"},            // row 3
        // Names from a system whose file names ignore letter case: the file as the folder holds it
        // plays, and the name stays as the program gives it.
        {"PLAIN.wav", 0.16f, "PLAIN.wav"},
        {"CAB\\sx57 Close.WAV", 0.11f, "CAB\\sx57 Close.WAV"},
        {"Cab/SM57 close.wav", 0.11f, "Cab/sx57 close.wav"},   // row 2, then the letters
        {"NT2A/room.wav", 0.15f, "nt2ax/room.wav"},            // row 11 in the folder part of the name
        {"cab/none.wav", 0.0f, "nt2ax/room.wav"},              // nothing found: refused, the last stays
    };
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.asked);
        rig.boxes.clear();
        m->setString(116, wxString::FromUTF8(c.asked));
        wxString held;
        EXPECT_TRUE(m->getString(116, &held));
        EXPECT_EQ(std::string(held.utf8_str()), c.held);
        ASSERT_NE(m->impulse(), nullptr);
        ASSERT_TRUE(m->impulse()->isLoaded());
        if (c.tag != 0.0f)
        {
            EXPECT_EQ(rig.boxes.count(), 0u);
            // Normalised, the tag's ratio to the second file sample survives (the mix-down
            // engine runs at four times the rate: there it is the fifth impulse sample).
            const auto h = m->impulse()->impulseCopy(0);
            const int second = static_cast<int>(rig.engine.getSampleRate() / 48000.0f);
            EXPECT_NEAR(double(h[0] / h[second]), double(c.tag / -0.45f), 1e-4);
        }
        else
        {
            EXPECT_EQ(rig.boxes.count(), 1u);
        }
    }
}

// Where the user's locale keeps file names in an 8-bit encoding, an impulse named with letters beyond
// ASCII is the bytes of that encoding on disk: the module plays the file of the name it is given.
TYPED_TEST(ConvolverModuleTest, ANameBeyondAsciiPlaysWhereTheLocaleKeepsFileNamesInLatin1)
{
    ovxLatin1FileNames latin1;
    Rig<TypeParam> rig(48000.0f, false);
    const std::string impulses = rig.folder() + "/impulses/";
    writeImpulse(impulses + "cab/Gr\xC3\xB6\xC3\x9F" "e close.wav", taggedImpulse(0.17f));
    ASSERT_TRUE(std::filesystem::is_regular_file(impulses + "cab/Gr\xF6\xDF" "e close.wav"))
        << "the file is named in Latin-1 on disk";
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    rig.boxes.clear();
    m->setString(116, wxString::FromUTF8("cab/Gr\xC3\xB6\xC3\x9F" "e close.wav"));
    wxString held;
    EXPECT_TRUE(m->getString(116, &held));
    EXPECT_EQ(std::string(held.utf8_str()), "cab/Gr\xC3\xB6\xC3\x9F" "e close.wav");
    ASSERT_NE(m->impulse(), nullptr);
    ASSERT_TRUE(m->impulse()->isLoaded());
    EXPECT_EQ(rig.boxes.count(), 0u);
    const auto h = m->impulse()->impulseCopy(0);
    const int second = static_cast<int>(rig.engine.getSampleRate() / 48000.0f);
    EXPECT_NEAR(double(h[0] / h[second]), double(0.17f / -0.45f), 1e-4);
}

TYPED_TEST(ConvolverModuleTest, RowsAreTriedInOrderAndNeverCombined)
{
    // A name with "sm57" and "u87" where only the "u87" replacement exists: rows 1 to 7 fail,
    // row 8 finds it, and only "u87" is replaced.
    Rig<TypeParam> rig(48000.0f, false);
    const std::string impulses = rig.folder() + "/impulses/";
    writeImpulse(impulses + "sm57 ux87.wav", taggedImpulse(0.2f));
    writeImpulse(impulses + "sx57 u87 b.wav", taggedImpulse(0.3f));
    writeImpulse(impulses + "sm57 ux87 b.wav", taggedImpulse(0.4f));
    const ovxCabinetImpulseChoice one =
        ovxChooseCabinetImpulse(wxString::FromUTF8(impulses), "sm57 u87.wav", true);
    EXPECT_TRUE(one.found);
    EXPECT_TRUE(one.rewritten);
    EXPECT_EQ(one.name, "sm57 ux87.wav");
    // Both rows' files exist: the first row wins.
    const ovxCabinetImpulseChoice two =
        ovxChooseCabinetImpulse(wxString::FromUTF8(impulses), "sm57 u87 b.wav", true);
    EXPECT_EQ(two.name, "sx57 u87 b.wav");
    // The folder is never rewritten: a file only a rewritten folder would reach is not found.
    std::filesystem::create_directories(rig.folder() + "/sm57 kit");
    writeImpulse(rig.folder() + "/sx57 kit/b.wav", taggedImpulse(0.5f));
    const ovxCabinetImpulseChoice three =
        ovxChooseCabinetImpulse(wxString::FromUTF8(rig.folder() + "/sm57 kit/"), "b.wav", true);
    EXPECT_FALSE(three.found);
    // With the path mode off the name is the whole path, and the rows apply to all of it.
    const ovxCabinetImpulseChoice four =
        ovxChooseCabinetImpulse("", wxString::FromUTF8(rig.folder() + "/sm57 kit/b.wav"), false);
    EXPECT_TRUE(four.found);
    EXPECT_EQ(std::string(four.path.utf8_str()), rig.folder() + "/sx57 kit/b.wav");
}

TYPED_TEST(ConvolverModuleTest, NamesThatLeaveTheFolderOrDoNotFitAreRefused)
{
    Rig<TypeParam> rig(48000.0f, false);
    writeImpulse(rig.folder() + "/impulses/Default 4x12.ewav", taggedImpulse(0.3f));
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    writeImpulse(rig.folder() + "/outside.wav", taggedImpulse(0.3f));
    std::string longest;   // 255 characters in fifty folders
    for (int i = 0; i < 50; ++i)
        longest += "abcd/";
    longest += "x";
    writeImpulse(rig.folder() + "/impulses/" + longest + ".wav", taggedImpulse(0.3f));
    const auto* playing = m->impulse();
    struct Case
    {
        std::string name;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"../outside.wav", false},
        {rig.folder() + "/outside.wav", false},   // absolute while the path mode is on
        {"", false},                              // the folder itself
        {longest + ".wav", true},
        {longest + "y.wav", false},               // 256 characters
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name.size());
        rig.boxes.clear();
        wxString before;
        m->getString(116, &before);
        m->setString(116, wxString::FromUTF8(c.name));
        wxString after;
        m->getString(116, &after);
        if (c.taken)
        {
            EXPECT_EQ(std::string(after.utf8_str()), c.name);
            EXPECT_NE(m->impulse(), playing);
            EXPECT_EQ(rig.boxes.count(), 0u);
        }
        else
        {
            EXPECT_EQ(after, before);
            EXPECT_EQ(rig.boxes.count(), 1u);
            EXPECT_TRUE(m->impulse()->isLoaded());
        }
        playing = m->impulse();
    }
}

TYPED_TEST(ConvolverModuleTest, ARowThatLengthensTheNamePastTheFieldKeepsTheStoredName)
{
    // A name of 255 characters whose microphone is there only as "ux87": the rewritten name, one
    // longer, does not fit the field. The file plays, and the module keeps the name it was given,
    // which finds the file again at the next preparation.
    Rig<TypeParam> rig(48000.0f, false);
    std::string folders;
    for (int i = 0; i < 49; ++i)
        folders += "abcd/";
    const std::string asked = folders + "abcu87.wav";
    ASSERT_EQ(asked.size(), 255u);
    writeImpulse(rig.folder() + "/impulses/" + folders + "abcux87.wav", taggedImpulse(0.3f));
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    rig.boxes.clear();
    m->setString(116, wxString::FromUTF8(asked));
    wxString held;
    m->getString(116, &held);
    EXPECT_EQ(std::string(held.utf8_str()), asked);
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_TRUE(m->impulse()->isLoaded());
    m->unprepare();
    m->prepare();
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_TRUE(m->impulse()->isLoaded());
    EXPECT_EQ(rig.boxes.count(), 0u);
}

TYPED_TEST(ConvolverModuleTest, TheDefaultCabinetIsRelativeToTheImpulseFolder)
{
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->setBool(118, false);
    m->loadDefaultCabinet("Velkor Collection/Heron 2x12/md421.ewav");
    bool relative = false;
    EXPECT_TRUE(m->getBool(118, &relative));
    EXPECT_TRUE(relative);
    wxString name;
    m->getString(116, &name);
    EXPECT_EQ(name, "Velkor Collection/Heron 2x12/md421.ewav");
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_TRUE(m->impulse()->isLoaded());

    // A default cabinet that is not there leaves the cabinet as it was, path mode included.
    m->setBool(118, false);
    m->setString(116, wxString::FromUTF8(rig.folder() + "/impulses/Vintage 4x12.ewav"));
    m->loadDefaultCabinet("No such 4x12.ewav");
    EXPECT_TRUE(m->getBool(118, &relative));
    EXPECT_FALSE(relative);
}

TYPED_TEST(ConvolverModuleTest, AnAmplifierGetsACabinetUnlessTheChainHoldsOne)
{
    Rig<TypeParam> rig;
    rig.engine.insertModuleLast(rig.engine.getStockIndex("utl_splitter_merge"));
    Sn_miscCoreAccess* amplifier = rig.engine.findModuleByName("utl_splitter_merge");
    ASSERT_NE(amplifier, nullptr);
    const int before = rig.engine.getModuleCount();
    EXPECT_TRUE(convolverInsertDefaultCabinet(&rig.engine, amplifier, "Default 4x12.ewav"));
    EXPECT_EQ(rig.engine.getModuleCount(), before + 1);
    Sn_miscCoreAccess* cabinet = rig.engine.findModuleByName("convolver");
    ASSERT_NE(cabinet, nullptr);
    wxString name;
    cabinet->getString(116, &name);
    EXPECT_EQ(name, "Default 4x12.ewav");
    EXPECT_FALSE(convolverInsertDefaultCabinet(&rig.engine, amplifier, "Vintage 4x12.ewav"));
    EXPECT_EQ(rig.engine.getModuleCount(), before + 1);

    Rig<TypeParam> speaker;
    speaker.engine.insertModuleLast(speaker.engine.getStockIndex("speaker_01"));
    EXPECT_FALSE(convolverInsertDefaultCabinet(&speaker.engine, speaker.engine.findModuleByName("speaker_01"),
                                               "Default 4x12.ewav"));
    EXPECT_EQ(speaker.engine.findModuleByName("convolver"), nullptr);
}

// ---- processing -----------------------------------------------------------------------------------------

TYPED_TEST(ConvolverModuleTest, HalfRateBlocksKeepTheirPairing)
{
    // Blocks of 5, 5 and 4 frames compute 3, 2 and 2 half-rate samples; the carry and hold flags
    // flip with each odd block and stay opposite.
    using T = TypeParam;
    Rig<T> rig;
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->setBool(117, true);
    m->prepare();
    EXPECT_TRUE(m->isCarryPending(0));
    EXPECT_FALSE(m->isHoldPending(0));
    const bool carryAfter[3] = {false, true, true};
    const int sizes[3] = {5, 5, 4};
    ovxcSampleBuffer<T> buffers[2];
    buffers[0].grow(8);
    buffers[1].grow(8);
    for (int b = 0; b < 3; ++b)
    {
        for (int i = 0; i < sizes[b]; ++i)
            buffers[0].data[i] = T(0.1 * (i + 1));
        m->processBlock(buffers, sizes[b], 1);
        EXPECT_EQ(m->isCarryPending(0), carryAfter[b]) << "block " << b;
        EXPECT_EQ(m->isHoldPending(0), !carryAfter[b]) << "block " << b;
        for (int i = 0; i < sizes[b]; ++i)
            EXPECT_TRUE(std::isfinite(double(buffers[0].data[i])));
    }
}

TYPED_TEST(ConvolverModuleTest, WithoutAnImpulseTheHalvedSignalPlaysOn)
{
    // A cabinet file that is missing at preparation: one box (handed to the user, never waited
    // for), the log names the file, and the module plays the halved input through the
    // distortion and the shelves. With zero stresses that is close to half the input.
    using T = TypeParam;
    Rig<T> rig(48000.0f, false);
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->setFloat(173, 0.0f);
    m->setFloat(174, 0.0f);
    ovxTraceCapture traces;
    m->prepare();
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_FALSE(m->impulse()->isLoaded());
    EXPECT_EQ(rig.boxes.count(), 1u);
    EXPECT_GE(traces.count("Default 4x12.ewav"), 1);
    const std::vector<double> in = ovxTestSignals::sine(1000.0, 0.5, rig.engine.getSampleRate(), 9600);
    const std::vector<double> out = run<T>(*m, in, 256);
    EXPECT_NEAR(rms(out, 4800) / rms(in, 4800), 0.5, 0.03);
}

TYPED_TEST(ConvolverModuleTest, TheBandsAreTakenFromTheDrySignal)
{
    // Bottom at 10 adds 2.5 x the 80 Hz low-passed dry signal: a 40 Hz tone, which the cabinet
    // impulse all but removes, comes back loud.
    using T = TypeParam;
    Rig<T> rig;
    auto plain = rig.create("convolver"), bottom = rig.create("convolver");
    bottom->setFloat(155, 10.0f);
    plain->prepare();
    bottom->prepare();
    const double rate = rig.engine.getSampleRate();   // four times the host rate in the mix-down engine
    const std::vector<double> in = ovxTestSignals::sine(40.0, 0.2, rate, static_cast<std::size_t>(rate / 2));
    const double a = rms(run<T>(*TestFixture::cast(plain.get()), in, 512), in.size() / 2);
    const double b = rms(run<T>(*TestFixture::cast(bottom.get()), in, 512), in.size() / 2);
    EXPECT_GT(b, 5.0 * a);
}

TYPED_TEST(ConvolverModuleTest, EveryBlockSplitGivesTheSameBits)
{
    // The output filter, both bands and the speaker distortion carry their state from block to
    // block, and the bands' filters run a sample or two behind one another within a block: any
    // split of the same signal, down to single frames, gives the bits of 256-frame blocks, mono
    // and stereo, with both bands up.
    using T = TypeParam;
    Rig<T> rig;
    ovxTestSignals::Noise noise(7u);
    std::vector<double> in(6000, 0.0);   // noise, then the tails into silence
    for (std::size_t i = 0; i < 3000; ++i)
        in[i] = 0.3 * noise.next();
    for (int channels : {1, 2})
    {
        auto whole = rig.create("convolver");
        whole->setFloat(OVX_PARAM_BOTTOM, 10.0f);
        whole->setFloat(OVX_PARAM_BRILLIANCE, 20.0f);
        whole->prepare();
        const std::vector<double> expected = run<T>(*TestFixture::cast(whole.get()), in, 256, channels);
        for (int block : {1, 2, 3, 4, 5, 7, 9, 64, 300})
        {
            auto split = rig.create("convolver");
            split->setFloat(OVX_PARAM_BOTTOM, 10.0f);
            split->setFloat(OVX_PARAM_BRILLIANCE, 20.0f);
            split->prepare();
            const std::vector<double> out = run<T>(*TestFixture::cast(split.get()), in, block, channels);
            ASSERT_EQ(out.size(), expected.size());
            for (std::size_t i = 0; i < out.size(); ++i)
                ASSERT_EQ(out[i], expected[i]) << channels << " channels, blocks of " << block << ", frame " << i;
        }
    }
}

TYPED_TEST(ConvolverModuleTest, UnprepareDropsTheConvolverAndPrepareReadsTheFileAgain)
{
    Rig<TypeParam> rig;
    auto core = rig.create("convolver");
    auto* m = TestFixture::cast(core.get());
    m->prepare();
    ASSERT_NE(m->impulse(), nullptr);
    m->unprepare();
    EXPECT_EQ(m->impulse(), nullptr);
    m->unprepare();   // a second time does nothing
    EXPECT_EQ(m->impulse(), nullptr);
    std::filesystem::remove(rig.folder() + "/impulses");   // the link: the file is gone now
    rig.boxes.clear();
    m->prepare();
    ASSERT_NE(m->impulse(), nullptr);
    EXPECT_FALSE(m->impulse()->isLoaded());
    EXPECT_EQ(rig.boxes.count(), 1u);
}

} // namespace
