#pragma once
// What the two Ostrel amplifiers (amp_ostrelPK12 and amp_ostrelW15) share: their stored block, one
// layout byte for byte, and the body of both models. Each is a rhythm and a drive channel after a
// common input triode: "V1a", then either the Rythm network or the Drive network around "V1b",
// then "V2a", the tone stack with the Master volume and its voicing shelves, a long-tailed-pair
// phase inverter with negative feedback from the output transformer, a push-pull output stage on a
// sagging tube35 supply, and the signal stage's output filters. The models differ in their
// defaults, their knob networks (breakpoint tables measured from the circuit), their fixed filters
// and the supply taps of the power section; each model's source holds those.
//
// Threads: as the module core's. Parameters, presets and prepare run under the engine lock; the
// per-sample work on the audio thread without allocation or lock.

#include "Snd3AmpModels.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply35.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The stored settings of both models: 1808 bytes, little-endian, switches as 2006 (on) or 0.
struct OstrelPresetBlock
{
    std::int32_t channel;                        //    0 on: rhythm channel, off: drive channel
    float drive;                                 //    4 0..10
    float rythm;                                 //    8 0..10
    float master;                                //   12 0..10
    std::int32_t midPullThick;                   //   16
    std::int32_t brite;                          //   20
    ovxcTubeRecord tubeRecords[6];               //   24 V1a, V1b, V2a, LTP +, LTP -, output stage
    float outputAdjust;                          // 1104 dB
    ovxcPowerSupply35Record powerSupplyRecord;   // 1108
    std::uint8_t powerSupplySpare[32];           // 1184 cleared, never read
    ovxcTransformerRecord transformerRecord;     // 1216
    ovxcTonestackRecord tonestackRecord;         // 1292
    float nfb;                                   // 1440 negative feedback amount; its sign turns it over
    ovxcSignalIORecord signalIORecord;           // 1444
    std::uint8_t reserved[120];                  // 1688 neither read nor written
};
static_assert(sizeof(OstrelPresetBlock) == 1808);
static_assert(offsetof(OstrelPresetBlock, tubeRecords) == 24);
static_assert(offsetof(OstrelPresetBlock, outputAdjust) == 1104);
static_assert(offsetof(OstrelPresetBlock, powerSupplyRecord) == 1108);
static_assert(offsetof(OstrelPresetBlock, transformerRecord) == 1216);
static_assert(offsetof(OstrelPresetBlock, tonestackRecord) == 1292);
static_assert(offsetof(OstrelPresetBlock, nfb) == 1440);
static_assert(offsetof(OstrelPresetBlock, signalIORecord) == 1444);
static_assert(offsetof(OstrelPresetBlock, reserved) == 1688);
static_assert(std::is_trivially_copyable_v<OstrelPresetBlock>);

// The impulse response both models name for the cabinet that follows them.
inline constexpr const char* kSnd3OstrelCabinetFile = "Marrick Collection/Kadrel 4x12/sm57 (off axis).ewav";

// Why both models leave the output adjustment (ids 28 and 248) to their own tests in the
// all-modules sweep: the circuit's law e^((dB - 40) / 8.656) puts a hot input at the top of the
// control's range (+32 dB) at about +40 dBFS, beyond the engine's limit of 100 for a broken block;
// the models' tests check the law and that every setting gives finite sound.
inline constexpr const char* kSnd3OstrelOutputSweepReason =
    "the output adjustment follows the circuit's law e^((dB - 40) / 8.656): at the top of its range a hot input "
    "leaves the amp at about +40 dBFS, beyond the engine's limit of 100 for a broken block; the model's tests "
    "check the law and finite sound";

// One tube record's circuit values over its type's defaults; a NaN value keeps the default.
struct snd3OstrelTubeValues
{
    float coupling;          // Hz
    float supplyVoltage;     // V
    float cathodeResistor;   // kOhm
    float cathodeCapacitor;  // uF
    float plateLoad;         // kOhm
    float gridResistor;      // kOhm
    bool noCathodeCapacitor;
};

// What a model writes into the block on a reset besides what both models write alike.
struct snd3OstrelDefaults
{
    float drive, rythm, master;
    bool brite;
    float bass, middle, treble;
    std::int32_t tonestackType;
    std::int32_t outputTubeType;
    snd3OstrelTubeValues tubes[6];
};

// Writes a model's defaults into the block: the header, the six tube records whole, the supply,
// transformer, tone-stack and signal fields that the defaults name; every other byte keeps what it
// holds. Any thread.
void snd3OstrelWriteDefaults(OstrelPresetBlock& block, const snd3OstrelDefaults& d);

// The output factor of an output adjustment in dB: e^((dB - 40) / 8.656), 0 for the silent level;
// sanitised, and held at +72 dB at most, where the factor stays finite.
float snd3OstrelOutputLevel(float storedDb);

