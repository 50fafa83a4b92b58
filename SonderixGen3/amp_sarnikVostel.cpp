#include "amp_sarnikVostel.h"

#include "Snd3PowerAmp.h"
#include "ovxStoredRecords.h"
#include "ovxTrace.h"
#include "ovxTweakPages.h"
#include "ovxcGenericNative.h"
#include "ovxcTapers.h"

#include <cmath>
#include <utility>

namespace
{
constexpr const char* kSource = "SonderixGen3/amp_sarnikVostel";

// First-order sections of the filter bank in series (snd3FirstOrders), named at compile time.
template <int... tSECTIONS>
constexpr std::integer_sequence<int, tSECTIONS...> kSections{};

// Parameter ids.
enum : int
{
    kMidcutSelect = 19,
    kPlusMinus = 20,
    kMasterSelect = 21,
    kMaster1 = 23,
    kOutputLevelOld = 28,
    kCh1Volume = 106,
    kCh2Gain = 107,
    kCh3Gain = 108,
    kMidcutLevel = 154,
    kMidcutIntensity = 155,
    kTypeA = 180,
    kTypeC = 182,
    kBass1 = 244,
    kTreble1 = 246,
    kPresence = 247,
    kOutputLevel = 248,
    kMaster2 = 250,
    kDeep = 261,
    kBass2 = 263,
    kTreble2 = 265,
    kBass3 = 267,
    kTreble3 = 269,
    kCh2Volume = 272,
    kCh3Volume = 273,
    kChannel = 274,
};

constexpr std::int32_t kOn = ovxcRecordSwitch::kOn;

// Breakpoint tables: (x, y) pairs, x falling from 1 towards 0.

// Channel 1 volume (log taper, ratio 0.2): F2's low shelf.
constexpr float kCh1VolumeHz[] = {1, 4543.056f, 0.5f, 4721.391f, 0.25f, 5164.931f, 0.01f, 6023.435f, 0.001f, 6023.435f};
constexpr float kCh1VolumeDb[] = {1, -18.03f, 0.5f, -20.265f, 0.25f, -23.078f, 0.01f, -27.176f, 0.001f, -27.343f};
constexpr float kCh1VolumeLevelDb[] = {1, -6.256f, 0.5f, -7.764f, 0.25f, -9.64f, 0.01f, -32.015f, 0.001f, -51.826f};

// Channel 2 gain with the plus/minus switch on: F27's high shelf and level, F28's low shelf.
constexpr float kCh2PlusDb[] = {1, -1.994f, 0.25f, -1.994f, 0.05f, -1.826f, 0.01f, -1.826f, 0.001f, -1.826f};
constexpr float kCh2PlusLevelDb[] = {1,     -10.511f, 0.25f,  -15.661f, 0.05f, -26.339f,
                                     0.01f, -39.436f, 0.001f, -59.21f,  0,     -96.0f};
constexpr float kCh2PlusShelfHz[] = {1, 218.004f, 0.25f, 246.124f, 0.05f, 265.207f, 0.01f, 273.187f, 0.001f, 273.187f};
constexpr float kCh2PlusShelfDb[] = {1, -19.128f, 0.25f, -20.525f, 0.05f, -21.531f, 0.01f, -21.867f, 0.001f, -21.867f};

// Channel 2 gain with the switch off: F27's low shelf and level (3 dB above the table).
constexpr float kCh2MinusHz[] = {1, 4047.097f, 0.25f, 4721.391f, 0.05f, 4782.363f, 0.01f, 4782.363f, 0.001f, 4782.363f};
constexpr float kCh2MinusDb[] = {1, -26.727f, 0.25f, -29.243f, 0.05f, -29.746f, 0.01f, -29.746f, 0.001f, -29.746f};
constexpr float kCh2MinusLevelDb[] = {1,     -8.638f,  0.25f,  -11.996f, 0.05f, -22.761f,
                                      0.01f, -36.072f, 0.001f, -55.901f, 0,     -96.0f};

// Channel 3 gain: F33's low shelf.
constexpr float kCh3GainHz[] = {1, 302.769f, 0.25f, 311.716f, 0.05f, 316.275f, 0.01f, 316.275f};
constexpr float kCh3GainDb[] = {1, -11.099f, 0.25f, -11.49f, 0.05f, -12.161f, 0.01f, -12.161f};
constexpr float kCh3GainLevelDb[] = {1, -12.952f, 0.25f, -19.154f, 0.05f, -30.299f, 0.01f, -43.826f, 0.001f, -63.626f};

// Channel 2 and channel 3 volume (the same network in both channels).
constexpr float kVolumeHz[] = {1, 113.299f, 0.25f, 99.848f, 0.05f, 98.023f, 0.01f, 98.023f, 0.001f, 98.023f};
constexpr float kVolumeDb[] = {1, 3.116f, 0.25f, 3.116f, 0.05f, 3.097f, 0.01f, 3.097f, 0.001f, 3.097f};
constexpr float kVolumeLevelDb[] = {1, -4.648f, 0.25f, -11.257f, 0.05f, -22.925f, 0.01f, -36.39f, 0.001f, -56.0f, 0, -96.0f};
constexpr float kVolumeHighShelfDb[] = {1, 16.398f, 0.25f, 17.012f, 0.05f, 17.012f, 0.01f, 17.012f, 0.001f, 17.012f};

// Mid-cut level: F19 and F20, both high shelves.
constexpr float kMidcutLevelHz[] = {1, 36.886f, 0.75f, 36.886f, 0.5f, 32.842f, 0.25f, 32.842f, 0, 32.842f};
constexpr float kMidcutLevelDb[] = {1, 5.966f, 0.75f, 2.277f, 0.5f, 1.886f, 0.25f, 0.507f, 0, -0.014f};
constexpr float kMidcutLevelLevelDb[] = {1, 3.361f, 0.75f, 3.361f, 0.5f, 1.475f, 0.25f, 0.829f, 0, -0.281f};
constexpr float kMidcutUpperHz[] = {1, 3380.018f, 0.75f, 2858.361f, 0.5f, 2645.175f, 0.25f, 2645.175f, 0, 2645.175f};
constexpr float kMidcutUpperDb[] = {1, 5.445f, 0.75f, 3.097f, 0.5f, 1.756f, 0.25f, 1.308f, 0, 0.749f};

// Mid-cut intensity: F15's shelf gain, F16's peak, F17's low shelf.
constexpr float kIntensityShelfDb[] = {1, 0.634f, 0.95f, 0.801f, 0.85f, 0.801f, 0.75f, 0.801f, 0.5f, 0.522f, 0, -0.093f};
constexpr float kIntensityPeakHz[] = {1,     483.858f, 0.95f, 497.468f, 0.85f, 497.468f,
                                      0.75f, 540.437f, 0.5f,  594.889f, 0,     594.889f};
constexpr float kIntensityPeakDb[] = {1, -12.328f, 0.95f, -8.453f, 0.85f, -5.584f, 0.75f, -4.168f, 0.5f, -2.753f, 0, -1.691f};
constexpr float kIntensityPeakQ[] = {1, 0.393f, 0.95f, 0.261f, 0.85f, 0.198f, 0.75f, 0.17f, 0.5f, 0.13f, 0, 0.125f};
constexpr float kIntensityLowHz[] = {1, 33.834f, 0.95f, 33.834f, 0.85f, 28.068f, 0.75f, 28.068f, 0.5f, 28.068f, 0, 28.068f};
constexpr float kIntensityLowDb[] = {1, 11.033f, 0.95f, 11.033f, 0.85f, 11.704f, 0.75f, 11.704f, 0.5f, 11.592f, 0, 10.53f};

// Master: F32's low shelf and level.
constexpr float kMasterHz[] = {1, 15.437f, 0.25f, 15.437f, 0.05f, 28.068f, 0.01f, 28.068f};
constexpr float kMasterDb[] = {1, 2.59f, 0.25f, 0.634f, 0.05f, -0.205f, 0.01f, -0.205f};
constexpr float kMasterLevelDb[] = {1, -12.408f, 0.25f, -22.004f, 0.05f, -35.18f, 0.01f, -48.944f, 0, -96.0f};

// Deep (reverse log taper): F37's peak in the feedback path.
constexpr float kDeepHz[] = {1, 94.44f, 0.98f, 94.44f, 0.95f, 90.948f, 0.9f, 87.543f, 0.8f, 84.224f, 0, 84.224f};
constexpr float kDeepDb[] = {1, -34.217f, 0.98f, -15.588f, 0.95f, -9.683f, 0.9f, -6.013f, 0.8f, -3.163f, 0, -0.014f};
constexpr float kDeepQ[] = {1, 2.0f, 0.98f, 0.602f, 0.95f, 0.36f, 0.9f, 0.253f, 0.8f, 0.148f, 0, 0.102f};

// Presence (reverse log taper): F38's high shelf in the feedback path, its corner over the
// capacitor in uF, its gain in two parts.
constexpr float kPresenceHz[] = {1, 92.683f, 0.95f, 46.773f, 0.9f, 31.863f, 0.8f, 21.033f, 0, 11.735f};
constexpr float kPresenceDb[] = {1, -14.247f, 0.95f, -8.453f, 0.9f, -6.2f, 0.8f, -4.076f, 0, -1.3f};
constexpr float kPresenceExtraDb[] = {1, 0.721f, 0.95f, 1.326f, 0.9f, 1.326f, 0.8f, 1.326f, 0, 1.326f};

// A knob's position k/10 as the tables take it: the sanitised knob widened, times 0.1, narrowed.
float tenth(float storedKnob)
{
    return static_cast<float>(static_cast<double>(ovxCrackers::fixFloat(storedKnob)) * 0.1);
}

// The mirror image of the log taper, fast at the end of the travel: 0 at 0, 0.9 at mid travel,
// 0.99 at full for the ratio 0.1.
float reverseLogTaper(float position, float ratio)
{
    return 1.0f - logTaper(1.0f - position, ratio);
}

// The presence capacitor as the shelf corner divides by it: a capacitor of zero or below (only a
// damaged block holds one; the page offers 0.01 to 1 uF) is held where the corner already lies
// beyond the shelf's limit of 0.49 times the stage rate.
constexpr float kSmallestCapacitor = 1e-4f;
constexpr float kLargestCapacitor = 1e4f;

// A supply level as the stages take it: 0 (empty) to 1 (full rail), whatever a damaged supply
// record's sag depth makes of it.
template <typename T>
T supplyLevel(T level) noexcept
{
    return level >= T(1) ? T(1) : (level > T(0) ? level : T(0));
}
}  // namespace

