#pragma once
// The preset blocks of the four classic amplifier families, each shared by the family's preamp,
// power-amp and amp-model modules: one layout per family, stored byte for byte as the modules'
// preset data (and so inside programs, banks and host chunks). Each module of a family uses the
// part of the block that belongs to its section and carries the rest unchanged; each writes its own
// defaults, given here beside the layout so that the family's modules agree on them.
//
// Every block is little-endian with 32-bit fields and no padding; a switch is the word 2006 (on) or
// 0 (off). A block starts all zero (its constructor) and the owning module then writes its defaults
// over it; a default writer names only its fields, every other byte keeps what it holds. Floats are
// stored as received and sanitised where they are read (ovxCrackers::fixFloat).

#include "IRSettings.h"
#include "ovxCrackers.h"
#include "ovxcDiodeGate.h"
#include "ovxcGenfilter.h"
#include "ovxcHarmonicConverger.h"
#include "ovxcPowerSupply.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Tone-stack type ids of the families (the tone-stack list's names in the comments).
enum snd3FamilyTonestack : std::int32_t
{
    SND3_TONESTACK_TORRENT = 11,        // "Velkor Torrent"
    SND3_TONESTACK_HERON25 = 12,        // "Velkor Heron 25"
    SND3_TONESTACK_TORRENTPLUS_LEAD = 13,    // "Velkor Torrent+ (Lead)"
    SND3_TONESTACK_TORRENTPLUS_RHYTHM = 14,  // "Velkor Torrent+ (Rythm)"
    SND3_TONESTACK_KRQ_ULTRA = 15,      // "Velkor KRQ (Ultra)"
    SND3_TONESTACK_KRQ_CRUNCH = 16,     // "Velkor KRQ (Crunch)"
    SND3_TONESTACK_KRQ_CLEAN = 17,      // "Velkor KRQ (Clean)"
    SND3_TONESTACK_GLOWCREST_CLEAN = 18,  // "Velkor Glowcrest (Clean)"
    SND3_TONESTACK_GLOWCREST_LEAD = 19,   // "Velkor Glowcrest (Lead)"
    SND3_TONESTACK_IRONVANE_DRIVE = 20,   // "Velkor Iron Vane (Crunch & Lead)"
    SND3_TONESTACK_IRONVANE_CLEAN = 22,   // "Velkor Iron Vane (Clean)"
};

// ---- Torrent: pre_velkorTorrent, power_velkorTorrent, amp_velkorTorrent ------------------------

// 2704 bytes.
struct velkorTorrentPreset
{
    std::int32_t inputSwitch;              //    0 switch: low-sensitivity input (id 4 "Clean")
    ovxcTubeRecord tubeInputStage;         //    4 "Input stage"
    ovxcTubeRecord tubeSmallcap;           //  184 second stage of the lead channel
    ovxcTubeRecord tubeLargecap;           //  364 second stage of the rhythm channel
    float leadGain;                        //  544 0..10 (id 106)
    float rhythmGain;                      //  548 0..10 (id 107)
    ovxcTubeRecord tubeTriode1;            //  552
    ovxcTubeRecord tubeTriode2;            //  732
    ovxcTubeRecord tubeTriode3;            //  912
    ovxcTubeRecord tubeTriode4;            // 1092
    ovxcTubeRecord tubeTriode5;            // 1272 the stage after the tone stack
    ovxcTubeRecord tubeLtpPositive;        // 1452 phase inverter, positive input
    ovxcTubeRecord tubeLtpNegative;        // 1632 phase inverter, negative input
    ovxcTubeRecord tubeOutput;             // 1812 push-pull output stage
    ovxcTonestackRecord tonestack;         // 1992 +24: the selected channel's post knob (a copy)
    float leadPost;                        // 2140 0..10 (id 23)
    float rhythmPost;                      // 2144 0..10 (id 250)
    float presence;                        // 2148 0..10 (id 247 of the power amp)
    float resonance;                       // 2152 0..10 (id 261 of the power amp)
    ovxcPowerSupplyRecord powerSupply;     // 2156
    float nfbCoefficient;                  // 2236 signed: negative inverts the feedback
    float outputLevelDb;                   // 2240 dB (ids 28 and 248)
    ovxcTransformerRecord transformer;     // 2244
    std::int32_t rhythmSelected;           // 2320 switch: rhythm channel (id 180); off = lead
    std::int32_t bright;                   // 2324 switch (id 181)
    std::int32_t crunch;                   // 2328 switch (id 182)
    ovxcSignalIORecord signalIO;           // 2332
    std::uint8_t reserved[128];            // 2576 written only by the zero fill and stored blocks

