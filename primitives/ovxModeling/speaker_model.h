#pragma once
// A guitar loudspeaker in its cabinet, picked up by a microphone: the signal path of the speaker
// module. Per sample and channel: the speaker's eight response bands (from its model file) with a
// fixed low shelf and low pass, the speaker's distortion, the cabinet box (five delayed
// reflections mixed with the direct sound, then three box resonances), and the microphone (one
// delayed path per speaker, weighted by distance, then the microphone model's filters and an edge
// shelf). Two virtual microphones 0.22 m apart along the baffle give the two channels.
//
// Geometry is in metres with sound at 330 m/s; delays are whole samples. Stored geometry drives
// delay lengths and filter corners, so it is held to physical ranges where it is used (the
// records keep what they hold): width and height 0.2048..1.024 m, depth 0.1024..0.512 m (the
// cabinet editor's limits), microphone distance 0.01..5 m, cone-to-edge position 0..1, and any
// speaker count other than 2 or 4 counts as 1.
//
// Threads: preparation (loadModelFile, the two prepare operations, the distortion set-ups) and
// process never overlap: the owner runs both under the engine lock. Preparation allocates the
// delay lines; process allocates nothing.

#include "ovxSpeakerModelFile.h"
#include "ovxcDelay.h"
#include "ovxcGenfilter.h"
#include "ovxcRecordFields.h"
#include "ovxcSectionLanes.h"
#include "speaker_dist.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>

// The speaker: which model file it takes its response from. 20 bytes.
struct speakerRecord : ovxcStoredRecord<speakerRecord, 20>
{
    ovxcRecordInt type;           // n of "speakers/model_<n>.eq8"
    std::uint8_t reserved[16];
};
static_assert(sizeof(speakerRecord) == 20);

// The cabinet's inner size and its number of speakers. 32 bytes.
struct cabinetBoxRecord : ovxcStoredRecord<cabinetBoxRecord, 32>
{
    ovxcRecordFloat height;       // metres
    ovxcRecordFloat width;        // metres
    ovxcRecordFloat depth;        // metres
    ovxcRecordInt speakerCount;   // 1, 2 or 4
    std::uint8_t reserved[16];
};
static_assert(sizeof(cabinetBoxRecord) == 32);

// The microphone in front of the speakers. 36 bytes.
struct mikingRecord : ovxcStoredRecord<mikingRecord, 36>
{
    ovxcRecordFloat distance;     // metres from the plane of the speakers
    ovxcRecordFloat position;     // offset from the cone centre: 0 cone .. 1 edge (used as metres)
    ovxcRecordFloat angle;        // direction of that offset, radians
    ovxcRecordInt on;             // 0: no microphone
    ovxcRecordInt model;          // 0..19, see miking::kModels
    std::uint8_t reserved[16];
};
static_assert(sizeof(mikingRecord) == 36);

// Physical ranges the stored geometry is held to where it is used.
struct ovxSpeakerGeometry
{
    static constexpr float kSpeedOfSound = 330.0f;     // m/s
    static constexpr float kMinSide = 0.2048f;         // width and height, m
    static constexpr float kMaxSide = 1.024f;
    static constexpr float kMinDepth = 0.1024f;
    static constexpr float kMaxDepth = 0.512f;
    static constexpr float kMinDistance = 0.01f;       // microphone distance, m
    static constexpr float kMaxDistance = 5.0f;
    static constexpr float kMaxPosition = 1.0f;        // cone (0) to edge (1)
    static constexpr float kStereoOffset = 0.11f;      // each virtual microphone, sideways, m

    static float width(const cabinetBoxRecord& cabinet) noexcept;
    static float height(const cabinetBoxRecord& cabinet) noexcept;
    static float depth(const cabinetBoxRecord& cabinet) noexcept;
    static int speakerCount(const cabinetBoxRecord& cabinet) noexcept;   // 1, 2 or 4
    static float distance(const mikingRecord& microphone) noexcept;
    static float position(const mikingRecord& microphone) noexcept;
    static float angle(const mikingRecord& microphone) noexcept;         // sanitised only
};

template <typename tFLOAT, int tQUALITYMODE>
class cabinetBox
{
public:
    using Delay = ovxcDelayline<tFLOAT, tQUALITYMODE>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    cabinetBox() = default;
    virtual ~cabinetBox() = default;
    cabinetBox(const cabinetBox&) = delete;
    cabinetBox& operator=(const cabinetBox&) = delete;

    // Preparation; allocates. Replaces the ten reflection lines (contents start silent) and
    // designs the five filters for the rate.
    void prepare(float sampleRate, const cabinetBoxRecord& cabinet);

    // The five line lengths (front-back-front, two across the width, two across the height).
    static void lineLengths(float sampleRate, const cabinetBoxRecord& cabinet, int lengths[5]) noexcept;

    std::unique_ptr<Delay> m_delay[5][2];   // [line][channel]
    Filter m_directFilter;                  // first-order low pass on the direct sound
    Filter m_reflectionFilter;              // first-order high pass on the summed reflections
    Filter m_modeFilter[3];                 // width, height and depth resonances (biquads)
};