using ovxCrackers::fixFloat;

template <typename tFLOAT, int tQUALITYMODE>
amp_sarnikVostel<tFLOAT, tQUALITYMODE>::amp_sarnikVostel(Sn_miscNativeAccess* engine)
    : snd3NumberedAmp<tFLOAT, tQUALITYMODE, SarnikVostelPresetBlock>(engine)
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    SarnikVostelPresetBlock& b = this->m_preset;
    ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&b.signalIO);
    b.signalIO.nominalInputLevel = 1.0f;
    snd3SetFilterRecord(b.signalIO.outputShaping[0], 330.0f, -6.0f, 0.5f, 2);

    b.channel = 1;
    b.ch2Gain = 7.5f;
    b.ch3Gain = 8.5f;
    b.ch1Volume = 7.5f;
    b.ch2Volume = 7.5f;
    b.ch3Volume = 7.0f;
    b.outputLevel = 0.0f;
    b.midcutSwitch = 0;
    b.midcutLevel = 5.0f;
    b.midcutIntensity = 0.7f;
    b.master1 = 2.5f;
    b.master2 = 2.5f;
    b.masterSelect = kOn;
    b.presence = 10.0f;
    b.deep = 10.0f;
    b.plusMinus = kOn;
    b.presenceCapacitor = 1.0f;
    b.feedbackCoefficient = 1.0f;

    // The preamp triodes and the splitter halves: Co, VPP, Rk, Ck (0: bypassed cathode not listed),
    // Rp, Rg, and whether the cathode resistor is unbypassed.
    struct Triode
    {
        float co, vpp, rk, ck, rp, rg;
        bool noCathodeCapacitor;
    };
    constexpr Triode kTriodes[9] = {
        {22.0f, 370.0f, 0.68f, 47.0f, 122.0f, 0.0f, false},   // T1A
        {1.0f, 370.0f, 0.68f, 2.2f, 122.0f, 470.0f, false},   // T3A
        {1.0f, 370.0f, 0.68f, 0.0f, 122.0f, 1.0f, true},      // T4A
        {23.0f, 370.0f, 0.68f, 0.0f, 122.0f, 0.0f, true},     // T5A
        {254.0f, 370.0f, 3.3f, 0.0f, 122.0f, 1.0f, true},     // T2A
        {35.0f, 370.0f, 0.68f, 0.0f, 122.0f, 114.0f, true},   // T2B
        {31.0f, 370.0f, 0.68f, 1.0f, 122.0f, 1.0f, false},    // T1B
        {27.0f, 475.0f, 15.38f, 0.0f, 100.0f, 1.0f, true},    // P
        {28.0f, 475.0f, 15.38f, 0.0f, 120.0f, 1.0f, true},    // N
    };
    for (int k = 0; k < 9; ++k)
    {
        ovxcTubeRecord& r = b.tubes[k];
        const Triode& t = kTriodes[k];
        snd3AmpInputTube::setDefaultRecord(1, r);
        r.couplingFrequency = t.co;
        r.supplyVoltage = t.vpp;
        r.cathodeResistor = t.rk;
        if (!t.noCathodeCapacitor)
            r.cathodeCapacitor = t.ck;
        r.plateLoad = t.rp;
        r.gridResistor = t.rg;
        if (t.noCathodeCapacitor)
            r.noCathodeCapacitor = true;
    }

    constexpr float kTones[3][3] = {{5.0f, 7.0f, 9.0f}, {5.0f, 5.0f, 5.0f}, {7.0f, 5.0f, 7.0f}};
    constexpr std::int32_t kToneTypes[3] = {25, 26, 26};
    for (int i = 0; i < 3; ++i)
    {
        b.tonestacks[i].bass = kTones[i][0];
        b.tonestacks[i].middle = kTones[i][1];
        b.tonestacks[i].treble = kTones[i][2];
        b.tonestacks[i].typeId = kToneTypes[i];
    }

    constexpr std::int32_t kPairTypes[3] = {10, 15, 3};  // 6L6GC, EL34, 6550
    for (int k = 0; k < 3; ++k)
    {
        ovxcTubeRecord& r = b.tubes[kPair1 + k];
        ovxcTube3<tFLOAT, tQUALITYMODE>::setDefaultRecord(kPairTypes[k], r);
        r.supplyVoltage = 480.0f;
        r.cathodeResistor = 0.0f;
        r.cathodeCapacitor = 50.0f;
        r.plateLoad = 4.0f;
        r.gridResistor = 2.2f;
        r.pushPullClass = 1.0f;
        r.circuit = OVX_TUBE_PUSH_PULL;
    }

    ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::setDefaultRecord(4, b.supply, 4);
    b.supply.consumption = 0.16f;

    ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(5, b.transformer);
    b.transformer.primaryHighPass = 15.0f;
    b.transformer.secondaryLowPass = 17000.0f;
    b.transformer.matchingCoefficient = 0.9f;
}