    static constexpr int kSize = 2704;

    // All 2704 bytes zero. Any thread.
    velkorTorrentPreset() noexcept;

    // The defaults of each module of the family over the block. Any thread, no allocation.
    void writePreampDefaults() noexcept;
    void writePowerAmpDefaults() noexcept;
    void writeAmpDefaults() noexcept;

    // The eleven tube records in block order (they are not contiguous: the two gain knobs lie
    // between the third and the fourth); null for an index outside 0..10.
    static constexpr int kTubeCount = 11;
    ovxcTubeRecord* tube(int index) noexcept;
};

// ---- Torrentplus: amp_velkorTorrentplus ------------------------------------------------------------

// 3028 bytes. Each channel keeps its own gain, post gain, presence, resonance and tone stack; the
// panel's one set of knobs addresses the selected channel's.
struct velkorTorrentplusPreset
{
    ovxcTubeRecord inputStageV1A;          //    0 "Input stage (V1A)", both channels
    ovxcTubeRecord triodeV1B;              //  180 lead
    float leadPreGain;                     //  360 0..10 (id 106 on the lead channel)
    float rhythmPreGain;                   //  364 0..10 (id 106 on the rhythm channel)
    ovxcTubeRecord triodeV2A;              //  368 lead
    ovxcTubeRecord triodeV2B;              //  548 lead
    ovxcTubeRecord triodeV5B;              //  728 lead
    ovxcTubeRecord triodeV5A;              //  908 lead
    ovxcTubeRecord triode;                 // 1088 rhythm, "Triode"
    ovxcTubeRecord triodeV6B;              // 1268 rhythm
    ovxcTubeRecord triodeV3A;              // 1448 driver, both channels
    ovxcTubeRecord ltpPositiveInput;       // 1628
    ovxcTubeRecord ltpNegativeInput;       // 1808
    ovxcTubeRecord outputStage;            // 1988 push-pull output stage
    ovxcTonestackRecord tonestackLead;     // 2168
    ovxcTonestackRecord tonestackRythm;    // 2316
    float leadPostGain;                    // 2464 0..10 (id 23 on the lead channel)
    float rhythmPostGain;                  // 2468 0..10 (id 23 on the rhythm channel)
    float rhythmPresence;                  // 2472 0..10 (id 247 on the rhythm channel)
    float rhythmResonance;                 // 2476 0..10 (id 261 on the rhythm channel)
    ovxcPowerSupplyRecord powerSupply;     // 2480
    float nfbCoefficient;                  // 2560 signed: negative inverts the feedback
    float outputLevelDb;                   // 2564 dB (ids 28 and 248), both channels
    ovxcTransformerRecord outputTransformer;  // 2568
    std::int32_t rhythmChannel;            // 2644 switch: rhythm channel (id 180); off = lead
    std::int32_t bright;                   // 2648 switch (id 181); the defaults leave it
    std::int32_t crunch;                   // 2652 switch (id 182); the defaults leave it
    ovxcSignalIORecord signalIO;           // 2656
    float leadPresence;                    // 2900 0..10 (id 247 on the lead channel)
    float leadResonance;                   // 2904 0..10 (id 261 on the lead channel)
    std::uint8_t reserved[120];            // 2908 written only by the zero fill and stored blocks