template <typename tFLOAT, int tQUALITYMODE>
class miking
{
public:
    using Delay = ovxcDelayline<tFLOAT, tQUALITYMODE>;
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    static constexpr int kMaxTaps = 8;
    static constexpr int kModelCount = 20;

    // One filter stage of a microphone model.
    struct Stage
    {
        int type;       // generic filter type: 1 peaking, 2 low shelf, 3 high shelf, 5 high pass
        float q;
        float frequency;
        float gainDb;
        bool hasGain;
    };
    struct Model
    {
        const char* label;   // as the microphone editor lists it
        int stageCount;
        Stage stages[3];
    };
    static const Model kModels[kModelCount];

    miking() = default;
    virtual ~miking();
    miking(const miking&) = delete;
    miking& operator=(const miking&) = delete;

    // Preparation; allocates. Deletes the taps; with a microphone in use builds one tap per
    // speaker and channel, their gains, the model's filter stages and the edge shelf. Without one
    // only the bypass is set (counts, gains and filters keep what they held).
    void prepare(float sampleRate, const mikingRecord& microphone, const cabinetBoxRecord& cabinet);

    // Samples from a speaker centre (x, y on the baffle) to the virtual microphone of side -1 or +1.
    static int tapLength(float speakerX, float speakerY, float distance, float angle, float position, int side,
                         float sampleRate) noexcept;

    std::int32_t m_tapCount = 0;
    std::unique_ptr<Delay> m_tap[kMaxTaps][2];   // [tap][channel]
    float m_tapGain[kMaxTaps][2] = {};
    bool m_bypass = false;
    std::int32_t m_filterCount = 0;
    Filter m_filter[8];                          // stage j of channel c at 2j + c
    Filter m_outputFilter;                       // first-order edge shelf
};

template <typename tFLOAT, int tQUALITYMODE>
class speaker_model
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;

    speaker_model() = default;
    virtual ~speaker_model() = default;
    speaker_model(const speaker_model&) = delete;
    speaker_model& operator=(const speaker_model&) = delete;

    // Preparation. Reads "<installation folder>/speakers/model_<n>.eq8" and designs the eight bands
    // for the rate (an old-layout file is converted, and written back in the current layout when
    // its folder allows); the fixed low shelf and low pass are designed whatever happens. A file
    // that is missing, not a regular file or of another length switches every band off, posts the
    // user one message (never waiting) and logs the model number. True when a file was applied.
    bool loadModelFile(float sampleRate, int modelNumber);
    // The same with the folder given (the generator and the tests).
    bool loadModelFileFrom(const wxString& installationFolder, float sampleRate, int modelNumber);
    // Preparation: designs the bands from a block, as a loaded file does.
    void applyModel(float sampleRate, const eq8Block& block);
    // Preparation: the fixed low shelf (230 Hz, +4 dB) and low pass (10 kHz or 0.49 x rate).
    void designFixedFilters(float sampleRate);

    void prepareDistStage1(float sampleRate, const speakerDistRecord& settings)
    {
        m_dist.prepareStage1(tFLOAT(sampleRate), &settings);
    }
    void prepareDistStage2(float sampleRate, const speakerDistRecord& settings)
    {
        m_dist.prepareStage2(tFLOAT(sampleRate), &settings);
    }

    // Every filter, delay line and distortion history back to silence (designs kept).
    void clearState() noexcept;

    // Audio thread, no allocation; a prepared model only. One sample of channel 0 or 1; values go
    // from stage to stage in single precision in both builds.
    float process(float x, int channel) noexcept;
    // The same for `n` samples in place, each exactly as process gives it, stage by stage over
    // runs (each filter cascade with its sections side by side in vector lanes). The owner's own
    // `after` sections (at most kMaxAfter) then run on the result in the model's last cascade,
    // each result narrowed to single precision as between the model's own sections.
    static constexpr int kMaxAfter = 2;
    void processBlock(float* x, int n, int channel, const ovxcCascadeSection<Filter, 1>* after = nullptr,
                      int afterCount = 0) noexcept;
    // The same for channels 0 and 1 side by side (the processor overlaps their recursions).
    void processPair(float* left, float* right, int n, const ovxcCascadeSection<Filter, 2>* after = nullptr,
                     int afterCount = 0) noexcept;

    miking<tFLOAT, tQUALITYMODE> m_miking;
    cabinetBox<tFLOAT, tQUALITYMODE> m_cabinet;
    speaker_dist<tFLOAT, tQUALITYMODE> m_dist;
    bool m_bandOn[8] = {};
    bool m_bandBiquad[8] = {};
    Filter m_band[8];
    Filter m_lowShelf;
    Filter m_lowPass;

private:
    // The stages over runs, the given channels side by side.
    template <int tCOUNT>
    void runChannels(float* const (&x)[tCOUNT], const int (&channel)[tCOUNT], int n,
                     const ovxcCascadeSection<Filter, tCOUNT>* after, int afterCount) noexcept;
};

extern template class cabinetBox<float, 0>;
extern template class cabinetBox<double, 1>;
extern template class miking<float, 0>;
extern template class miking<double, 1>;
extern template class speaker_model<float, 0>;
extern template class speaker_model<double, 1>;