template <typename tFLOAT, int tQUALITYMODE>
tFLOAT amp_sarnikVostel<tFLOAT, tQUALITYMODE>::stageRate()
{
    return tFLOAT(this->getHostSampleRate() * static_cast<float>(oversampler.m_factor));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateCh1VolumeFilters()
{
    const tFLOAT fs = stageRate();
    const float t = logTaper(tenth(this->m_preset.ch1Volume), 0.2f);
    filters[2].initLowShelfCentred(fs, interpolateBreakpoints(kCh1VolumeHz, t), interpolateBreakpoints(kCh1VolumeDb, t),
                                   tFLOAT(0.5f));
    filters[2].setLevelDb(interpolateBreakpoints(kCh1VolumeLevelDb, t));
    filters[3].initLowShelfCentred(fs, tFLOAT(438.859f), tFLOAT(1.569f), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateCh2GainFilters()
{
    const tFLOAT fs = stageRate();
    const float t = logTaper10(tenth(this->m_preset.ch2Gain));
    if (this->m_preset.plusMinus == kOn)
    {
        filters[27].initHighShelfCentred(fs, tFLOAT(13132.311f), interpolateBreakpoints(kCh2PlusDb, t), tFLOAT(0.5f));
        filters[27].setLevelDb(interpolateBreakpoints(kCh2PlusLevelDb, t));
        filters[28].initLowShelfCentred(fs, interpolateBreakpoints(kCh2PlusShelfHz, t),
                                        interpolateBreakpoints(kCh2PlusShelfDb, t), tFLOAT(0.5f));
        filters[29].setDefaults(false);
    }
    else
    {
        filters[27].initLowShelfCentred(fs, interpolateBreakpoints(kCh2MinusHz, t), interpolateBreakpoints(kCh2MinusDb, t),
                                        tFLOAT(0.5f));
        filters[27].setLevelDb(interpolateBreakpoints(kCh2MinusLevelDb, t) + 3.0f);
        filters[28].initHighPass(fs, tFLOAT(19.383f), tFLOAT(0.5f));
        filters[29].initLowShelfCentred(fs, tFLOAT(294.047f), tFLOAT(0.41f), tFLOAT(0.5f));
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateCh3GainFilters()
{
    const tFLOAT fs = stageRate();
    const float t = logTaper10(tenth(this->m_preset.ch3Gain));
    filters[33].initLowShelfCentred(fs, interpolateBreakpoints(kCh3GainHz, t), interpolateBreakpoints(kCh3GainDb, t),
                                    tFLOAT(0.5f));
    filters[33].setLevelDb(interpolateBreakpoints(kCh3GainLevelDb, t));
    filters[34].initHighShelfCentred(fs, tFLOAT(17384.283f), tFLOAT(-2.553f), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateVolumeFilters(float storedKnob, Filter& lowShelf, Filter& highShelf)
{
    const tFLOAT fs = stageRate();
    const float t = logTaper10(tenth(storedKnob));
    lowShelf.initLowShelfCentred(fs, interpolateBreakpoints(kVolumeHz, t), interpolateBreakpoints(kVolumeDb, t),
                                 tFLOAT(0.5f));
    lowShelf.setLevelDb(interpolateBreakpoints(kVolumeLevelDb, t));
    highShelf.initHighShelfCentred(fs, tFLOAT(3651.444f), interpolateBreakpoints(kVolumeHighShelfDb, t), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateCh2VolumeFilters()
{
    updateVolumeFilters(this->m_preset.ch2Volume, filters[24], filters[25]);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateCh3VolumeFilters()
{
    updateVolumeFilters(this->m_preset.ch3Volume, filters[21], filters[22]);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateMidcutLevelFilters()
{
    const tFLOAT fs = stageRate();
    const float t = tenth(this->m_preset.midcutLevel);
    filters[19].initHighShelfCentred(fs, interpolateBreakpoints(kMidcutLevelHz, t), interpolateBreakpoints(kMidcutLevelDb, t),
                                     tFLOAT(0.5f));
    filters[19].setLevelDb(interpolateBreakpoints(kMidcutLevelLevelDb, t));
    filters[20].initHighShelfCentred(fs, interpolateBreakpoints(kMidcutUpperHz, t), interpolateBreakpoints(kMidcutUpperDb, t),
                                     tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateMidcutIntensityFilters()
{
    const tFLOAT fs = stageRate();
    const float t = tenth(this->m_preset.midcutIntensity);
    filters[15].initHighShelfCentred(fs, tFLOAT(1863.721f), interpolateBreakpoints(kIntensityShelfDb, t), tFLOAT(0.5f));
    filters[15].setLevelDb(tFLOAT(-23.5f));
    filters[16].initEqualizer(fs, interpolateBreakpoints(kIntensityPeakHz, t), interpolateBreakpoints(kIntensityPeakDb, t),
                              interpolateBreakpoints(kIntensityPeakQ, t));
    filters[17].initLowShelfCentred(fs, interpolateBreakpoints(kIntensityLowHz, t), interpolateBreakpoints(kIntensityLowDb, t),
                                    tFLOAT(0.5f));
    filters[18].initLowPass(fs, tFLOAT(11559.4f), tFLOAT(0.497f));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateMasterFilter()
{
    const SarnikVostelPresetBlock& b = this->m_preset;
    const tFLOAT fs = stageRate();
    const float t = tenth(b.masterSelect == kOn ? b.master2 : b.master1);
    filters[32].initLowShelfCentred(fs, interpolateBreakpoints(kMasterHz, t), interpolateBreakpoints(kMasterDb, t),
                                    tFLOAT(0.5f));
    filters[32].setLevelDb(interpolateBreakpoints(kMasterLevelDb, t));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::updateFeedbackFilters()
{
    const SarnikVostelPresetBlock& b = this->m_preset;
    const tFLOAT fs = stageRate();
    filters[36].initHighPass(fs, tFLOAT(167.0f), tFLOAT(0.5f));
    const float d = reverseLogTaper(tenth(b.deep), 0.1f);
    filters[37].initEqualizer(fs, interpolateBreakpoints(kDeepHz, d), interpolateBreakpoints(kDeepDb, d),
                              interpolateBreakpoints(kDeepQ, d));
    const float p = reverseLogTaper(tenth(b.presence), 0.1f);
    const float perCapacitor = 1.0f / ovxcKnobValue(b.presenceCapacitor, kSmallestCapacitor, kLargestCapacitor);
    filters[38].initHighShelfCentred(fs, interpolateBreakpoints(kPresenceHz, p) * perCapacitor,
                                     interpolateBreakpoints(kPresenceDb, p) + interpolateBreakpoints(kPresenceExtraDb, p),
                                     tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_sarnikVostel<tFLOAT, tQUALITYMODE>::setParameter(int id, float value, int intValue, bool on)
{
    SarnikVostelPresetBlock& b = this->m_preset;
    // A float knob: stored as given, then its group recomputed from the block.
    const auto knob = [&](float& field, void (amp_sarnikVostel::*update)()) {
        field = value;
        (this->*update)();
        return true;
    };
    const auto tone = [&](int stack, int control) {
        snd3AmpSetToneKnob(b.tonestacks[stack], tonestacks[stack], control, value);
        return true;
    };
    switch (id)
    {
    case kMidcutSelect: b.midcutSwitch = on ? kOn : 0; return true;
    case kPlusMinus:
        b.plusMinus = on ? kOn : 0;
        updateCh2GainFilters();
        return true;
    case kMasterSelect:
        b.masterSelect = on ? kOn : 0;
        updateMasterFilter();
        return true;
    case kMaster1: return knob(b.master1, &amp_sarnikVostel::updateMasterFilter);
    case kMaster2: return knob(b.master2, &amp_sarnikVostel::updateMasterFilter);
    case kOutputLevelOld:
    case kOutputLevel:
    {
        b.outputLevel = value;
        // The stored level passes an offset of -60.6 dB (-38, then -10.6 and -12 in double
        // precision) before the exponential. Held to the engine's level range (silence kept).
        const float v = ovxLimitLevelDb(fixFloat(value));
        const float a = static_cast<float>(static_cast<double>(v - 38.0f) - 10.6 - 12.0);
        outputGain = a == ovxSilenceDb ? tFLOAT(0) : tFLOAT(std::exp(a / 8.656f));
        return true;
    }
    case kCh1Volume: return knob(b.ch1Volume, &amp_sarnikVostel::updateCh1VolumeFilters);
    case kCh2Gain: return knob(b.ch2Gain, &amp_sarnikVostel::updateCh2GainFilters);
    case kCh3Gain: return knob(b.ch3Gain, &amp_sarnikVostel::updateCh3GainFilters);
    case kCh2Volume: return knob(b.ch2Volume, &amp_sarnikVostel::updateCh2VolumeFilters);
    case kCh3Volume: return knob(b.ch3Volume, &amp_sarnikVostel::updateCh3VolumeFilters);
    case kMidcutLevel: return knob(b.midcutLevel, &amp_sarnikVostel::updateMidcutLevelFilters);
    case kMidcutIntensity: return knob(b.midcutIntensity, &amp_sarnikVostel::updateMidcutIntensityFilters);
    case kPresence: return knob(b.presence, &amp_sarnikVostel::updateFeedbackFilters);
    case kDeep: return knob(b.deep, &amp_sarnikVostel::updateFeedbackFilters);
    case kChannel:
        // The three channel buttons send 0, 1 and 2; any other value keeps the channel playing.
        if (intValue < 0 || intValue > 2)
            return true;
        b.channel = intValue;
        channelSelect = intValue;
        return true;
    default: break;
    }
    if (id >= kTypeA && id <= kTypeC)
        return true;  // accepted; these voicing ids change nothing in this model
    if (id >= kBass1 && id <= kTreble1)
        return tone(0, id - kBass1);
    if (id >= kBass2 && id <= kTreble2)
        return tone(1, id - kBass2);
    if (id >= kBass3 && id <= kTreble3)
        return tone(2, id - kBass3);
    return false;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_sarnikVostel<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* on)
{
    const SarnikVostelPresetBlock& b = this->m_preset;
    const auto value = [f](float field) {
        if (f)
            *f = fixFloat(field);
        return true;
    };
    const auto flag = [on](std::int32_t word) {
        if (on)
            *on = word == kOn;
        return true;
    };
    switch (id)
    {
    case kMidcutSelect: return flag(b.midcutSwitch);
    case kPlusMinus: return flag(b.plusMinus);
    case kMasterSelect: return flag(b.masterSelect);
    case kMaster1: return value(b.master1);
    case kMaster2: return value(b.master2);
    case kOutputLevelOld:
    case kOutputLevel: return value(b.outputLevel);
    case kCh1Volume: return value(b.ch1Volume);
    case kCh2Gain: return value(b.ch2Gain);
    case kCh3Gain: return value(b.ch3Gain);
    case kCh2Volume: return value(b.ch2Volume);
    case kCh3Volume: return value(b.ch3Volume);
    case kMidcutLevel: return value(b.midcutLevel);
    case kMidcutIntensity: return value(b.midcutIntensity);
    case kPresence: return value(b.presence);
    case kDeep: return value(b.deep);
    case kChannel:
        if (i)
            *i = b.channel;
        return true;
    default: break;
    }
    // The voicing ids 180 to 182 hold no value here: they answer false rather than a success that
    // would hand the caller's own variable back as the setting.
    for (int stack = 0; stack < 3; ++stack)
    {
        const int first = stack == 0 ? kBass1 : stack == 1 ? kBass2 : kBass3;
        const ovxcTonestackRecord& t = b.tonestacks[stack];
        if (id >= first && id < first + 3)
            return value(id == first ? t.bass : id == first + 1 ? t.middle : t.treble);
    }
    return false;
}

template <typename tFLOAT, int tQUALITYMODE>
bool amp_sarnikVostel<tFLOAT, tQUALITYMODE>::buildTweakPages(tweakModuleDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    SarnikVostelPresetBlock& b = this->m_preset;
    tweakModuleDialog& d = *dialog;
    const auto tube = [&](int record, const char* caption, Sn_ovxcTube* stage, bool step) {
        d.addTube(&b.tubes[record], caption, stage, 0, 0);
        if (step)
            d.advanceColumn();
    };
    const auto picture = [&](const char* file, const char* label, bool step) {
        d.addPicture(file, label, -1, -1);
        if (step)
            d.advanceColumn();
    };
    tube(kT1A, "Input stage (T1A)", &inputStage, true);
    picture("tweak_split_3.png", "Channel fork", true);
    picture("tweak_arrow_right.png", "", false);
    tube(kT1B, "Ch2 (T1B)", &gainStages[5], false);
    tube(kT2A, "Ch3 (T2A)", &gainStages[3], true);
    picture("tweak_arrow_right.png", "", false);
    picture("tweak_arrow_right.png", "", false);
    tube(kT2B, "Ch3 (T2B)", &gainStages[4], true);
    picture("tweak_add_3.png", "Channel merge", true);
    tube(kT3A, "All channels (T3A)", &gainStages[0], true);
    picture("tweak_split_3.png", "Channel fork", true);
    d.addTonestack(&b.tonestacks[0], "Tonestack Ch1", 0, -1, -1);
    d.addTonestack(&b.tonestacks[1], "Tonestack Ch2", 0, -1, -1);
    d.addTonestack(&b.tonestacks[2], "Tonestack Ch3", 0, -1, -1);
    d.advanceColumn();
    picture("tweak_add_3.png", "Channel merge", true);
    tube(kT4A, "All channels (T4A)", &gainStages[1], true);
    tube(kT5A, "All channels (T5A)", &gainStages[2], true);
    tube(kSplitterP, "Phase splitter (P)", &phaseInverter[0], false);
    tube(kSplitterN, "Phase splitter (N)", &phaseInverter[1], false);
    d.addCoefficient(&b.presenceCapacitor, nullptr, "Presence cap (uF)", 0.01f, 1.0f, 5.0f);
    d.advanceColumn();
    picture("tweak_split_3.png", "Channel fork", true);
    tube(kPair1, "Output stage (Pair 1)", &powerTubes[0], false);
    tube(kPair2, "Output stage (Pair 2)", &powerTubes[1], false);
    tube(kPair3, "Output stage (Pair 3)", &powerTubes[2], true);
    d.addPowerSupply35(&b.supply, &powerSupply);
    d.addTransformer(&b.transformer);
    d.addNFB(&b.feedbackCoefficient);
    d.addSignalIO(&b.signalIO, &signalIO);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "amp_sarnikVostel");
    SarnikVostelPresetBlock& b = this->m_preset;
    const float rate = this->getHostSampleRate();
    oversampler.designFilters();
    const float fsInner = rate * static_cast<float>(oversampler.m_factor);
    const tFLOAT fs = tFLOAT(fsInner);
    // The supply charges up from empty at every prepare, so a module prepared again starts as a
    // new one does.
    powerSupply.clearHistory();
    powerSupply.configure(fs, b.supply);
    signalIO.prepare(tFLOAT(rate), &b.signalIO);

    const auto lowShelf = [fs](Filter& f, float hz, float db) { f.initLowShelfCentred(fs, tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f)); };
    const auto highShelf = [fs](Filter& f, float hz, float db) {
        f.initHighShelfCentred(fs, tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f));
    };
    highShelf(filters[30], 277.3f, 0.801f);
    filters[30].setLevelDb(tFLOAT(0.224f));
    highShelf(filters[31], 12801.5f, -8.087f);
    highShelf(filters[4], 1863.7f, -1.099f);
    filters[4].setLevelDb(tFLOAT(1.177f));
    lowShelf(filters[5], 153.9f, -1.784f);
    lowShelf(filters[6], 34.8f, -1.84f);
    lowShelf(filters[7], 121.5f, -2.273f);
    filters[7].setLevelDb(tFLOAT(-22.477f));
    highShelf(filters[8], 2294.2f, 1.64f);
    filters[9].initLowPass(fs, tFLOAT(14358.6f), tFLOAT(0.5f));
    filters[10].initHighPass(fs, tFLOAT(29.9f), tFLOAT(0.5f));
    filters[10].setLevelDb(tFLOAT(0.523f));
    lowShelf(filters[11], 18.6f, 9.915f);
    filters[11].setLevelDb(tFLOAT(-19.403f));
    lowShelf(filters[12], 5367.4f, -1.547f);
    lowShelf(filters[13], 242.5f, 1.137f);
    filters[13].setLevelDb(tFLOAT(-13.32f));
    highShelf(filters[14], 15303.8f, -1.323f);

    inputStage.configure(fsInner, &b.tubes[kT1A]);
    constexpr int kGainRecords[6] = {kT3A, kT4A, kT5A, kT2A, kT2B, kT1B};
    for (int k = 0; k < 6; ++k)
        gainStages[k].configure(fsInner, &b.tubes[kGainRecords[k]]);
    phaseInverter[0].configure(fsInner, &b.tubes[kSplitterP]);
    phaseInverter[1].configure(fsInner, &b.tubes[kSplitterN]);
    phaseInverter[0].setupLongTailedPair(&phaseInverter[1], tFLOAT(18000));
    for (int k = 0; k < 3; ++k)
        powerTubes[k].configure(fsInner, &b.tubes[kPair1 + k]);
    for (int i = 0; i < 3; ++i)
        tonestacks[i].configure(fs, b.tonestacks[i]);
    filters[0].initHighPass(fs, tFLOAT(7.2f), tFLOAT(0.5f));
    filters[0].setLevelDb(tFLOAT(-0.19f));
    transformer.configure(fs, snd3AmpTransformerForUse(b.transformer), false, 1.0f);

    // The loop's gain: the three output pairs together times the two splitter halves, each sum in
    // single precision.
    const float pairs = static_cast<float>(powerTubes[0].getGain() + powerTubes[1].getGain() + powerTubes[2].getGain());
    const float splitter = static_cast<float>(phaseInverter[0].getGain() + phaseInverter[1].getGain());
    const float loop = snd3LoopGain(pairs * splitter);
    feedbackGain = tFLOAT(static_cast<double>(1.0f / loop) * static_cast<double>(0.9f) * 3.586275 *
                          static_cast<double>(snd3FeedbackAmount(b.feedbackCoefficient)));
    feedback[0] = feedback[1] = 0;

    // Every stored parameter through the module's own setters: the knob-dependent filters, the
    // channel and the output gain are built at the rate now in force. A stored channel outside the
    // three buttons' values is held to the nearest channel.
    const auto send = [this](int id, float stored) { this->setFloat(id, fixFloat(stored)); };
    send(kOutputLevel, b.outputLevel);
    this->setInt(kChannel, b.channel < 0 ? 0 : (b.channel > 2 ? 2 : b.channel));
    send(kCh1Volume, b.ch1Volume);
    send(kCh2Gain, b.ch2Gain);
    send(kCh3Gain, b.ch3Gain);
    send(kCh2Volume, b.ch2Volume);
    send(kCh3Volume, b.ch3Volume);
    send(kBass1, b.tonestacks[0].bass);
    send(kBass1 + 1, b.tonestacks[0].middle);
    send(kBass1 + 2, b.tonestacks[0].treble);
    send(kBass2, b.tonestacks[1].bass);
    send(kBass2 + 1, b.tonestacks[1].middle);
    send(kBass2 + 2, b.tonestacks[1].treble);
    send(kMidcutLevel, b.midcutLevel);
    send(kMidcutIntensity, b.midcutIntensity);
    this->setBool(kMidcutSelect, b.midcutSwitch == kOn);
    this->setBool(kPlusMinus, b.plusMinus == kOn);
    send(kMaster1, b.master1);
    send(kMaster2, b.master2);
    this->setBool(kMasterSelect, b.masterSelect == kOn);
    send(kDeep, b.deep);
    send(kPresence, b.presence);
    send(kBass3, b.tonestacks[2].bass);
    send(kBass3 + 1, b.tonestacks[2].middle);
    send(kBass3 + 2, b.tonestacks[2].treble);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    ovxcClearNonFiniteStages(signalIO.m_inputFilters, signalIO.m_outputFilters, powerSupply, oversampler,
                             phaseInverter[0], phaseInverter[1], powerTubes[0], powerTubes[1], powerTubes[2],
                             tonestacks[0], tonestacks[1], tonestacks[2], transformer, feedback, inputStage,
                             gainStages[0], gainStages[1], gainStages[2], gainStages[3], gainStages[4], gainStages[5],
                             filters);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::preampRun(tFLOAT* x, int n, int c, int channel, bool midcut) noexcept
{
    // Each step runs over the whole run before the next (the triodes in series side by side, a
    // few samples apart): no step of this part reads a later one, so every memory sees its samples
    // in the order a sample at a time gives it, and the processor overlaps a step's successive
    // samples, which a sample's long chain through all steps kept apart.
    Filter* F = filters;
    const auto each = [x, n](auto&& step) {
        for (int i = 0; i < n; ++i)
            x[i] = step(x[i]);
    };
    const auto scaled = [](tFLOAT v, double factor) { return tFLOAT(static_cast<double>(v) * factor); };

    // The channel's own triodes, then T3A, T4A and T5A, in series (snd3AmpTriodeChain): side by
    // side a few samples apart, the input stage with the filters before the first ahead of them,
    // the filters between them a sample at a time.
    Triode* chain[5];
    int count = 0;
    if (channel == 1)
        chain[count++] = &gainStages[5];
    else if (channel != 0)
    {
        chain[count++] = &gainStages[3];
        chain[count++] = &gainStages[4];
    }
    const int common = count;
    chain[count++] = &gainStages[0];
    chain[count++] = &gainStages[1];
    chain[count++] = &gainStages[2];
    const auto fo = [F]<int... tK>(tFLOAT v, int c, std::integer_sequence<int, tK...>) {
        return snd3FirstOrders(v, c, F[tK]...);
    };
    const auto before = [this, F, channel, &fo](tFLOAT v, int c) {
        v = snd3AmpHold(snd3AmpInputStage(inputStage, F[0].processFirstOrder(v, c), c));
        if (channel == 0)
            return fo(v, c, kSections<2, 3>);
        if (channel == 1)
            return fo(v, c, kSections<27, 28, 29>);
        return fo(v, c, kSections<33, 34>);
    };
    const auto between = [&, F, channel, midcut, common](int k, tFLOAT v, int c) {
        if (k == common)
        {
            v = fo(v, c, kSections<4, 5, 6>);
            if (channel == 0)
                return fo(tonestacks[0].process(v, c), c, kSections<7, 8, 9>);
            if (channel == 1)
                return fo(scaled(tonestacks[1].process(v, c), 0.0098422), c, kSections<24, 25>);
            return fo(scaled(tonestacks[2].process(v, c), 0.0098422), c, kSections<21, 22>);
        }
        if (k == common + 1)
        {
            v = F[10].processFirstOrder(v, c);
            if (!midcut)
                return fo(v, c, kSections<11, 12>);
            v = F[16].processBiquad(F[15].processFirstOrder(v, c), c);
            v = F[18].processBiquad(F[17].processFirstOrder(v, c), c);
            return F[20].processFirstOrder(F[19].processFirstOrder(v, c), c);
        }
        // Before T3A: channel 2's shelves after T1B; channel 3's after T2A, nothing after T2B.
        if (channel == 1)
            return fo(v, c, kSections<30, 31>);
        return k == 0 ? fo(v, c, kSections<13, 14>) : v;
    };
    snd3AmpTriodeChain(chain, count, x, n, c, before, between);
    each([F, c](tFLOAT v) { return F[32].processFirstOrder(v, c); });
}

template <typename tFLOAT, int tQUALITYMODE>
template <typename tPAIRS>
tFLOAT amp_sarnikVostel<tFLOAT, tQUALITYMODE>::powerSample(tFLOAT x, int c, Splitter& splitter,
                                                          tPAIRS&& pairs) noexcept
{
    // The supply left by the previous inner sample: node 0 feeds the output pairs and the
    // transformer, node 1 the splitter.
    const tFLOAT level0 = supplyLevel(powerSupply.nodeLevel(0, c));
    const tFLOAT level1 = supplyLevel(powerSupply.nodeLevel(1, c));
    Filter* F = filters;
    const auto scaled = [](tFLOAT v, double factor) { return tFLOAT(static_cast<double>(v) * factor); };

    tFLOAT plus;
    tFLOAT minus;
    splitter.process(x, feedback[c], &plus, &minus, level1, c);
    plus = snd3AmpHold(scaled(plus, 3.36)) * tFLOAT(0.125);
    minus = snd3AmpHold(scaled(minus, 2.9904)) * tFLOAT(0.125);
    tFLOAT p[3];
    pairs(plus, minus, level0, p);
    const tFLOAT sum = snd3AmpHold((p[0] + p[1]) + p[2]);
    powerSupply.process(tFLOAT(0.125) * sum, c);
    // A transformer without its core (matching integer 0) writes no tap: the loop then runs the
    // value left from before through the network again.
    const tFLOAT y = transformer.process(sum, c, level0, &feedback[c]);
    tFLOAT f = feedback[c] * feedbackGain;
    f = F[36].processFirstOrder(f, c);
    f = F[37].processBiquad(f, c);
    feedback[c] = snd3AmpHold(F[38].processFirstOrder(f, c));
    return ovxFlushTiny(snd3AmpHold(y));
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::powerRun(tFLOAT* x, int n, int c) noexcept
{
    Splitter splitter(phaseInverter[0]);
    if (PairLanes::runs(powerTubes))
    {
        // The three pairs take the same inputs: one a lane, their histories in the lanes over the run.
        PairLanes lanes;
        lanes.take(powerTubes, c);
        const auto pairs = [&lanes](tFLOAT a, tFLOAT b, tFLOAT s, tFLOAT (&out)[3]) { lanes.step(a, b, s, out); };
        for (int i = 0; i < n; ++i)
            x[i] = powerSample(x[i], c, splitter, pairs);
        lanes.put();
        return;
    }
    const auto pairs = [this, c](tFLOAT a, tFLOAT b, tFLOAT s, tFLOAT (&out)[3]) {
        for (int k = 0; k < 3; ++k)
            out[k] = powerTubes[k].processPushPull(a, b, s, c);
    };
    for (int i = 0; i < n; ++i)
        x[i] = powerSample(x[i], c, splitter, pairs);
}

template <typename tFLOAT, int tQUALITYMODE>
void amp_sarnikVostel<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    // Parameter changes come between blocks, under the engine lock: read once per block.
    const int channel = channelSelect;
    const bool midcut = this->m_preset.midcutSwitch == kOn;
    const tFLOAT gain = tFLOAT(4.0 * static_cast<double>(outputGain));
    const int factor = oversampler.m_factor == 1 ? 1 : 2;
    // A run of frames at a time: the oversampler's input side, the preamp over all of the run's
    // inner samples, then the power section, whose feedback and supply close a loop, one inner
    // sample at a time, then the output side. The oversampler's and each stage's memories see
    // the same samples in the same order as with one frame through the whole chain at a time.
    snd3ForEachRun(buffers, frames, channelCount, m_run, kRunFrames, [&](tFLOAT* x, int n, int c) {
        tFLOAT* inner = m_innerRun;
        for (int i = 0; i < n; ++i)
        {
            inner[factor * i] = oversampler.push(signalIO.processInput(x[i], c), c);
            if (factor == 2)
                inner[2 * i + 1] = oversampler.secondSample(c);
        }
        preampRun(inner, factor * n, c, channel, midcut);
        powerRun(inner, factor * n, c);
        for (int i = 0; i < n; ++i)
        {
            oversampler.m_count[c] = 0;
            for (int k = 0; k < factor; ++k)
                oversampler.store(inner[factor * i + k], c);
            tFLOAT out = 0;
            oversampler.pull(&out, c);
            x[i] = signalIO.processOutput(out, c) * gain;
        }
    });
}

OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[0]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[1]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[2]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[3]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[4]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[5]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[6]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[7]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[8]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[9]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[10]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tube, offsetof(SarnikVostelPresetBlock, tubes[11]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tonestack, offsetof(SarnikVostelPresetBlock, tonestacks[0]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tonestack, offsetof(SarnikVostelPresetBlock, tonestacks[1]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::tonestack, offsetof(SarnikVostelPresetBlock, tonestacks[2]));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::transformer, offsetof(SarnikVostelPresetBlock, transformer));
OVX_STORED_RECORD("amp_sarnikVostel", ovxStoredRecordKind::signal, offsetof(SarnikVostelPresetBlock, signalIO));

void amp_sarnikVostel_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("amp_sarnikVostel", amp_sarnikVostel, OVX_CATEGORY_AMPS);
}

template class amp_sarnikVostel<float, 0>;
template class amp_sarnikVostel<double, 1>;