    static constexpr int kSize = 3028;

    velkorTorrentplusPreset() noexcept;

    void writeAmpDefaults() noexcept;

    // The twelve tube records, contiguous from inputStageV1A in block order but for the two gain
    // knobs after the second; null for an index outside 0..11.
    static constexpr int kTubeCount = 12;
    ovxcTubeRecord* tube(int index) noexcept;
};

// ---- Glowcrest: pre_velkorGlowcrest, power_velkorGlowcrest, amp_velkorGlowcrest --------------

// 2696 bytes.
struct GlowcrestPresetBlock
{
    ovxcTubeRecord tubeV1A;                //    0 first preamp triode
    ovxcTubeRecord tubeV1BNoCap;           //  180 second triode without its cathode capacitor
    ovxcTubeRecord tubeV1BCap;             //  360 the same triode with it (lead gain boost)
    ovxcTubeRecord tubeV2A;                //  540
    ovxcTubeRecord tubeV2B;                //  720
    ovxcTubeRecord tubeV3A;                //  900 first triode of the power-amp section
    ovxcTubeRecord tubeV3B;                // 1080 second triode of the power-amp section
    ovxcTubeRecord outputTube;             // 1260 push-pull output pentodes
    std::int32_t channel;                  // 1440 switch: on = clean channel, off = lead (id 4)
    ovxcTonestackRecord cleanTonestack;    // 1444
    std::int32_t bright;                   // 1592 switch (id 19)
    float cleanGain;                       // 1596 0..10 (id 106 while clean)
    ovxcTonestackRecord leadTonestack;     // 1600
    float leadFirstGain;                   // 1748 0..10 (id 106 while lead)
    float leadSecondGain;                  // 1752 0..10 (id 107)
    std::int32_t gainBoost;                // 1756 switch (id 21)
    std::int32_t volumeBoost;              // 1760 switch (id 20)
    float presence;                        // 1764 0..10 (id 247 of the power amp and amp)
    float resonance;                       // 1768 0..10 (id 261 of the power amp and amp)
    ovxcPowerSupplyRecord supply;          // 1772
    float feedbackCoefficient;             // 1852 signed: negative inverts the feedback
    float texture;                         // 1856 class A to B texture coefficient (amp model)
    float outputAdjust;                    // 1860 dB (ids 28 and 248)
    ovxcTransformerRecord transformer;     // 1864
    ovxcDiodeGateRecord noiseGate;         // 1940 its last 16 bytes are written by nothing
    ovxcSignalIORecord signalIO;           // 1988
    IRSettings springReverb;               // 2232 mix +264 = reverb knob / 10 (id 162)
    std::uint8_t reserved[128];            // 2568 written only by the zero fill and stored blocks

    static constexpr int kSize = 2696;
    static constexpr const char* kSpringImpulse = "Amps/Glowcrest.ewav";

    GlowcrestPresetBlock() noexcept;

    // The power amp fills only its own tube records (V3A, V3B and the output stage); the preamp and
    // the amp model fill all eight.
    void writePreampDefaults() noexcept;
    void writePowerAmpDefaults() noexcept;
    void writeAmpDefaults() noexcept;

    // The eight tube records, contiguous from tubeV1A in block order.
    static constexpr int kTubeCount = 8;
    ovxcTubeRecord* tubes() noexcept { return &tubeV1A; }
};

// ---- Heron25: pre_velkorHeron25, power_velkorHeron25, amp_velkorHeron25 ------------------------

