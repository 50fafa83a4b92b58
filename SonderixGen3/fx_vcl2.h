#pragma once
// The tube leveling amplifier "fx_vcl2": per channel an attenuator whose shunt arm is a light-
// dependent resistor (LDR) in front of two triode stages; a side chain (a triode and a pentode)
// drives an electroluminescent panel whose light follows how fast its drive changes; the light
// lowers the LDR's resistance, and in the dark the LDR recovers along a measured curve. The side
// chain sees the input through the attenuator of the previous sample: a feedback leveller. One
// channel by default; in stereo the two channels are independent.
//
// The triode stages compute in double precision in both engines.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxTweakPages.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>

// The preset block: 832 bytes, little-endian.
struct FX_VCL2_BLOCK
{
    ovxcTubeRecord audioV1A;            // "Audio chain (V1A)"
    ovxcTubeRecord audioV1B;            // "Audio chain (V1B)"
    ovxcTubeRecord controlV3A;          // "Control (V3A)"
    ovxcTubeRecord controlEL84;         // "Control (EL84)"
    ovxcFilterRecord elPanel;           // "EL panel"
    ovxcFilterRecord ldrSensitivity;    // "LDR sensitivity"
    float fallCoefficient;              // tweak page
    float riseCoefficient;              // tweak page
    float threshold[2];                 // 276, 277: 0..10
    float gain[2];                      // 278, 279: 0..10
    std::int32_t meterShowsLevel[2];    // 253, 254: switch words (else gain reduction)
    std::int32_t mode[2];               // 255, 256: switch words
};
static_assert(sizeof(FX_VCL2_BLOCK) == 832);
static_assert(offsetof(FX_VCL2_BLOCK, controlEL84) == 540);
static_assert(offsetof(FX_VCL2_BLOCK, elPanel) == 720);
static_assert(offsetof(FX_VCL2_BLOCK, ldrSensitivity) == 756);
static_assert(offsetof(FX_VCL2_BLOCK, fallCoefficient) == 792);
static_assert(offsetof(FX_VCL2_BLOCK, threshold) == 800);
static_assert(offsetof(FX_VCL2_BLOCK, gain) == 808);
static_assert(offsetof(FX_VCL2_BLOCK, meterShowsLevel) == 816);
static_assert(offsetof(FX_VCL2_BLOCK, mode) == 824);

template <typename tFLOAT, int tQUALITYMODE>
class fx_vcl2 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_VCL2_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, FX_VCL2_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Triode = ovxcTube35<double, tQUALITYMODE>;
    using Pentode = ovxcTube3<tFLOAT, tQUALITYMODE>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    enum : int
    {
        kNeedle1 = 251,
        kNeedle2 = 252,
        kMeterSwitch1 = 253,
        kMeterSwitch2 = 254,
        kMode1 = 255,
        kMode2 = 256,
        kThreshold1 = 276,
        kThreshold2 = 277,
        kGain1 = 278,
        kGain2 = 279,
    };
    static constexpr int kRows = 24;               // rows of the LDR recovery curve
    static constexpr double kDarkResistance = 1e7;  // ohms: the LDR after a prepare
    // Ohms: the darkest the LDR gets, however long it stays unlit. Twice the resistance after a
    // prepare, which the default fall climbs to in about nine minutes of darkness.
    static constexpr double kDarkestResistance = 2e7;
    // The coefficient pages' range: the rise and fall coefficients are held to it where they act.
    static constexpr float kMinCoefficient = 0.01f;
    static constexpr float kMaxCoefficient = 100.0f;

    explicit fx_vcl2(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(fx_vcl2)

    const char* moduleName() override { return "fx_vcl2"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // Stages, side-chain filters and LDR tables for the engine's rate, both LDRs dark, then the
    // stored controls through the module's own setters.
    // The fork, the four tube stages, the panel and sensitivity filters, the rise and fall
    // coefficients; each page is bound to its stored record and the live object.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    // The LDR of channel c: J (ohms per sample), K (attenuator gain) and M (mode gain) at the
    // resistance R, interpolated between the rows around it. A resistance that is not a number
    // reads the last row.
    void lookup(tFLOAT R, tFLOAT& J, tFLOAT& K, tFLOAT& M) const noexcept;
    // The needle position (0..1) for an output level in dB, and for an attenuator gain.
    static float levelNeedle(float db);
    static float gainNeedle(float gain);
    // Threshold and gain tapers of a control value 0..10.
    static float thresholdTaper(float value);

    // The tables and the state of a channel, for tests and meters.
    tFLOAT resistanceRow(int k) const { return m_resistance[k]; }
    tFLOAT slopeRow(int k) const { return m_slope[k]; }
    tFLOAT attenuatorRow(int k) const { return m_attenuator[k]; }
    tFLOAT modeRow(int k) const { return m_modeGain[k]; }
    tFLOAT ldrResistance(int c) const { return m_ldr[c]; }
    const Filter& meterFilter() const { return m_meter; }
    tFLOAT attenuatorGain(int c) const { return m_attenuatorGain[c]; }
    tFLOAT thresholdGain(int c) const { return m_thresholdGain[c]; }
    tFLOAT audioGain(int c) const { return m_audioGain[c]; }
    bool modeOn(int c) const { return m_modeFlag[c]; }
    float fallCoefficient() const { return m_fall; }
    float riseCoefficient() const { return m_rise; }

protected:
    // Switched on again: the LDRs back in the dark and every stage and filter at rest, as a
    // preparation leaves a new module, not where the note played before the switch-off left them.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void buildTables(tFLOAT rate);
    // Both LDRs dark, the side chain unlit, and its filters after the control stage settled on
    // that stage's resting plate, as after a long silence.
    void startInTheDark();

    // The signal path: triodes V1A, V1B, V3A, the pentode and the seven filters.
    Triode m_v1a;
    Triode m_v1b;
    Triode m_v3a;
    Pentode m_el84;
    Filter m_shelf1;
    Filter m_shelf2;
    Filter m_shelf3;
    Filter m_sideChainHighPass;
    Filter m_meter;
    Filter m_sensitivity;
    Filter m_panel;
    float m_fall = 3.0f;
    float m_rise = 1.0f;
    // Per channel; touched by the audio thread, the gains and flags also by the setters.
    tFLOAT m_thresholdGain[2] = {tFLOAT(0.2f), tFLOAT(0.2f)};
    tFLOAT m_audioGain[2] = {tFLOAT(0.21f), tFLOAT(0.21f)};
    tFLOAT m_previousSensitivity[2] = {0, 0};
    tFLOAT m_ldr[2] = {tFLOAT(kDarkResistance), tFLOAT(kDarkResistance)};
    tFLOAT m_attenuatorGain[2] = {1, 1};
    tFLOAT m_feedGain[2] = {1, 1};
    tFLOAT m_light[2] = {0, 0};
    // The LDR tables, ascending resistance; kRows used.
    tFLOAT m_resistance[32] = {};
    tFLOAT m_slope[32] = {};
    tFLOAT m_attenuator[32] = {};
    tFLOAT m_modeGain[32] = {};
    std::int32_t m_rows = kRows;
    bool m_modeFlag[2] = {false, false};
};

void fx_vcl2_register(ovxModuleCoreList& cores);

extern template class fx_vcl2<float, 0>;
extern template class fx_vcl2<double, 1>;
