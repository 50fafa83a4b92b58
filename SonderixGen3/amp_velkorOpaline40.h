#pragma once
// The Opaline 40 combo: a clean and a lead channel with a boost and a bright switch, a three-band
// tone stack, presence in the feedback loop, lead presence, master volume and a convolution spring
// reverb. An input triode V1, the tone stack, voicing shelves and the Volume pot, V2, then on the
// lead channel the Gain trim pot, V3, the Gain pot, V4 and the lead presence network; the master,
// the reverb send, a long-tailed-pair phase inverter with negative feedback through the presence
// network, a push-pull pair of 6L6GCs on a four-node supply that sags, the output transformer and
// the signal stage's output filters. Mono.

#include "IRSettings.h"
#include "Snd3NamedPreamp.h"
#include "Snd3Tube35Frame.h"
#include "ovxcGenfilter.h"
#include "ovxcPowerSupply35.h"
#include "ovxcSignalIO.h"
#include "ovxcSignalSplit.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTube35.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>

// The stored settings: 2340 bytes, little-endian.
struct Opaline40PresetBlock
{
    ovxcTubeRecord tubeV1;                   //    0 "V1"
    ovxcTubeRecord tubeV2;                   //  180 "V2"
    ovxcTubeRecord tubeV3;                   //  360 "V3 (Lead channel)"
    ovxcTubeRecord tubeV4;                   //  540 "V4 (Lead channel)"
    ovxcTubeRecord tubePiP;                  //  720 "PI (p)"
    ovxcTubeRecord tubePiN;                  //  900 "PI (n)"
    ovxcTubeRecord tubePentodePair;          // 1080 "Pentode pair" (a v3 record)
    ovxcTonestackRecord tonestack;           // 1260 bass 244, middle 245, treble 246, presence 247 (knob4)
    std::int32_t boost;                      // 1408 switch (id 19)
    std::int32_t bright;                     // 1412 switch (id 20)
    std::int32_t clean;                      // 1416 switch (id 4): on = clean channel
    float volume;                            // 1420 0..10 (id 0)
    float gainTrim;                          // 1424 0..10 (id 106)
    float gain;                              // 1428 0..10 (id 107)
    float gainLevel;                         // 1432 0..10 (id 108)
    float masterVolume;                      // 1436 0..10 (id 23)
    float leadPresence;                      // 1440 0..10 (id 266)
    IRSettings springReverb;                 // 1444 mix (+264, byte 1708) = reverb knob / 10 (id 162)
    ovxcSignalIORecord signalIO;             // 1780
    ovxcTransformerRecord transformer;       // 2024
    ovxcPowerSupply35Record powerSupply;     // 2100
    std::uint8_t reserved2176[32];           // 2176 never read
    float feedbackAmount;                    // 2208 the "NFB" page's amount
    std::uint8_t reserved2212[128];          // 2212 never read

    static constexpr const char* kSpringImpulse = "Amps/Opaline 40 spring.ewav";
};
static_assert(sizeof(Opaline40PresetBlock) == 2340);
static_assert(offsetof(Opaline40PresetBlock, tonestack) == 1260);
static_assert(offsetof(Opaline40PresetBlock, boost) == 1408);
static_assert(offsetof(Opaline40PresetBlock, volume) == 1420);
static_assert(offsetof(Opaline40PresetBlock, leadPresence) == 1440);
static_assert(offsetof(Opaline40PresetBlock, springReverb) == 1444);
static_assert(offsetof(Opaline40PresetBlock, signalIO) == 1780);
static_assert(offsetof(Opaline40PresetBlock, transformer) == 2024);
static_assert(offsetof(Opaline40PresetBlock, powerSupply) == 2100);
static_assert(offsetof(Opaline40PresetBlock, feedbackAmount) == 2208);
static_assert(std::is_trivially_copyable_v<Opaline40PresetBlock>);

template <typename tFLOAT, int tQUALITYMODE>
class amp_velkorOpaline40 : public snd3Tube35Amp<tFLOAT, tQUALITYMODE, Opaline40PresetBlock>
{
public:
    using Core = snd3Tube35Amp<tFLOAT, tQUALITYMODE, Opaline40PresetBlock>;
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Tube = ovxcTube35<tFLOAT, tQUALITYMODE>;

    static constexpr int kVolume = 0, kClean = 4, kBoost = 19, kBright = 20, kMaster = 23;
    static constexpr int kGainTrim = 106, kGain = 107, kGainLevel = 108, kReverb = 162;
    static constexpr int kBass = 244, kMiddle = 245, kTreble = 246, kPresence = 247, kLeadPresence = 266;
    static constexpr const char* kDefaultCabinet = "Velkor Collection/Torrent 4x12/md441 (a).ewav";

    explicit amp_velkorOpaline40(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_velkorOpaline40)

    const char* moduleName() override { return "amp_velkorOpaline40"; }
    wxString getDefaultCabinetFile() override { return kDefaultCabinet; }

    // Reads a new spring impulse before the engine lock is taken, then prepares as every module does.
    void prepare() override;
    // GUI thread: V1 to the pentode pair in nine columns, the whole-amplifier pages in the top row.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    // Under the engine lock; allocates the stages' tables the first time; reads no file (see prepare).
    void OnPrepare() override;
    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Under the engine lock: ids 0, 23, 106-108, 162, 244-247, 266 (float), 4, 19, 20 (switch).
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;

    // The knob-driven filter designs, from the block at the module's rate. Under the engine lock.
    void updateBoostFilters();
    void updateChannelFilters();
    void updateVolumeFilters();
    void updateGainTrimFilters();
    void updateGainFilters();
    void updateLeadPresenceFilters();

    // Members in the model's order, public for tests and the tweak pages.
    ovxcTonestack<tFLOAT, tQUALITYMODE> tonestack;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signalIO;
    ovxcTransformer<tFLOAT, tQUALITYMODE> transformer;
    ovxcPowerSupply35<tFLOAT, tQUALITYMODE> powerSupply;
    ovxcSignalSplit<tFLOAT, tQUALITYMODE> presenceSplit;
    ovxcTube35<double, 1> tubeV1;
    Tube tubeV2, tubeV3, tubeV4, tubePiP, tubePiN;
    ovxcTube3<tFLOAT, tQUALITYMODE> tubePentodePair;
    tFLOAT feedbackSignal[2] = {0, 0};
    tFLOAT feedbackGain = 0;
    Filter boostFilter1, boostFilter2, channelFilter1, channelFilter2, channelFilter3, gainTrimShelfFilter,
        gainTrimEqFilter, gainTrimHighPass, gainShelfFilter, gainLowShelfFilter1, gainLowShelfFilter2, leadShelfFilter,
        leadLowEqFilter, leadMidEqFilter, leadPresenceFilter, piLowPassA, piLowPassB, piHighPassB;
    snd3SpringReverb<tFLOAT, tQUALITYMODE> springReverb;
    tFLOAT gainLevelGain = 0;
    tFLOAT masterGain = 0;
    Filter volumeFilter1, volumeFilter2;

protected:
    void writeDefaults() override;

private:
    // The block's field of a knob id or of a switch id; null for any other id.
    float* knobField(int id) noexcept;
    std::int32_t* switchField(int id) noexcept;
};

void amp_velkorOpaline40_register(ovxModuleCoreList& cores);