// 2300 bytes.
struct Heron25PresetBlock
{
    std::int32_t normalChannel;            //    0 switch: on = normal channel, off = gain channel (id 4)
    float normalGain;                      //    4 0..10 normal-channel volume (id 106)
    float preGain;                         //    8 0..10 gain-channel pre gain (id 107)
    float postGain;                        //   12 0..10 gain-channel post gain (id 250)
    ovxcTubeRecord tubeV1A;                //   16 "Input stage V1A"
    ovxcTubeRecord tubeV1B;                //  196 "Stage V1B"
    std::int32_t boost;                    //  376 switch: the tone stack's alternative values (id 180)
    ovxcTubeRecord tubeV2A;                //  380
    ovxcTubeRecord tubeV2B;                //  560
    ovxcTubeRecord tubeV3A;                //  740
    ovxcTubeRecord tubeV3B;                //  920 driver stage of the power section
    ovxcTubeRecord outputTube;             // 1100 push-pull output stage
    ovxcTonestackRecord tonestack;         // 1280 ids 244, 245, 246
    ovxcPowerSupplyRecord supply;          // 1428
    float feedbackAmount;                  // 1508 negative-feedback amount of the power section
    float outputAdjust;                    // 1512 dB (id 248)
    ovxcTransformerRecord transformer;     // 1516
    IRSettings springReverb;               // 1592 mix +264 = reverb knob / 10 (id 162)
    ovxcSignalIORecord signalIO;           // 1928
    std::uint8_t reserved[128];            // 2172 read by no module

    static constexpr int kSize = 2300;
    static constexpr const char* kSpringImpulse = "Amps/Heron 25 spring.ewav";

    Heron25PresetBlock() noexcept;

    // The three differ only in the input gain (the power amp's 10) and in the amp model's tube
    // family for V1A.
    void writePreampDefaults() noexcept;
    void writePowerAmpDefaults() noexcept;
    void writeAmpDefaults() noexcept;

    static constexpr int kTubeCount = 7;
    // The seven tube records in block order (they are not contiguous).
    ovxcTubeRecord* tube(int index) noexcept;
};

// ---- KRQ: pre_velkorKRQ, amp_velkorKRQ ----------------------------------------------------------

// 2720 bytes.
struct velkorKRQPreset
{
    std::int32_t inputSwitch;              //    0 switch, written with the defaults, read by no stage
    ovxcTubeRecord tubeV1A;                //    4
    ovxcTubeRecord tubeV1B;                //  184
    ovxcTubeRecord tubeV2A;                //  364
    ovxcTubeRecord tubeV2B;                //  544
    ovxcTubeRecord tubeV3A;                //  724
    ovxcTubeRecord tubeV3B;                //  904
    ovxcTubeRecord tubeLtpPositive;        // 1084
    ovxcTubeRecord tubeLtpNegative;        // 1264
    ovxcTubeRecord tubeOutput;             // 1444
    ovxcTonestackRecord tonestackClean;    // 1624
    ovxcTonestackRecord tonestackCrunch;   // 1772
    ovxcTonestackRecord tonestackUltra;    // 1920
    float cleanGain;                       // 2068 0..10
    float crunchGain;                      // 2072 0..10
    float ultraGain;                       // 2076 0..10
    float crunchVolume;                    // 2080 0..10
    float ultraVolume;                     // 2084 0..10
    float master;                          // 2088 0..10 (id 23)
    float presence;                        // 2092 0..10 (id 247)
    float resonance;                       // 2096 0..10 (id 261)
    ovxcPowerSupplyRecord powerSupply;     // 2100
    float nfbCoefficient;                  // 2180 signed: negative inverts the feedback
    float outputLevelDb;                   // 2184 dB (ids 28 and 248)
    ovxcTransformerRecord transformer;     // 2188
    std::int32_t ultraSelected;            // 2264 switch (id 180)
    std::int32_t crunchSelected;           // 2268 switch (id 181)
    std::int32_t cleanSelected;            // 2272 switch (id 182)
    std::int32_t ultraFat;                 // 2276 switch (id 183 while Ultra is selected)
    std::int32_t crunchFat;                // 2280 switch (id 183 while Crunch is selected)
    ovxcHarmonicConvergerRecord harmonicConverger;  // 2284 kept; no stage of the chain reads it
    ovxcDiodeGateRecord noiseGate;         // 2300 gate level +8 (id 205)
    ovxcSignalIORecord signalIO;           // 2348
    std::uint8_t reserved[128];            // 2592 written only by the zero fill and stored blocks

