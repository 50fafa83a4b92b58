#pragma once
// The multiband noise gate "noisegate2": first-order crossovers at 500, 2000 and 4000 Hz split the
// signal into four bands. Each band has its own envelope, open and close thresholds and gate curve,
// and attenuates not by a gain but through a push-pull pair of tube stages whose operating point the
// closing gate shifts towards cut-off, until the pair's small-signal gain has fallen by the band's
// range. Brilliance drives the pairs harder (the top band fully, the others half), which adds tube
// harmonics. Two learn functions calibrate the gate from the signal: thresholds (one second: close
// at the smoothed envelope, open 12 dB above) and levels (five seconds: each band's peak scales the
// drive into its tubes). Mono: two channels are averaged and both get the result.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcPresetBlockModule.h"
#include "ovxcGenfilter.h"
#include "ovxcTube35.h"
#include "ovxcTubeRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

// One band's stored settings: 220 bytes, little-endian.
struct NOISEGATE2_BAND_RECORD
{
    ovxcTubeRecord tube;       // both stages of the band's pair
    float openThresholdDb;     // dB on the system's scale
    float closeThresholdDb;
    float rangeDb;             // the pair's gain with the gate closed, against its gain at rest
    float detectorSpeed;       // envelope corner factor
    float smoothing;           // gate-position corner factor
    float crossoverHz;         // the band's lower crossover (band 0: not used)
    float learnedPeak;         // largest input magnitude of the last level learning; 0: none
    float learnedEnvelope;     // largest envelope of the last level learning (kept, not used)
    float curveExponent;       // shape of the gate curve
    float reserved216;         // 1.0 by the defaults, never read
};
static_assert(sizeof(NOISEGATE2_BAND_RECORD) == 220);
static_assert(offsetof(NOISEGATE2_BAND_RECORD, openThresholdDb) == 180);
static_assert(offsetof(NOISEGATE2_BAND_RECORD, curveExponent) == 212);

// The preset block: 1024 bytes, little-endian.
struct NOISEGATE2_BLOCK
{
    NOISEGATE2_BAND_RECORD band[4];  // lowest first
    float speed;                     // 143
    float threshold;                 // 168
    float amount;                    // 186
    float brilliance;                // 58
    std::uint8_t reserved[128];      // zero when created, never read
};
static_assert(sizeof(NOISEGATE2_BLOCK) == 1024);
static_assert(offsetof(NOISEGATE2_BLOCK, speed) == 880);
static_assert(offsetof(NOISEGATE2_BLOCK, reserved) == 896);

template <typename tFLOAT, int tQUALITYMODE>
class noisegate2 : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, NOISEGATE2_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, NOISEGATE2_BLOCK>;
    using Core = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Core::Buffer;
    using Filter = ovxcGenfilter<double, 1>;
    using Tube = ovxcTube35<double, 1>;

    // Parameter ids.
    enum : int
    {
        kLearnThresholds = 48,
        kBrilliance = 58,
        kLearnLevels = 132,
        kSpeed = 143,
        kThreshold = 168,
        kAmount = 186,
        kDenoise = 205,  // the panel's knob: not a control of this gate (reads 0, answers false)
    };

    // A point of a gate table: input, output (single precision).
    struct Point
    {
        float x, y;
    };

    // One band: its filters, its tube pair and its tables. Double precision in both builds.
    struct Band
    {
        double sample = 0;        // the working sample: input, drive-scaled input, output
        double rangeBias = 0;     // bias offset at which the pair's gain is the range below rest (<= 0)
        double gainNorm = 0;      // 1 / small-signal slope of the first stage at its operating point
        double closeLevel = 0;
        double openLevel = 0;
        Point curve[3] = {};      // detector level -> gate position 0..1
        Point biasTable[2] = {};  // gate position -> bias offset
        Point driveTable[2] = {}; // gate position -> input scale
        Point balance[10] = {};   // gate position -> output balance factor
        Point gainTable[100] = {};// tube gain dB -> bias offset
        Filter splitHighPass{1, 44100.0};
        Filter bandLowPass{1, 44100.0};
        Filter detectorA{1, 44100.0};
        Filter detectorB{1, 44100.0};
        Filter smoother{1, 44100.0};
        Filter learnLowPass{1, 44100.0};
        Tube tubeA;
        Tube tubeB;
    };

    explicit noisegate2(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(noisegate2)

    const char* moduleName() override { return "noisegate2"; }
    int moduleCategory() override { return OVX_CATEGORY_STOMPBOXES; }
    // The gate has no pages to edit.
    bool buildTweakPages(tweakModuleDialog*) override { return true; }
    // Every band for the rate and the block: tube pairs, gain tables, filters, thresholds, time
    // constants, range; both learn functions stop.
    void OnPrepare() override;
    // Clears the memories that hold a NaN or an infinity; every finite memory is kept.
    void OnUnprepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    const Band& band(int j) const { return m_bands[j]; }
    int learnThresholdCount() const { return m_learnThresholdCount; }
    int learnLevelCount() const { return m_learnLevelCount; }
    // The bands whose thresholds the last threshold learning left alone because it heard only
    // silence in them (bit j for band j); 0 after a learning that set all four.
    unsigned silentBands() const { return m_silentBands.load(); }

    // A gate table read at x: the end values beyond the ends, straight lines between the points;
    // ascending or descending in x (equal ends read as ascending). NaN reads the first value.
    static float readTable(const Point* points, int count, float x) noexcept;

protected:
    // Switched on again: every band's detector and gate position as a long silence leaves them,
    // not at the note played before the switch-off (the chain passes a switched-off module over),
    // and its crossovers forget that note. No allocation.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void updateThresholds();
    void updateTimeConstants();
    void updateRange();
    void rebuildCurveTables(int j);
    void learnThresholdsFromEnvelopes();
    // Non-audio threads: says in the session log which bands a finished threshold learning left
    // alone, once.
    void reportSilentLearning();
    double transfer(const Band& b, double v) const { return b.tubeA.m_table.lookup(v, 0); }

    Band m_bands[4];
    int m_learnThresholdCount = 0;
    int m_learnLevelCount = 0;
    unsigned m_learnedBands = 0;             // audio thread: bands set by the running learning
    std::atomic<unsigned> m_silentBands{0};  // bands left alone by the last one, to report
    std::atomic<bool> m_silenceToReport{false};
};

void noisegate2_register(ovxModuleCoreList& cores);

extern template class noisegate2<float, 0>;
extern template class noisegate2<double, 1>;
