// The host's audio, MIDI and snapshot rules without a sound card or a window.
#include "liveTestSupport.h"
#include "ovxDeviceLists.h"
#include "ovxLiveAudio.h"
#include "ovxLiveMenus.h"
#include "ovxLiveMidi.h"
#include "ovxLivePreferences.h"
#include "ovxLiveFrame.h"
#include "ovxLiveSnapshot.h"
#include "ovxMessage.h"
#include "ovxMidiMap.h"
#include "ovxAllocGuard.h"
#include "ovxFileSizeLimit.h"
#include "ovxGuideSource.h"
#include "ovxTestModules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <iterator>
#include <xmmintrin.h>

namespace fs = std::filesystem;


namespace
{
::testing::Environment* const g_wx = ::testing::AddGlobalTestEnvironment(new LiveWxEnvironment);

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector, the same
// as an empty file, so tests that must tell the two apart ask fs::exists instead.
std::vector<unsigned char> readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The bytes are flushed when the stream is destroyed at the end
// of the function, so a test can read the file back or hand its path on straight after the call.
void writeFile(const fs::path& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
}  // namespace

// ---- channel codes and device values ----

TEST(ChannelCodes, DecodeIntoDeviceChannels)
{
    // Codes above zero run in groups of three: first channel, second channel, both. Code 6 has (6
    // - 1) / 3 = 1 and remainder 2, so it is the pair 2 and 3; 99 gives group 32 and the pair 64
    // and 65; 0xFFFE is 65534, group 21844 with remainder 1, hence channel 2 * 21844 + 1 = 43689.
    // Codes 0 and 0xFFFF stand outside the groups and both select channels 0 and 1.
    const struct
    {
        int code;
        std::vector<int> channels;
    } cases[] = {
        {0, {0, 1}}, {0xFFFF, {0, 1}}, {1, {0}},     {2, {1}},       {3, {0, 1}},       {4, {2}},
        {5, {3}},    {6, {2, 3}},      {7, {4}},     {99, {64, 65}}, {0xFFFE, {43689}}, {-1, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        // The slots start at -7, which is no channel index, so a call that selects nothing can be
        // shown to have left them alone.
        int channels[2] = {-7, -7};
        const int count = ovxPaChannelSelectors(c.code, channels);
        ASSERT_EQ(count, static_cast<int>(c.channels.size()));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(channels[i], c.channels[i]);
        if (count == 0)
        {
            EXPECT_EQ(channels[0], -7);   // nothing written
        }
        // The two-channel rule is compared for codes of zero and above only; the negative case
        // checks the selectors alone.
        if (c.code >= 0)
        {
            EXPECT_EQ(ovxIsTwoChannelCode(c.code), count == 2) << "two-channel rule";
        }
    }
    // Without an array to write to, the count is 0 even for code 3, which otherwise selects two
    // channels.
    EXPECT_EQ(ovxPaChannelSelectors(3, nullptr), 0);
}

TEST(ChannelCodes, DeviceValueHalves)
{
    // In -1 all bits are set, so both 16-bit halves read 0xFFFF. As a channel code that still
    // decodes to channels 0 and 1, so a value of -1 must be recognised as "no choice" before it is
    // split.
    EXPECT_EQ(ovxDeviceIndex(-1), 0xFFFF);
    EXPECT_EQ(ovxChannelCode(-1), 0xFFFF);
    // The device index sits in the low 16 bits and the channel code above it: 7 + 6 * 65536 =
    // 393223, which splits back into 7 and 6.
    const int value = ovxMakeDeviceValue(7, 6);
    EXPECT_EQ(value, 7 + (6 << 16));
    EXPECT_EQ(ovxDeviceIndex(value), 7);
    EXPECT_EQ(ovxChannelCode(value), 6);
    EXPECT_STREQ(ovxTechnologyName(12), "JACK");
    EXPECT_STREQ(ovxTechnologyName(8), "ALSA");
    EXPECT_STREQ(ovxTechnologyName(3), "ASIO");
    // Numbers without a technology, past the last name as well as negative, give an empty string
    // rather than a null pointer. The technology list and the catalog tests further down rely on
    // nameless numbers being left out.
    EXPECT_STREQ(ovxTechnologyName(13), "");
    EXPECT_STREQ(ovxTechnologyName(-1), "");
}

// ---- fingerprint ----

TEST(Fingerprint, IsMd5InBase64)
{
    // RFC 1321 test vectors, Base64-encoded.
    EXPECT_EQ(ovxAudioFingerprint(""), "1B2M2Y8AsgTpgAmY7PhCfg==");
    EXPECT_EQ(ovxAudioFingerprint("abc"), "kAFQmDzST7DWlj99KOF/cg==");
    // An MD5 digest is 16 bytes, which Base64 always turns into 24 characters with padding, so the
    // length can be checked without fixing the value.
    EXPECT_EQ(ovxAudioFingerprint(ovxFingerprintText("PortAudio V19", {"system", "hw:0"})).length(), 24u);
}

TEST(Fingerprint, FollowsVersionAndEveryDeviceName)
{
    const std::string version = "PortAudio V19.6.0-devel";
    const wxString base = ovxAudioFingerprint(ovxFingerprintText(version, {"system", "USB Audio"}));
    const struct
    {
        const char* what;
        std::string version;
        std::vector<std::string> names;
        bool same;
    } cases[] = {
        {"unchanged", version, {"system", "USB Audio"}, true},
        {"renamed", version, {"system", "USB Audio 2"}, false},
        {"added", version, {"system", "USB Audio", "hw:1"}, false},
        {"removed", version, {"system"}, false},
        {"reordered", version, {"USB Audio", "system"}, false},
        {"new PortAudio", "PortAudio V19.7.0", {"system", "USB Audio"}, false},
        // No separator: moving a boundary between names keeps the text and the fingerprint.
        {"boundary moved", version, {"systemUSB", " Audio"}, true},
    };
    // Each case is judged by whether it matches the base fingerprint, not by a value of its own. A
    // reordered list differs because the names are joined in order: "systemUSB Audio" against "USB
    // Audiosystem".
    for (const auto& c : cases)
        EXPECT_EQ(ovxAudioFingerprint(ovxFingerprintText(c.version, c.names)) == base, c.same) << c.what;
}

// ---- the block callback ----

TEST(AudioBlock, CpuGuardAndChannelOffsets)
{
    // The limit is exclusive: a load of 95.0 is still processed and 95.001 is not. Where the
    // stream has more channels than are processed, the chosen ones are the last of them, so one of
    // four is index 3 and two of four are indexes 2 and 3.
    const struct
    {
        const char* what;
        float load;
        int process, inputs, outputs;
        bool processed;
    } cases[] = {
        {"idle", 0.0f, 2, 2, 2, true},
        {"exactly 95 percent", 95.0f, 2, 2, 2, true},
        {"just above", 95.001f, 2, 2, 2, false},
        {"overloaded mono", 120.0f, 1, 1, 1, false},
        {"mono on the fourth channel", 10.0f, 1, 4, 4, true},
        {"pair on channels 2 and 3", 10.0f, 2, 4, 4, true},
        {"overloaded pair on channels 2 and 3", 99.0f, 2, 4, 4, false},
    };
    constexpr unsigned long kFrames = 64;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        AudioStreamContext context;
        context.engine = &engine;
        context.processChannels = c.process;
        context.inputChannels = c.inputs;
        context.outputChannels = c.outputs;
        // Four buffers exist in every case, even for a mono stream, and the outputs are filled
        // with 9.0. A sample that still reads 9.0 afterwards was never written.
        std::vector<std::vector<float>> in(4, std::vector<float>(kFrames)), out(4, std::vector<float>(kFrames, 9.0f));
        // Every channel and frame gets its own value, for instance 3.005 for channel 2 at frame 5,
        // so samples taken from the wrong channel or shifted by a frame show up as a mismatch.
        for (int ch = 0; ch < 4; ++ch)
            for (unsigned long i = 0; i < kFrames; ++i)
                in[ch][i] = static_cast<float>(ch + 1) + 0.001f * static_cast<float>(i);
        const float* inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
        float* outputs[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};

        {
            // The guard lives only around the call and the reading of its count, after the test's
            // own vectors have been built, so their allocations do not count against the audio
            // path.
            ovxAllocGuard guard;
            ovxProcessAudioBlock(context, inputs, outputs, kFrames, c.load);
            EXPECT_EQ(guard.allocations(), 0u) << "the audio path allocated";
        }

        EXPECT_EQ(engine.blocks.load(), c.processed ? 1 : 0);
        EXPECT_EQ(context.overloadedBlocks.load(), c.processed ? 0u : 1u);
        // The number of leading channels opened only to reach the chosen ones. With 4 outputs and
        // 2 processed it is 2: channels 0 and 1 must be silent and 2 and 3 carry the result. With
        // 2 outputs and 2 processed it is 0, and channels 2 and 3 keep their 9.0.
        const int offset = c.outputs - c.process;
        for (int ch = 0; ch < 4; ++ch)
            for (unsigned long i = 0; i < kFrames; ++i)
            {
                float expected = 9.0f;   // not a channel of the stream: left alone
                // This silence holds for both outcomes: the leading channels are zeroed when the
                // block is processed as well as when it is skipped for overload.
                if (ch < offset)
                    expected = 0.0f;      // opened only to reach the chosen ones: silent
                else if (ch < offset + c.process)
                    expected = c.processed ? engine.gain * in[ch][i] : 0.0f;
                // An assertion that ends the test, since one wrong channel would otherwise report
                // up to 64 failures.
                ASSERT_EQ(out[ch][i], expected) << "channel " << ch << " frame " << i;
            }
        if (c.processed)
        {
            // The engine is told the number of channels it processes, not the number the stream
            // was opened with: 1 for a mono choice on a stream of four.
            EXPECT_EQ(engine.lastChannels.load(), c.process);
        }
    }
}

TEST(AudioBlock, OverloadsAreReportedFromTheGuiThread)
{
    ovxTraceCapture log;
    ovxLiveAudio audio;
    // The context is the one owned by the audio object, so what the block function counts in it is
    // what reportOverloads later reads. No engine is set, which is fine here because both blocks
    // are above the limit and are zeroed without one.
    AudioStreamContext& context = audio.context();
    context.processChannels = 1;
    context.inputChannels = context.outputChannels = 1;
    float sample[8] = {};
    const float* in[1] = {sample};
    float* out[1] = {sample};
    ovxProcessAudioBlock(context, in, out, 8, 99.0f);
    ovxProcessAudioBlock(context, in, out, 8, 99.0f);
    EXPECT_FALSE(log.contains("Zeroing"));   // nothing logged on the audio thread
    // Two overloaded blocks give one report. The sample figure is the size of a block, 8, and not
    // the sum of 16; the number of blocks is told separately.
    audio.reportOverloads();
    EXPECT_TRUE(log.contains("CPU usage: 99.000000 %. Zeroing 8 samples"));
    EXPECT_TRUE(log.contains("2 blocks were zeroed"));
    log.clear();
    // Reporting uses up the count, so a second call with no new overload in between stays silent.
    // Without that a timer calling it would repeat the same overload for ever.
    audio.reportOverloads();
    EXPECT_FALSE(log.contains("Zeroing"));
}

// ---- life cycle without PortAudio ----

TEST(AudioLifeCycle, NothingHappensBeforePreparation)
{
    ovxTraceCapture log;
    FakeEngine engine;
    ovxLiveAudio audio;
    audio.setEngine(&engine);
    // Both devices are set, so the refusals below come from the missing preparation and not from a
    // missing choice of device.
    audio.context().inputDevice = 0;
    audio.context().outputDevice = 0;
    EXPECT_FALSE(audio.stopAudio());
    EXPECT_TRUE(log.contains("Audio not prepared"));
    EXPECT_FALSE(audio.startAudio());   // PortAudio never initialised: not used
    EXPECT_EQ(audio.stream(), nullptr);
    // Undoing a preparation that never took place counts as success, unlike stopAudio above, which
    // answers false in the same state.
    EXPECT_TRUE(audio.unprepareAudioSubSystem());
    EXPECT_TRUE(log.contains("Audio not prepared."));
    // The engine must have been neither prepared nor unprepared. Neither counter goes below zero,
    // so the sum is 0 only when both are.
    EXPECT_EQ(engine.prepares + engine.unprepares, 0);
    // A negative load means there is no stream to measure, which keeps it apart from an idle
    // stream at 0 percent.
    EXPECT_LT(audio.cpuLoadPercent(), 0.0f);
}

// ---- device lists ----

namespace
{
std::vector<wxString> labels(const std::vector<ovxListEntry>& entries)
{
    std::vector<wxString> out;
    for (const auto& e : entries)
        out.push_back(e.label);
    return out;
}
std::vector<int> values(const std::vector<ovxListEntry>& entries)
{
    std::vector<int> out;
    for (const auto& e : entries)
        out.push_back(e.value);
    return out;
}
// Stands in for the driver's channel names. Channels arrive counted from 0 and are shown from 1,
// so channel 2 of an input becomes "In 3".
wxString asioName(int, int channel, bool input)
{
    return wxString::Format("%s %d", input ? "In" : "Out", channel + 1);
}
}  // namespace

TEST(DeviceLists, AsioDeviceWithThreeInputs)
{
    // Three inputs give the codes 1 to 4 after the whole device: two single channels, their pair,
    // and the third channel alone. There is no pair for the third, since code 6 would need a
    // fourth channel. Entries follow the order of the codes.
    const std::vector<ovxAudioDeviceInfo> devices = {{0, "Card", 3, 2, 48000}};
    const auto in = ovxAudioDeviceEntries(devices, OVX_TECH_ASIO, 0, true, -1, asioName);
    EXPECT_EQ(labels(in), (std::vector<wxString>{"Card", "In 1", "In 2", "In 1 + In 2", "In 3"}));
    EXPECT_EQ(values(in), (std::vector<int>{0, 1 << 16, 2 << 16, 3 << 16, 4 << 16}));
}

TEST(DeviceLists, OutputListFollowsTheInputChoice)
{
    // The second device belongs to host API 1 and the lists are asked for host API 0, so it must
    // not appear in any case, although it has outputs.
    const std::vector<ovxAudioDeviceInfo> devices = {{0, "Card", 2, 4, 48000}, {1, "Other API", 2, 2, 48000}};
    // The output offers as many channels as the input choice uses. A whole device (code 0) or a
    // pair (code 3) is answered with whole devices and pairs; a single channel (code 2) with
    // single channels, and the whole device is then not offered either. MME ignores the channel
    // code and lists the device alone.
    const struct
    {
        const char* what;
        int technology;
        int input;
        std::vector<wxString> expected;
    } cases[] = {
        {"device chosen: devices and pairs", OVX_TECH_JACK, 0, {"Card", "Card (Ch 1 + 2)", "Card (Ch 3 + 4)"}},
        {"pair chosen", OVX_TECH_JACK, ovxMakeDeviceValue(0, 3), {"Card", "Card (Ch 1 + 2)", "Card (Ch 3 + 4)"}},
        {"one channel chosen: single channels",
         OVX_TECH_ALSA,
         ovxMakeDeviceValue(0, 2),
         {"Card (Ch 1)", "Card (Ch 2)", "Card (Ch 3)", "Card (Ch 4)"}},
        {"whole devices only elsewhere", OVX_TECH_MME, ovxMakeDeviceValue(0, 2), {"Card"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(labels(ovxAudioDeviceEntries(devices, c.technology, 0, false, c.input)), c.expected) << c.what;
}

TEST(DeviceLists, MonoDevicesAndSkippedDevices)
{
    // An entry's value keeps the device's position in this full list, not its position among the
    // entries shown. "Speakers" is the first output offered, yet its value is 1, because "Mic"
    // stands before it and is skipped for having no outputs.
    const std::vector<ovxAudioDeviceInfo> devices = {
        {0, "Mic", 1, 0, 44100}, {0, "Speakers", 0, 2, 44100}, {1, "Elsewhere", 2, 2, 44100}};
    EXPECT_EQ(labels(ovxAudioDeviceEntries(devices, OVX_TECH_COREAUDIO, 0, true, -1)),
              (std::vector<wxString>{"Mic", "Mic (Mono)"}));
    EXPECT_EQ(values(ovxAudioDeviceEntries(devices, OVX_TECH_COREAUDIO, 0, true, -1)), (std::vector<int>{0, 1 << 16}));
    EXPECT_EQ(labels(ovxAudioDeviceEntries(devices, OVX_TECH_DIRECTSOUND, 0, false, -1)),
              (std::vector<wxString>{"Speakers"}));
    EXPECT_EQ(values(ovxAudioDeviceEntries(devices, OVX_TECH_DIRECTSOUND, 0, false, -1)), (std::vector<int>{1}));
    // An ASIO driver without channel names offers the device alone.
    EXPECT_EQ(labels(ovxAudioDeviceEntries(devices, OVX_TECH_ASIO, 1, true, -1, {})), (std::vector<wxString>{"Elsewhere"}));
}

// A chosen JACK client that is not running stays in the list after the running ones, with the
// one entry it was chosen with in each direction, marked as such; it makes no list usable alone.
TEST(DeviceLists, AChosenClientNotRunningOffersTheEntryItWasChosenWith)
{
    // Builds the client as the host remembers it: its last known channels, the flag that it is
    // away, and the code it was chosen with in each direction. It is always the second device in
    // the cases below, so its index is 1.
    auto away = [](int inputCode, int outputCode) {
        ovxAudioDeviceInfo device{OVX_JACK_DEVICES, "daw", 2, 2, 48000};
        device.notRunning = true;
        device.chosenInputCode = inputCode;
        device.chosenOutputCode = outputCode;
        return device;
    };
    // The entry remembered for an absent client must still fit the list it joins. In the case of
    // the single input channel the output list holds single channels, so the remembered pair (code
    // 3) is dropped and only the running client's channels remain. A direction with code -1 adds
    // no entry at all.
    const struct
    {
        const char* what;
        int inputCode, outputCode;   // the codes the client was chosen with (-1: not that way)
        bool input;
        int inputValue;   // the input list's choice, which the output list follows
        std::vector<wxString> expected;
    } cases[] = {
        {"whole client, input", 0, 0, true, ovxMakeDeviceValue(1, 0),
         {"system", "system (Ch 1)", "system (Ch 2)", "system (Ch 1 + 2)", "daw (not running)"}},
        {"whole client, output", 0, 0, false, ovxMakeDeviceValue(1, 0), {"system", "system (Ch 1 + 2)", "daw (not running)"}},
        {"a pair", 6, 6, false, ovxMakeDeviceValue(1, 6), {"system", "system (Ch 1 + 2)", "daw (Ch 3 + 4) (not running)"}},
        {"one channel", 2, 2, false, ovxMakeDeviceValue(1, 2),
         {"system (Ch 1)", "system (Ch 2)", "daw (Ch 2) (not running)"}},
        {"a pair not offered beside a single input channel", 3, 3, false, ovxMakeDeviceValue(0, 1),
         {"system (Ch 1)", "system (Ch 2)"}},
        {"chosen for the output only", -1, 3, true, 0, {"system", "system (Ch 1)", "system (Ch 2)", "system (Ch 1 + 2)"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::vector<ovxAudioDeviceInfo> devices = {{OVX_JACK_DEVICES, "system", 2, 2, 48000},
                                                         away(c.inputCode, c.outputCode)};
        const auto entries = ovxAudioDeviceEntries(devices, OVX_TECH_JACK, OVX_JACK_DEVICES, c.input, c.inputValue);
        EXPECT_EQ(labels(entries), c.expected);
        // The entry must also carry the code it was chosen with, so that selecting it again
        // restores the same choice: for the pair 6 the value is 1 + 6 * 65536 = 393217. Cases
        // whose list ends without the absent client have no such entry and are skipped.
        const int code = c.input ? c.inputCode : c.outputCode;
        if (code >= 0 && c.expected.back().EndsWith("(not running)"))
        {
            EXPECT_EQ(entries.back().value, ovxMakeDeviceValue(1, code));
        }
    }
    ovxAudioCatalog catalog;
    // The table has a client with two inputs and two outputs, which would be enough for a stream
    // if it were running, so only the notRunning flag can keep it out.
    catalog.add({OVX_TECH_JACK, OVX_JACK_DEVICES, {away(0, 0)}, 48000});
    EXPECT_EQ(catalog.find(OVX_TECH_JACK), nullptr) << "a client that is not running plays nothing";
}

TEST(DeviceLists, SelectionFallsToTheFirstEntry)
{
    // Selecting returns a position in the list, not a value: 1 << 16 is found at position 1.
    // ovxSelectEntry falls back to position 0 when the value is missing and gives -1 only for an
    // empty list, whereas ovxFindEntry gives -1 for every value it does not find.
    const std::vector<ovxListEntry> entries = {{"a", 0}, {"b", 1 << 16}, {"c", 2}};
    EXPECT_EQ(ovxSelectEntry(entries, 1 << 16), 1);
    EXPECT_EQ(ovxSelectEntry(entries, -1), 0);
    EXPECT_EQ(ovxSelectEntry(entries, 7 << 16), 0);   // a code carried over from another technology
    EXPECT_EQ(ovxSelectEntry({}, 0), -1);
    EXPECT_EQ(ovxFindEntry(entries, -1), -1);
}

TEST(DeviceLists, SampleRatesAndTechnologies)
{
    // A rate of 0 means that nothing dictates one, and the five standard rates are offered. Any
    // other rate, as a JACK server imposes it, becomes the only entry, even one such as 22050 that
    // is not in the standard list.
    const auto standard = ovxSampleRateEntries(0);
    EXPECT_EQ(labels(standard), (std::vector<wxString>{"32.000", "44.100", "48.000", "88.200", "96.000"}));
    EXPECT_EQ(ovxFindEntry(standard, 22050), -1);
    EXPECT_EQ(ovxFindEntry(standard, 96000), 4);
    const auto server = ovxSampleRateEntries(22050);
    ASSERT_EQ(server.size(), 1u);
    EXPECT_EQ(server[0].label, "22.050");
    EXPECT_EQ(server[0].value, 22050);

    // The predicate accepts 40 too, but that number has no name and must not reach the list. The
    // rest come in ascending order of their numbers, ALSA 8 before JACK 12.
    const auto techs = ovxTechnologyEntries([](int t) { return t == OVX_TECH_ALSA || t == OVX_TECH_JACK || t == 40; });
    EXPECT_EQ(labels(techs), (std::vector<wxString>{"ALSA", "JACK"}));
    EXPECT_EQ(values(techs), (std::vector<int>{8, 12}));
}

TEST(DeviceLists, ACatalogHoldsOnlyTechnologiesThatCanRunAStream)
{
    // PortAudio's list of every host API's devices: ALSA is host API 0, OSS 1.
    const std::vector<ovxAudioDeviceInfo> portAudio = {
        {0, "hw:0 capture", 2, 0, 48000.0}, {1, "/dev/dsp", 0, 2, 48000.0}, {0, "hw:0 playback", 0, 2, 48000.0}};
    // A technology is usable when its own host API has an input and an output, which may belong to
    // different devices: ALSA passes with one device that records and one that plays. OSS is given
    // the same full list, but only "/dev/dsp" has its host API 1, and that device has no inputs.
    const struct
    {
        const char* what;
        std::vector<ovxTechnologyDevices> tables;
        std::vector<int> usable;
        int fallback;   // defaultTechnology(OVX_TECH_ASIO)
    } cases[] = {
        {"nothing", {}, {}, OVX_TECH_ASIO},
        {"a device that records and one that plays", {{OVX_TECH_ALSA, 0, portAudio, 0}}, {OVX_TECH_ALSA}, OVX_TECH_ALSA},
        {"playing alone is not enough", {{OVX_TECH_OSS, 1, portAudio, 0}}, {}, OVX_TECH_ASIO},
        {"no devices at all", {{OVX_TECH_ALSA, 0, {}, 0}}, {}, OVX_TECH_ASIO},
        {"JACK first whenever it can run",
         {{OVX_TECH_ALSA, 0, portAudio, 0}, {OVX_TECH_JACK, OVX_JACK_DEVICES, {{OVX_JACK_DEVICES, "system", 2, 2, 48000.0}}, 48000}},
         {OVX_TECH_ALSA, OVX_TECH_JACK}, OVX_TECH_JACK},
        {"a nameless technology and a second table of one", {{40, 0, portAudio, 0}, {OVX_TECH_ALSA, 0, portAudio, 0},
         {OVX_TECH_ALSA, 0, {}, 0}}, {OVX_TECH_ALSA}, OVX_TECH_ALSA},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxAudioCatalog catalog;
        // The tables are added in the order given, and the last case adds ALSA twice. The second
        // table is empty and must neither add another entry nor displace the first.
        for (const ovxTechnologyDevices& table : c.tables)
            catalog.add(table);
        std::vector<int> usable;
        for (const ovxTechnologyDevices& table : catalog.technologies)
            usable.push_back(table.technology);
        EXPECT_EQ(usable, c.usable);
        // The argument comes back only when the catalog is empty. Otherwise a technology from the
        // catalog wins, and JACK comes before ALSA even though it was added after it.
        EXPECT_EQ(catalog.defaultTechnology(OVX_TECH_ASIO), c.fallback);
        // Looking a technology up must agree with the list: null for each one that was refused, so
        // a caller cannot reach devices that were never offered.
        for (int technology : {OVX_TECH_ALSA, OVX_TECH_OSS, OVX_TECH_JACK})
            EXPECT_EQ(catalog.find(technology) != nullptr,
                      std::find(c.usable.begin(), c.usable.end(), technology) != c.usable.end());
    }
}

TEST(DeviceLists, MidiInputsOnly)
{
    // Only devices with an input are listed, and Pads qualifies although it is an output too. The
    // values are positions in the full list, 1 and 3, because they are handed back as device ids
    // and would open the wrong device if they were renumbered to 0 and 1.
    const std::vector<ovxMidiDeviceInfo> devices = {
        {"Through out", "ALSA", false, true}, {"Keys", "ALSA", true, false}, {"", "", false, false}, {"Pads", "ALSA", true, true}};
    const auto entries = ovxMidiInputEntries(devices);
    EXPECT_EQ(labels(entries), (std::vector<wxString>{"Keys", "Pads"}));
    EXPECT_EQ(values(entries), (std::vector<int>{1, 3}));
}

// ---- MIDI ----

TEST(Midi, MessageWordsSplitIntoBytes)
{
    // The status is the lowest byte, followed by the two data bytes: 0x90 is 144, then 60 and 100.
    const ovxMidiBytes noteOn = ovxSplitMidiMessage(0x90 | (60 << 8) | (100 << 16));
    EXPECT_EQ(noteOn.status, 144);
    EXPECT_EQ(noteOn.data1, 60);
    EXPECT_EQ(noteOn.data2, 100);
    // A word with its top bit set is negative as int32_t. The bytes must still come out unsigned,
    // 0xB0 and not a negative number, and the fourth byte, 0xFF here, is dropped.
    const ovxMidiBytes high = ovxSplitMidiMessage(static_cast<int32_t>(0xFFB07F01u));
    EXPECT_EQ(high.status, 0x01);
    EXPECT_EQ(high.data1, 0x7F);
    EXPECT_EQ(high.data2, 0xB0);
}

TEST(Midi, NoDeviceChosenKeepsMidiOff)
{
    ovxTraceCapture log;
    FakeEngine engine;
    ovxLiveMidi midi;
    midi.setEngine(&engine);
    midi.setDeviceId(-1);
    EXPECT_FALSE(midi.startMidi());
    EXPECT_TRUE(log.contains("No midi device selected. Will not use midi."));
    EXPECT_FALSE(midi.isOpen());
    // Polling and stopping are allowed while no device is open: they report nothing read and
    // nothing stopped, and no message reaches the engine.
    EXPECT_EQ(midi.poll(), 0);
    EXPECT_FALSE(midi.stopMidi());
    EXPECT_TRUE(engine.midi.empty());
}

// ---- the state snapshot ----

class Snapshot : public ::testing::Test
{
protected:
    // Only the folder is created. m_file is just a path at this point, so each test starts as a
    // first run until it writes the file itself.
    void SetUp() override
    {
        m_dir = makeScratchDir("ovxsnap");
        ASSERT_FALSE(m_dir.empty());
        m_file = m_dir / "live_preset.dat";
    }
    // Removes the folder with all that a test left in it, including the copies kept as ".old"
    // beside the snapshot.
    void TearDown() override { fs::remove_all(m_dir); }
    wxString path() const { return wxString::FromUTF8(m_file.string()); }

    fs::path m_dir, m_file;
};

TEST_F(Snapshot, RoundTripIsTheChunkAlone)
{
    FakeEngine engine;
    engine.chain = {10, 20, 30, 40};
    ovxLiveSnapshot snapshot(path());
    // A missing file is not a failed restore: restore answers false, but restoreFailed stays
    // false. The save that follows may therefore write at once, with nothing to protect.
    EXPECT_FALSE(snapshot.restore(&engine));   // first run: no file, nothing handed over
    EXPECT_EQ(engine.setPresetCalls, 0);
    EXPECT_FALSE(snapshot.restoreFailed());
    ASSERT_TRUE(snapshot.save(&engine));
    EXPECT_EQ(readFile(m_file), engine.chain);

    // A second engine and a second snapshot object play the next run of the program; the file is
    // all they share with the first.
    FakeEngine next;
    ovxLiveSnapshot again(path());
    EXPECT_TRUE(again.restore(&next));
    EXPECT_EQ(next.lastPreset, (std::vector<unsigned char>{10, 20, 30, 40}));
}

TEST_F(Snapshot, AnUnusableSnapshotIsKeptUntilTheChainChanges)
{
    // An empty file is never handed to the engine, while a refused one is handed over once. Both
    // count as a failed restore and are protected in the same way afterwards.
    const struct
    {
        const char* what;
        std::vector<unsigned char> file;
        bool engineAccepts;
        int handedOver;
    } cases[] = {
        {"empty file", {}, true, 0},
        {"refused by the engine", {9, 9, 9}, false, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeFile(m_file, c.file);
        FakeEngine engine;
        engine.acceptPresets = c.engineAccepts;
        engine.chain = {};   // what the engine has after a failed load: an empty chain
        ovxLiveSnapshot snapshot(path());
        EXPECT_FALSE(snapshot.restore(&engine));
        EXPECT_TRUE(snapshot.restoreFailed());
        EXPECT_EQ(engine.setPresetCalls, c.handedOver);

        // Exit with the chain untouched: the old file stays as it was.
        EXPECT_FALSE(snapshot.save(&engine));
        EXPECT_EQ(readFile(m_file), c.file);

        // The user builds a chain: it is written, and the unusable file kept aside.
        engine.chain = {5, 6};
        // A chain that differs from the one left after the failed restore lifts the protection.
        // The old file has to be put aside before the new chain takes its name, or its bytes would
        // be lost.
        EXPECT_TRUE(snapshot.save(&engine));
        EXPECT_EQ(readFile(m_file), engine.chain);
        EXPECT_EQ(readFile(m_dir / "live_preset.dat.old"), c.file);
        // Without this the copy of one case would still be there in the next and could hide that
        // no new copy was made.
        fs::remove(m_dir / "live_preset.dat.old");
    }
}

// A snapshot the engine takes only in part (a module of a newer version reset to its defaults,
// a module it does not know dropped) still holds what the engine could not take.
TEST_F(Snapshot, ASnapshotTakenOnlyInPartIsKeptUntilTheChainChanges)
{
    const std::vector<unsigned char> file = {1, 2, 3, 4, 5, 6};
    writeFile(m_file, file);
    FakeEngine engine;
    // The engine accepts the six bytes but ends up holding these four, so reading its chain back
    // does not give what the file holds.
    engine.takesOnly = {1, 2, 0, 0};
    ovxLiveSnapshot snapshot(path());
    EXPECT_TRUE(snapshot.restore(&engine));   // the chain came back, in part
    // Both answers are true here: restore says that a chain is in place, restoreFailed that the
    // file holds more than the engine took. Whoever saves must look at the second, or the modules
    // that were dropped would be overwritten.
    EXPECT_TRUE(snapshot.restoreFailed());

    // Exit with the chain untouched: the file stays as it was, for the version that wrote it.
    EXPECT_FALSE(snapshot.save(&engine));
    EXPECT_EQ(readFile(m_file), file);
    EXPECT_FALSE(fs::exists(m_dir / "live_preset.dat.old"));

    // The user changes the chain: it is written, and the file it came from kept aside.
    engine.chain = {1, 2, 9, 9};
    EXPECT_TRUE(snapshot.save(&engine));
    EXPECT_EQ(readFile(m_file), engine.chain);
    EXPECT_EQ(readFile(m_dir / "live_preset.dat.old"), file);

    // Taken whole the next time: nothing is kept aside any more.
    fs::remove(m_dir / "live_preset.dat.old");
    FakeEngine next;
    ovxLiveSnapshot again(path());
    EXPECT_TRUE(again.restore(&next));
    EXPECT_FALSE(again.restoreFailed());
    // After a complete restore a changed chain simply replaces the file, since the old one holds
    // nothing that the engine could not read.
    next.chain = {3};
    EXPECT_TRUE(again.save(&next));
    EXPECT_FALSE(fs::exists(m_dir / "live_preset.dat.old"));
}

TEST_F(Snapshot, AFailedWriteLeavesTheOldSnapshot)
{
    FakeEngine engine;
    ovxLiveSnapshot snapshot(path());
    ASSERT_TRUE(snapshot.save(&engine));
    const auto before = readFile(m_file);
    // The parent folder does not exist and is not created by saving, so the write has nowhere to
    // go.
    ovxLiveSnapshot elsewhere(wxString::FromUTF8((m_dir / "missing" / "live_preset.dat").string()));
    EXPECT_FALSE(elsewhere.save(&engine));
    // Here the path names the scratch folder itself. The save must fail and leave the folder in
    // place; the good snapshot inside it, compared below, would be gone otherwise.
    ovxLiveSnapshot inTheWay(wxString::FromUTF8(m_dir.string()));
    EXPECT_FALSE(inTheWay.save(&engine));
    EXPECT_EQ(readFile(m_file), before);
}

// The disk fills while an unusable snapshot is copied aside: the copy kept from an earlier run
// stays whole, the snapshot itself is not replaced, and nothing half-written is left beside them.
TEST_F(Snapshot, ACopyAsideThatFailsPartWayLeavesTheEarlierCopyWhole)
{
    // The sizes are chosen around the limit of 2000 bytes: the unusable file of 5000 cannot be
    // copied, while the earlier copy of 300 and the chain of two bytes would fit. The failed save
    // can thus come only from copying aside, and the chain must not be written after it.
    const std::vector<unsigned char> unusable(5000, 9), earlier(300, 7);
    writeFile(m_file, unusable);
    writeFile(m_dir / "live_preset.dat.old", earlier);
    FakeEngine engine;
    engine.acceptPresets = false;
    engine.chain = {};
    ovxLiveSnapshot snapshot(path());
    EXPECT_FALSE(snapshot.restore(&engine));
    engine.chain = {5, 6};
    {
        // Files may not grow past 2000 bytes: the copy of 5000 fails part way with EFBIG.
        ovxFileSizeLimit limit(2000);
        ASSERT_TRUE(limit.armed());
        EXPECT_FALSE(snapshot.save(&engine));
    }
    EXPECT_EQ(readFile(m_dir / "live_preset.dat.old"), earlier);
    EXPECT_EQ(readFile(m_file), unusable);
    // The exact list of names shows that no temporary file of the broken copy is left over.
    EXPECT_EQ(ovxFolderNames(m_dir), (std::vector<std::string>{"live_preset.dat", "live_preset.dat.old"}));

    // With room on the disk the next exit keeps the unusable file aside and writes the chain.
    ASSERT_TRUE(snapshot.save(&engine));
    // The same snapshot object is used again, so the failed save must not have made it forget that
    // the file still needs keeping. Now the earlier copy is replaced by the unusable file.
    EXPECT_EQ(readFile(m_dir / "live_preset.dat.old"), unusable);
    EXPECT_EQ(readFile(m_file), engine.chain);
}

// ---- the main frame's self-test and the credits folder ----

// ---- the frame's commands ----

namespace
{
// An editor that is there and does nothing.
class StubEditor : public ovxEditorAccess
{
public:
    // The menus ask only whether the engine has an editor, so a null window is enough here.
    wxWindow* getWindow() override { return nullptr; }
    ovxModulePanelAccess* getChainHeader() override { return nullptr; }
    void OnRefreshGUI() override {}
    void refreshModuleConfiguration(bool) override {}
    void queueLoadDefaultCabinet(Sn_miscCoreAccess*, const wxString&) override {}
    void postRefreshDropDowns() override {}
    void generateDocumentation(ovxModulePanelAccess*, int) override {}
    void showModuleTweak(ovxModulePanelAccess*, const wxString&) override {}
    void showAbout(wxWindow*, const wxString&, const std::vector<wxString>&) override {}
    void destroyEditor() override {}
};
}  // namespace

TEST_F(Snapshot, CommandsThatCannotWorkAreOffAndNoneLeavesTheMachine)
{
    const wxString folder = wxString::FromUTF8(m_dir.string());
    const wxString guide = folder + "/userguide.pdf";
    // A lookup turns a path into the command that opens it, and an empty string means that no
    // program is registered for it. Both are plain functions, so no desktop setting affects the
    // result.
    const ovxOpenCommandLookup viewer = [](const wxString& path) { return "pdfviewer '" + path + "'"; };
    const ovxOpenCommandLookup noViewer = [](const wxString&) { return wxString(); };
    StubEditor editor;
    const struct
    {
        const char* what;
        bool editor, midiMapDialog, guideFile, hasViewer;
        const char* dataFolder;   // "" : none
        ovxMenuAvailability expected;
    } cases[] = {
        {"nothing landed yet", false, false, false, true, "dir", {false, false, false}},
        {"the editor and its MIDI map dialog", true, true, false, true, "dir", {true, true, false}},
        {"a user guide and a viewer", false, false, true, true, "dir", {false, false, true}},
        {"a user guide but no viewer", false, false, true, false, "dir", {false, false, false}},
        {"no data folder", false, false, true, true, "", {false, false, false}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeEngine engine;
        engine.editor = c.editor ? &editor : nullptr;
        // The factory is shared by the whole process, so each case either sets it or clears it.
        // The one set here would return no dialog; its presence alone enables the command.
        ovxSetMidiMapDialogFactory(c.midiMapDialog ? ovxMidiMapDialogFactory([](wxWindow*) { return nullptr; })
                                                   : ovxMidiMapDialogFactory());
        // The guide of an earlier case must not linger in a case that expects none. Removing a
        // file that is not there does nothing.
        fs::remove(m_dir / "userguide.pdf");
        if (c.guideFile)
            writeFile(m_dir / "userguide.pdf", {'%', 'P', 'D', 'F'});
        // In the case without a data folder the guide is still written to the scratch folder, so
        // the command is off because of the empty folder name and not because the file is missing.
        const wxString dataFolder = *c.dataFolder ? folder : wxString();
        const ovxMenuAvailability got = ovxLiveMenuAvailability(&engine, dataFolder, c.hasViewer ? viewer : noViewer);
        EXPECT_EQ(got.midiMap, c.expected.midiMap);
        EXPECT_EQ(got.about, c.expected.about);
        EXPECT_EQ(got.userGuide, c.expected.userGuide);
        // The command is checked against the same expectation as the menu item, so the item is
        // never enabled with nothing to run.
        const wxString command = ovxUserGuideCommand(dataFolder, c.hasViewer ? viewer : noViewer);
        if (c.expected.userGuide)
        {
            EXPECT_EQ(command, "pdfviewer '" + guide + "'") << "the local guide, never a web address";
        }
        else
        {
            EXPECT_TRUE(command.empty());
        }
    }
    // Clears the shared factory so that tests running later do not see the one from this table.
    ovxSetMidiMapDialogFactory({});
    EXPECT_FALSE(ovxLiveMenuAvailability(nullptr, folder, viewer).about);
}

// ---- the preferences file ----

TEST_F(Snapshot, ADamagedPreferencesFileIsToldOnceAndNothingIsWrittenWithoutAFolder)
{
    const fs::path file = m_dir / "preferences.dat";
    const std::string name = file.string();
    std::vector<unsigned char> good;
    {
        ovxPref written(wxString::FromUTF8(name));
        written.setInt("audio tech", 12);
        ASSERT_TRUE(written.save());
        // With no file name the store has nowhere to save when it goes out of scope, so the bytes
        // read below are those of the explicit save.
        written.setFile(wxString());
    }
    good = readFile(file);
    std::vector<unsigned char> cut = good;
    cut.resize(cut.size() - 10);
    // The sentence about the copy is separate because it appears only when there was something to
    // copy: an empty file is reported as damaged, but without it.
    const std::string kept = "\nA copy of the damaged file is kept as \"" + name + ".old\".";
    const std::string reset = "The preferences file \"" + name +
                              "\" was damaged: the preferences that could not be read were reset to their defaults.";
    const struct
    {
        const char* what;
        bool present;
        std::vector<unsigned char> bytes;
        const char* folder;   // "" : no data folder
        std::string box;      // "" : none
    } cases[] = {
        {"first run", false, {}, "dir", ""},
        {"a good file", true, good, "dir", ""},
        {"cut short", true, cut, "dir", reset + kept},
        {"another format", true, {'x', 'y', 'z'}, "dir", reset + kept},
        {"empty", true, {}, "dir", reset},
        {"no data folder", true, cut, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.present)
            writeFile(file, c.bytes);
        // Declared outside the inner block so that it outlives the store and also records a box
        // shown while the store saves itself.
        ovxRecordingResponder boxes;
        {
            ovxPref pref;
            ovxOpenLivePreferences(pref, *c.folder ? wxString::FromUTF8(m_dir.string()) : wxString());
            // Without a data folder the store gets no file name, and this is what keeps the save
            // at the end of the block from writing anywhere.
            EXPECT_EQ(pref.getFile().empty(), !*c.folder);
            pref.setInt("audio samplerate", 48000);
        }   // the store saves as the host's does at exit
        // Asserted before the text is looked at, since indexing the first box would be invalid if
        // none had been shown.
        ASSERT_EQ(boxes.count(), c.box.empty() ? 0u : 1u);
        if (!c.box.empty())
        {
            EXPECT_EQ(boxes.boxes()[0].text, c.box);
        }
        if (!*c.folder)
        {
            // The file in the scratch folder was the damaged one, so a repair or a save that
            // reached it in spite of the missing folder would change its bytes.
            EXPECT_EQ(readFile(file), c.bytes) << "without a data folder nothing is written";
        }
        fs::remove(m_dir / "preferences.dat.old");
    }
}

TEST(SystemsCheck, FlushToZeroDecidesWhereTheProductsEnd)
{
    // With flush to zero a product that would become denormal is zero at once, so both events fall
    // on the same iteration, 36 for float and 294 for double. With gradual underflow the denormal
    // comes at the same iteration, but zero is not reached, which is recorded as -1.
    const struct
    {
        const char* what;
        bool flushToZero;   // what the program entry sets on the GUI thread
        int floatZero, floatDenormal, doubleZero, doubleDenormal;
    } cases[] = {
        {"flush to zero", true, 36, 36, 294, 294},
        {"gradual underflow", false, -1, 36, -1, 294},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ovxTraceCapture log;
        ovxRecordingResponder boxes;
        const unsigned saved = _mm_getcsr();
        // 0x8000 is the flush-to-zero bit of the SSE control register and 0x0040 the
        // denormals-are-zero bit; they are set or cleared together and the other bits stay as they
        // were. The saved value is put back right after the check, before any expectation, because
        // the register belongs to the thread and would affect every later test.
        _mm_setcsr(c.flushToZero ? saved | 0x8000u | 0x0040u : saved & ~(0x8000u | 0x0040u));
        const ovxSystemsCheckResult result = ovxRunSystemsCheck();
        _mm_setcsr(saved);
        EXPECT_EQ(result.floatZeroIteration, c.floatZero);
        EXPECT_EQ(result.floatDenormalIteration, c.floatDenormal);
        EXPECT_EQ(result.doubleZeroIteration, c.doubleZero);
        EXPECT_EQ(result.doubleDenormalIteration, c.doubleDenormal);
        EXPECT_EQ(log.contains("Reached zero after 36 iterations."), c.flushToZero);
        EXPECT_TRUE(log.contains("Reached 32 bit denormal after 36 iteration."));
        EXPECT_TRUE(log.contains("Reached 64 bit denormal after 294 iteration."));
        EXPECT_TRUE(log.contains("Test of 64 bit finite. Value: 36753.000000 wxFinite: 1"));
        EXPECT_LE(result.errorSum, 100.0f);
        EXPECT_EQ(boxes.count(), 0u) << "no \"Algorithm error!\" on a sound machine";
    }
}

// File > Save snapshots writes the program's credits into a docs/skins folder beside the data
// folder when there is one: the guide's row of the menu names the folder and both files, so that a
// player who reads that the program writes nowhere but in its data folder is told of them.
TEST(SaveSnapshots, TheGuideNamesTheCreditsFilesWrittenBesideTheDataFolder)
{
    // Gives the two credits known texts and skips the measuring of modules, which has no bearing
    // on the files checked here.
    struct Credited : FakeEngine
    {
        void measureModulePerformance() override {}
        wxString getContributorCredits() override { return "contributors"; }
        wxString getLibraryCredits() override { return "libraries"; }
    } engine;
    const std::filesystem::path root = makeScratchDir("ovx-credits-");
    ASSERT_FALSE(root.empty());
    std::filesystem::create_directories(root / "data");
    std::filesystem::create_directories(root / "docs" / "skins");
    ovxLiveAudio audio;
    ovxLiveMidi midi;
    ovxSaveSnapshots(engine, audio, midi, wxString::FromUTF8((root / "data").string()));
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(root / "docs" / "skins"))
        written.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"credits.txt", "library_credits.txt"}));

    std::string row;
    // Finds the row by its second cell, the name of the command, and keeps the third, its
    // description. The width is checked first so that a shorter row is not read past its end.
    for (const std::vector<std::string>& cells : ovxGuideTableRows(ovxGuideSection("## Menus"), "Menu"))
        if (cells.size() == 3 && cells[1] == "Save snapshots")
            row = cells[2];
    ASSERT_FALSE(row.empty()) << "the guide's table of menus has no row for Save snapshots";
    EXPECT_NE(row.find("`docs/skins` stands beside the data folder"), std::string::npos) << row;
    // The names come from the folder and not from literals, so a file that the program really
    // wrote is what the guide has to mention.
    for (const std::string& file : written)
        EXPECT_NE(row.find("`" + file + "`"), std::string::npos) << "the guide does not name " << file << ": " << row;
    std::filesystem::remove_all(root);
}

TEST(SaveSnapshots, CreditsGoBesideTheInstallationFolder)
{
    // The last separator and what follows it are cut, and "/docs/skins" is added. A backslash
    // counts as a separator too, and a path with none, such as "data", is kept whole, so the
    // folder then lies inside it.
    const struct
    {
        const char* installation;
        const char* docs;
    } cases[] = {
        {"/opt/sonderix/data", "/opt/sonderix/docs/skins"},
        {"/opt/sonderix/data/", "/opt/sonderix/data/docs/skins"},   // only the trailing separator is cut
        {"C:\\Sonderix\\data", "C:\\Sonderix/docs/skins"},
        {"data", "data/docs/skins"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ovxSnapshotsDocsFolder(c.installation), c.docs) << c.installation;
}