    static constexpr int kSize = 2720;

    velkorKRQPreset() noexcept;

    void writePreampDefaults() noexcept;
    void writeAmpDefaults() noexcept;

    // The nine tube records, contiguous from tubeV1A in block order.
    static constexpr int kTubeCount = 9;
    ovxcTubeRecord* tubes() noexcept { return &tubeV1A; }
};

// ---- Ironvane: amp_velkorIronvane -------------------------------------------------------------------

// 2696 bytes. The family has no preamp or power amp of its own; its records lie where the KRQ
// block's do up to the channel words.
struct IronvanePresetBlock
{
    std::int32_t presetMark;               //    0 switch, written with the defaults, read by no stage
    ovxcTubeRecord triodeV1A;              //    4 second triode, shared by the channels
    ovxcTubeRecord triodeV1B;              //  184 input triode (v3.5)
    ovxcTubeRecord triodeV2A;              //  364
    ovxcTubeRecord triodeV2B;              //  544
    ovxcTubeRecord triodeV3A;              //  724 after the channel merge
    ovxcTubeRecord triodeV3B;              //  904 before the Crunch/Lead tone stacks
    ovxcTubeRecord ltpPositiveInput;       // 1084
    ovxcTubeRecord ltpNegativeInput;       // 1264
    ovxcTubeRecord outputStage;            // 1444 push-pull EL34 pair
    ovxcTonestackRecord tonestackClean;    // 1624
    ovxcTonestackRecord tonestackCrunch;   // 1772
    ovxcTonestackRecord tonestackLead;     // 1920
    float cleanGain;                       // 2068 0..10 (id 106 while Clean)
    float crunchGain;                      // 2072 0..10 (id 106 while Crunch)
    float leadGain;                        // 2076 0..10 (id 106 while Lead)
    float leadVolume;                      // 2080 0..10 (id 107 while Lead)
    float crunchVolume;                    // 2084 0..10 (id 107 while Crunch)
    float masterVolume;                    // 2088 0..10 (id 23)
    float spareFloatA;                     // 2092 written with the defaults, read by nothing
    float spareFloatB;                     // 2096 written with the defaults, read by nothing
    ovxcPowerSupplyRecord powerSupply;     // 2100
    float nfbCoefficient;                  // 2180 signed: negative inverts the feedback
    float outputLevelDb;                   // 2184 dB (ids 28 and 248)
    ovxcTransformerRecord outputTransformer;  // 2188
    std::int32_t leadChannel;              // 2264 switch (id 180)
    std::int32_t crunchChannel;            // 2268 switch (id 181)
    std::int32_t cleanChannel;             // 2272 switch (id 182)
    ovxcDiodeGateRecord noiseGate;         // 2276 its last 16 bytes are written by nothing
    ovxcSignalIORecord signalIO;           // 2324
    std::uint8_t reserved[128];            // 2568 written only by the zero fill and stored blocks

    static constexpr int kSize = 2696;

    IronvanePresetBlock() noexcept;

    void writeAmpDefaults() noexcept;

    // The nine tube records, contiguous from triodeV1A in block order.
    static constexpr int kTubeCount = 9;
    ovxcTubeRecord* tubes() noexcept { return &triodeV1A; }
};

// ---- layouts ----------------------------------------------------------------------------------------