// A centred shelf (Q 0.5) at the module's rate, with an output level when one is given.
template <typename tFLOAT, int tQUALITYMODE>
void snd3OstrelShelf(ovxcGenfilter<tFLOAT, tQUALITYMODE>& f, bool high, float rate, float hz, float db)
{
    if (high)
        f.initHighShelfCentred(tFLOAT(rate), tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f));
    else
        f.initLowShelfCentred(tFLOAT(rate), tFLOAT(hz), tFLOAT(db), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void snd3OstrelShelf(ovxcGenfilter<tFLOAT, tQUALITYMODE>& f, bool high, float rate, float hz, float db, float levelDb)
{
    snd3OstrelShelf(f, high, rate, hz, db);
    f.setLevelDb(tFLOAT(levelDb));
}

// The body of both models over their number of filters.
template <typename tFLOAT, int tQUALITYMODE, int tFILTERS>
class snd3OstrelAmp : public snd3NumberedAmp<tFLOAT, tQUALITYMODE, OstrelPresetBlock>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Triode = ovxcTube35<tFLOAT, tQUALITYMODE>;

    static constexpr int kMidPullThick = 19, kBrite = 20, kChannel = 21;
    static constexpr int kMaster = OVX_PARAM_AMP_DRIVE;
    static constexpr int kDrive = OVX_PARAM_AMP_GAIN1, kRythm = OVX_PARAM_AMP_GAIN2;

    // Where a model's knob networks and feedback filter stand among its filters.
    struct FilterPlaces
    {
        int drive1, rythm1, master1, feedback;
    };

    // `name` is the catalogue name, a text that lives as long as the program.
    snd3OstrelAmp(Sn_miscNativeAccess* engine, const char* name, FilterPlaces places);
    ~snd3OstrelAmp() override;

    const char* moduleName() override { return m_name; }
    wxString getDefaultCabinetFile() override { return kSnd3OstrelCabinetFile; }

    // GUI thread: the circuit's parts bound to the block and the live stages. Writes the tube35
    // version into the five triode records so the tube editor models them as such.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock: every stage configured from the block at the module's rate, then the
    // controls re-applied through the module's own setters.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    // Under the engine lock.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The knob networks' filters, numbered from 1 as the circuit names them.
    Filter& driveFilter(int n) { return filters[m_places.drive1 + n - 1]; }
    Filter& rythmFilter(int n) { return filters[m_places.rythm1 + n - 1]; }
    Filter& masterFilter(int n) { return filters[m_places.master1 + n - 1]; }

    // Members in the model's order, public for tests and the tweak pages.
    std::uint32_t m_guardStart = OVX_GUARD_BYTES;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    bool rythmChannel = true;
    Filter filters[tFILTERS];
    snd3AmpInputTube v1a;
    Triode v1b;
    Triode v2a;
    Triode ltpPositive;
    Triode ltpNegative;
    ovxcTube3<tFLOAT, tQUALITYMODE> outputStage;
    ovxcPowerSupply35<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    tFLOAT outputLevel = 0;
    tFLOAT feedbackSignal[2] = {0, 0};
    tFLOAT feedbackGain = 0;
    tFLOAT masterGain = 0;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    std::uint32_t m_guardEnd = OVX_GUARD_BYTES;

protected:
    // The model's own parts: its knob networks, its fixed filters and its feedback filter.
    virtual void driveStep() = 0;
    virtual void updateRythmFilters() = 0;
    virtual void updateMasterFilters() = 0;
    virtual void designFixedFilters() = 0;
    // The phase inverter's grid low pass held below half the rate where the stage leaves it out.
    void holdPhaseInverterGridLowPass();
    Filter& feedbackFilter() { return filters[m_places.feedback]; }

    // A stored knob as its network reads it: sanitised, x = 0.1 x knob.
    static float position(float stored) { return ovxCrackers::fixFloat(stored) * 0.1f; }
    float rate() { return this->getHostSampleRate(); }

    // The power section of one sample from the output stage's output on: the supply loaded, the
    // transformer (at supply level `supply`) writing the feedback tap, the feedback filtered for
    // the next sample, the signal stage's output filters. Audio thread.
    tFLOAT powerTail(tFLOAT y, int c, tFLOAT supply) noexcept
    {
        powerSupply.process(y, c);
        const tFLOAT z = transformer.process(y, c, supply, &feedbackSignal[c]);
        feedbackSignal[c] = snd3AmpHold(feedbackFilter().processFirstOrder(feedbackSignal[c], c));
        return signalIO.processOutput(z, c);
    }

private:
    const char* m_name;
    FilterPlaces m_places;
    float* floatField(int id);
    std::int32_t* switchField(int id);
};

extern template class snd3OstrelAmp<float, 0, 20>;
extern template class snd3OstrelAmp<double, 1, 20>;
extern template class snd3OstrelAmp<float, 0, 24>;
extern template class snd3OstrelAmp<double, 1, 24>;