static_assert(sizeof(velkorTorrentPreset) == velkorTorrentPreset::kSize);
static_assert(offsetof(velkorTorrentPreset, tubeInputStage) == 4 && offsetof(velkorTorrentPreset, tubeLargecap) == 364);
static_assert(offsetof(velkorTorrentPreset, leadGain) == 544 && offsetof(velkorTorrentPreset, tubeTriode1) == 552);
static_assert(offsetof(velkorTorrentPreset, tubeTriode5) == 1272 && offsetof(velkorTorrentPreset, tubeOutput) == 1812);
static_assert(offsetof(velkorTorrentPreset, tonestack) == 1992 && offsetof(velkorTorrentPreset, leadPost) == 2140);
static_assert(offsetof(velkorTorrentPreset, powerSupply) == 2156 && offsetof(velkorTorrentPreset, nfbCoefficient) == 2236);
static_assert(offsetof(velkorTorrentPreset, transformer) == 2244 && offsetof(velkorTorrentPreset, rhythmSelected) == 2320);
static_assert(offsetof(velkorTorrentPreset, signalIO) == 2332 && offsetof(velkorTorrentPreset, reserved) == 2576);
static_assert(std::is_trivially_copyable_v<velkorTorrentPreset>);

static_assert(sizeof(velkorTorrentplusPreset) == velkorTorrentplusPreset::kSize);
static_assert(offsetof(velkorTorrentplusPreset, leadPreGain) == 360 && offsetof(velkorTorrentplusPreset, triodeV2A) == 368);
static_assert(offsetof(velkorTorrentplusPreset, triode) == 1088 && offsetof(velkorTorrentplusPreset, outputStage) == 1988);
static_assert(offsetof(velkorTorrentplusPreset, tonestackLead) == 2168 &&
              offsetof(velkorTorrentplusPreset, tonestackRythm) == 2316);
static_assert(offsetof(velkorTorrentplusPreset, leadPostGain) == 2464 &&
              offsetof(velkorTorrentplusPreset, powerSupply) == 2480);
static_assert(offsetof(velkorTorrentplusPreset, nfbCoefficient) == 2560 &&
              offsetof(velkorTorrentplusPreset, outputTransformer) == 2568);
static_assert(offsetof(velkorTorrentplusPreset, rhythmChannel) == 2644 && offsetof(velkorTorrentplusPreset, signalIO) == 2656);
static_assert(offsetof(velkorTorrentplusPreset, leadPresence) == 2900 && offsetof(velkorTorrentplusPreset, reserved) == 2908);
static_assert(std::is_trivially_copyable_v<velkorTorrentplusPreset>);

static_assert(sizeof(GlowcrestPresetBlock) == GlowcrestPresetBlock::kSize);
static_assert(offsetof(GlowcrestPresetBlock, outputTube) == 1260 && offsetof(GlowcrestPresetBlock, channel) == 1440);
static_assert(offsetof(GlowcrestPresetBlock, cleanTonestack) == 1444 && offsetof(GlowcrestPresetBlock, bright) == 1592);
static_assert(offsetof(GlowcrestPresetBlock, leadTonestack) == 1600 && offsetof(GlowcrestPresetBlock, leadFirstGain) == 1748);
static_assert(offsetof(GlowcrestPresetBlock, volumeBoost) == 1760 && offsetof(GlowcrestPresetBlock, supply) == 1772);
static_assert(offsetof(GlowcrestPresetBlock, feedbackCoefficient) == 1852 && offsetof(GlowcrestPresetBlock, outputAdjust) == 1860);
static_assert(offsetof(GlowcrestPresetBlock, transformer) == 1864 && offsetof(GlowcrestPresetBlock, noiseGate) == 1940);
static_assert(offsetof(GlowcrestPresetBlock, signalIO) == 1988 && offsetof(GlowcrestPresetBlock, springReverb) == 2232);
static_assert(offsetof(GlowcrestPresetBlock, reserved) == 2568);
static_assert(std::is_trivially_copyable_v<GlowcrestPresetBlock>);
static_assert(offsetof(GlowcrestPresetBlock, outputTube) ==
              offsetof(GlowcrestPresetBlock, tubeV1A) + (GlowcrestPresetBlock::kTubeCount - 1) * sizeof(ovxcTubeRecord));

static_assert(sizeof(Heron25PresetBlock) == Heron25PresetBlock::kSize);
static_assert(offsetof(Heron25PresetBlock, tubeV1A) == 16 && offsetof(Heron25PresetBlock, boost) == 376);
static_assert(offsetof(Heron25PresetBlock, tubeV2A) == 380 && offsetof(Heron25PresetBlock, outputTube) == 1100);
static_assert(offsetof(Heron25PresetBlock, tonestack) == 1280 && offsetof(Heron25PresetBlock, supply) == 1428);
static_assert(offsetof(Heron25PresetBlock, feedbackAmount) == 1508 && offsetof(Heron25PresetBlock, transformer) == 1516);
static_assert(offsetof(Heron25PresetBlock, springReverb) == 1592 && offsetof(Heron25PresetBlock, signalIO) == 1928);
static_assert(offsetof(Heron25PresetBlock, reserved) == 2172);
static_assert(std::is_trivially_copyable_v<Heron25PresetBlock>);

static_assert(sizeof(velkorKRQPreset) == velkorKRQPreset::kSize);
static_assert(offsetof(velkorKRQPreset, tubeOutput) == 1444 && offsetof(velkorKRQPreset, tonestackClean) == 1624);
static_assert(offsetof(velkorKRQPreset, tonestackUltra) == 1920 && offsetof(velkorKRQPreset, cleanGain) == 2068);
static_assert(offsetof(velkorKRQPreset, master) == 2088 && offsetof(velkorKRQPreset, powerSupply) == 2100);
static_assert(offsetof(velkorKRQPreset, nfbCoefficient) == 2180 && offsetof(velkorKRQPreset, transformer) == 2188);
static_assert(offsetof(velkorKRQPreset, ultraSelected) == 2264 && offsetof(velkorKRQPreset, crunchFat) == 2280);
static_assert(offsetof(velkorKRQPreset, harmonicConverger) == 2284 && offsetof(velkorKRQPreset, noiseGate) == 2300);
static_assert(offsetof(velkorKRQPreset, signalIO) == 2348 && offsetof(velkorKRQPreset, reserved) == 2592);
static_assert(std::is_trivially_copyable_v<velkorKRQPreset>);
static_assert(offsetof(velkorKRQPreset, tubeOutput) ==
              offsetof(velkorKRQPreset, tubeV1A) + (velkorKRQPreset::kTubeCount - 1) * sizeof(ovxcTubeRecord));

static_assert(sizeof(IronvanePresetBlock) == IronvanePresetBlock::kSize);
static_assert(offsetof(IronvanePresetBlock, outputStage) == 1444 && offsetof(IronvanePresetBlock, tonestackLead) == 1920);
static_assert(offsetof(IronvanePresetBlock, cleanGain) == 2068 && offsetof(IronvanePresetBlock, masterVolume) == 2088);
static_assert(offsetof(IronvanePresetBlock, powerSupply) == 2100 && offsetof(IronvanePresetBlock, nfbCoefficient) == 2180);
static_assert(offsetof(IronvanePresetBlock, outputTransformer) == 2188 && offsetof(IronvanePresetBlock, leadChannel) == 2264);
static_assert(offsetof(IronvanePresetBlock, noiseGate) == 2276 && offsetof(IronvanePresetBlock, signalIO) == 2324);
static_assert(offsetof(IronvanePresetBlock, reserved) == 2568);
static_assert(std::is_trivially_copyable_v<IronvanePresetBlock>);
static_assert(offsetof(IronvanePresetBlock, outputStage) ==
              offsetof(IronvanePresetBlock, triodeV1A) + (IronvanePresetBlock::kTubeCount - 1) * sizeof(ovxcTubeRecord));
