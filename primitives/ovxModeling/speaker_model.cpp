/*
 * Runs sound through a speaker chain: eight switchable bands, a low shelf and a low pass,
 * distortion, five cabinet delay lines mixed with the direct sound, three resonances and, unless
 * bypassed, a microphone's delay taps and filters. The bands come from a model file, the cabinet
 * and microphone stages from their records through prepare. process walks the chain one sample at
 * a time, while processBlock and processPair hand it to runChannels in runs of up to 256 samples.
 * Both ways share the same filters and delay lines, so a change to the chain has to be made in
 * both. Until the cabinet is prepared the chain gives silence.
 */
#include "speaker_model.h"

#include <algorithm>

#include "ovxFile.h"
#include "ovxMessage.h"
#include "ovxPaths.h"
#include "ovxTrace.h"
#include "ovxcFilterHistory.h"
#include "ovxcLaneLoops.h"
#include "ovxcSectionLanes.h"

#include <wx/file.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <tuple>
#include <type_traits>
#include <utility>
#include <unistd.h>
#include <vector>

namespace {

const char* const kSource = "primitives/ovxModeling/speaker_model";
constexpr int kMessageErrorOk = 0x204;   // OK button, error icon

constexpr float kSplitFrequency = 3000.0f;      // direct low pass and reflection high pass
constexpr float kModeGainDb = 6.0f;
constexpr float kModeQ = 0.5f;
constexpr float kEdgeShelfFrequency = 4500.0f;
// The shelf's gain is this times the microphone's position, so a position of 0.1 gives -0.3 dB and
// the centre leaves the shelf flat.
constexpr float kEdgeShelfDbPerUnit = -3.0f;
constexpr float kNearestTap = 0.01f;            // m: the floor of a tap's distance in its gain

// Silences a line in place without freeing it. The read and write indices stay where they are,
// since a ring of zeros reads the same from any position. A null line, or one without a buffer, is
// skipped.
template <typename T, int n>
void clearDelay(ovxcDelayline<T, n>* line) noexcept
{
    // At least four elements are cleared, even for a shorter line, so the buffer must always be
    // allocated with room for four.
    if (line && line->buffer)
        std::memset(line->buffer.get(), 0, sizeof(T) * static_cast<std::size_t>(line->length < 4 ? 4 : line->length));
}

// True when a file can be created in the folder of `path` (a read-only data folder is left alone).
bool folderWritable(const std::string& path)
{
    // A bare file name has an empty parent path, which stands for the current folder.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

// tLINES delay lines fed the same input `in` over their next m steps, what they give summed in
// line order from zero in single precision: sum[i] = weigh(.. weigh(weigh(0, d0, 0), d1, 1) ..),
// as `process` would give it step by step. A line delaying by d gives its ring's next min(d, m)
// samples and then in[0 .. m - d), and keeps the last of the inputs; so each line's samples come
// in at most three pieces, the sum runs (four steps at a time as lanes where the lines hold
// floats) over the stretches where no line changes pieces, and the rings take their inputs after
// every read. A line of length 0 gives its input.
template <int tLINES, typename T, int tQUALITYMODE, typename tWEIGH>
void delaySum(ovxcDelayline<T, tQUALITYMODE>* const* lines, const T* in, float* sum, int m, tWEIGH&& weigh) noexcept
{
    // An array can't have zero elements, so the case of no lines still declares one unused entry.
    constexpr int kLines = tLINES > 0 ? tLINES : 1;
    // Piece k of a line gives steps begin[k] .. begin[k + 1] - 1 from `from[k]` on.
    struct Pieces
    {
        // begin holds one entry more than from: the last one marks the end of the final piece, and
        // count never passes 3.
        int count = 0;
        int begin[4] = {};
        const T* from[3] = {};
        void add(int first, const T* p) noexcept
        {
            begin[count] = first;
            from[count++] = p;
        }
    } pieces[kLines];
    for (int d = 0; d < tLINES; ++d)
    {
        const ovxcDelayline<T, tQUALITYMODE>& line = *lines[d];
        Pieces& piece = pieces[d];
        if (line.length <= 0)
            piece.add(0, in);
        else
        {
            const T* const ring = line.buffer.get();
            const int delay = line.delay();
            // With a delay of 5, m of 8 and 3 samples left between the read index and the ring's
            // end, fromRing is 5 and beforeWrap 3. Steps 0 to 2 then come from the read index on,
            // steps 3 and 4 from the ring's start, and steps 5 to 7 from in[0] to in[2].
            const int fromRing = delay < m ? delay : m;
            const int beforeWrap = line.length - line.readIndex < fromRing ? line.length - line.readIndex : fromRing;
            piece.add(0, ring + line.readIndex);
            if (fromRing > beforeWrap)
                piece.add(beforeWrap, ring);
            if (m > fromRing)
                piece.add(fromRing, in);
        }
        // Closes the last piece, so that begin[k + 1] can be read for every piece k.
        piece.begin[piece.count] = m;
    }

    int current[kLines] = {};
    for (int at = 0; at < m;)
    {
        // The stretch ends at the nearest piece boundary of any line. Boundaries at 3 and 5 over 8
        // steps give the stretches 0 to 2, 3 to 4 and 5 to 7, within which each source pointer
        // runs on without a test.
        int end = m;
        const T* source[kLines];
        for (int d = 0; d < tLINES; ++d)
        {
            const Pieces& piece = pieces[d];
            const int k = current[d];
            end = piece.begin[k + 1] < end ? piece.begin[k + 1] : end;
            source[d] = piece.from[k] + (at - piece.begin[k]);
        }
        float* const out = sum + at;
        ovxcInLanes<T>(end - at, [&](int i, auto l) {
            using L = decltype(l);
            using S = std::conditional_t<std::is_same_v<L, double>, float, L>;
            // Samples held as double are narrowed to float before they are weighed, because
            // process rounds each line's output to float before adding it. Summing in double would
            // give slightly different results on the two paths.
            S total{};
            [&]<std::size_t... tD>(std::index_sequence<tD...>) {
                ((total = weigh(total, static_cast<S>(ovxcLoad<L>(source[tD] + i)), static_cast<int>(tD))), ...);
            }(std::make_index_sequence<tLINES>{});
            ovxcStore(out + i, total);
        });
        // Several lines may change pieces at the same step, so each one is checked. A piece
        // without steps makes end equal to at: that turn computes nothing but still moves the line
        // on to its next piece.
        for (int d = 0; d < tLINES; ++d)
            if (pieces[d].begin[current[d] + 1] == end)
                ++current[d];
        at = end;
    }

    // Storing has to wait for the loop above, since new inputs can land on ring samples that were
    // still to be read.
    for (int d = 0; d < tLINES; ++d)
    {
        ovxcDelayline<T, tQUALITYMODE>& line = *lines[d];
        const int length = line.length;
        if (length <= 0)
            continue;
        // Only the last `length` inputs stay in the ring.
        T* const ring = line.buffer.get();
        // When m exceeds the length, the early inputs would only be overwritten, so they are
        // skipped. With length 100, m 300 and write index 30, first is 200 and at is 230 % 100 =
        // 30: 70 samples go to 30 to 99, then 30 to 0 to 29.
        const int first = m > length ? m - length : 0;
        int at = (line.writeIndex + first) % length;
        for (int j = first; j < m;)
        {
            const int count = length - at < m - j ? length - at : m - j;
            ovxcInLanes<T>(count, [&](int i, auto l) { ovxcStore(ring + at + i, ovxcLoad<decltype(l)>(in + j + i)); });
            j += count;
            at = 0;
        }
        // Both indices advance by the full m, including skipped inputs, which keeps their spacing
        // and so the line's delay. This leaves the line as m single steps would.
        line.readIndex = (line.readIndex + m) % length;
        line.writeIndex = (line.writeIndex + m) % length;
    }
}

} // namespace

// ---- geometry held to physical ranges ---------------------------------------------------------------

float ovxSpeakerGeometry::width(const cabinetBoxRecord& cabinet) noexcept
{
    // The width is a divisor in cabinetBox::prepare, where it sets a resonance at c / (2 * width),
    // so the lower limit has to stay above zero. The same holds for height and depth.
    return ovxcClampValue(ovxCrackers::fixFloat(cabinet.width), kMinSide, kMaxSide);
}

float ovxSpeakerGeometry::height(const cabinetBoxRecord& cabinet) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(cabinet.height), kMinSide, kMaxSide);
}

float ovxSpeakerGeometry::depth(const cabinetBoxRecord& cabinet) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(cabinet.depth), kMinDepth, kMaxDepth);
}

// Gives 1, 2 or 4 and nothing else: a stored 0, 3 or -1 counts as one speaker. The microphone's
// arrays of four centres and lengths rely on this limit.
int ovxSpeakerGeometry::speakerCount(const cabinetBoxRecord& cabinet) noexcept
{
    const std::int32_t count = cabinet.speakerCount;
    return count == 2 || count == 4 ? count : 1;
}

float ovxSpeakerGeometry::distance(const mikingRecord& microphone) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(microphone.distance), kMinDistance, kMaxDistance);
}

float ovxSpeakerGeometry::position(const mikingRecord& microphone) noexcept
{
    return ovxcClampValue(ovxCrackers::fixFloat(microphone.position), 0.0f, kMaxPosition);
}

// In radians and without a range, because it only goes into the cosine and sine of tapLength,
// where whole turns make no difference.
float ovxSpeakerGeometry::angle(const mikingRecord& microphone) noexcept
{
    return ovxCrackers::fixFloat(microphone.angle);
}

// ---- cabinet ------------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void cabinetBox<tFLOAT, tQUALITYMODE>::lineLengths(float fs, const cabinetBoxRecord& cabinet, int lengths[5]) noexcept
{
    const float c = ovxSpeakerGeometry::kSpeedOfSound;
    const float width = ovxSpeakerGeometry::width(cabinet);
    const float height = ovxSpeakerGeometry::height(cabinet);
    const float depth = ovxSpeakerGeometry::depth(cabinet);
    lengths[0] = static_cast<int>(2.0f * depth * fs / c);
    lengths[1] = static_cast<int>((width + 0.01f) * fs / c);
    lengths[2] = static_cast<int>((width + 0.02f) * fs / c);
    lengths[3] = static_cast<int>((height + 0.03f) * fs / c);
    lengths[4] = static_cast<int>((height + 0.04f) * fs / c);
    if (ovxSpeakerGeometry::speakerCount(cabinet) != 1)
    {
        // Several speakers shorten one path and lengthen the other across each dimension.
        lengths[1] = static_cast<int>(static_cast<float>(lengths[1]) * 0.5f);
        lengths[2] = static_cast<int>(static_cast<float>(lengths[2]) * 1.5f);
        lengths[3] = static_cast<int>(static_cast<float>(lengths[3]) * 0.5f);
        lengths[4] = static_cast<int>(static_cast<float>(lengths[4]) * 1.5f);
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void cabinetBox<tFLOAT, tQUALITYMODE>::prepare(float fs, const cabinetBoxRecord& cabinet)
{
    // The old lines go before anything new is built, so an allocation that throws below leaves
    // empty pointers rather than a mix of old and new lengths.
    for (auto& line : m_delay)
        for (auto& channel : line)
            channel.reset();

    int lengths[5];
    lineLengths(fs, cabinet, lengths);
    const tFLOAT rate = tFLOAT(fs);
    m_directFilter.initLowPass(rate, tFLOAT(kSplitFrequency), tFLOAT(1));
    m_reflectionFilter.initHighPass(rate, tFLOAT(kSplitFrequency), tFLOAT(0.7f));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 5; ++k)
            m_delay[k][c] = std::make_unique<Delay>(lengths[k]);

    const float c = ovxSpeakerGeometry::kSpeedOfSound;
    const float width = ovxSpeakerGeometry::width(cabinet);
    const float height = ovxSpeakerGeometry::height(cabinet);
    const float depth = ovxSpeakerGeometry::depth(cabinet);
    // Each dimension resonates where it spans half a wavelength: a side of 0.5 m puts its peak at
    // c / 1 Hz. Slots 0, 1 and 2 are width, height and depth, and the sound passes them in that
    // order.
    m_modeFilter[0].initEqualizer(rate, tFLOAT(c / (2.0f * width)), tFLOAT(kModeGainDb), tFLOAT(kModeQ));
    m_modeFilter[2].initEqualizer(rate, tFLOAT(c / (2.0f * depth)), tFLOAT(kModeGainDb), tFLOAT(kModeQ));
    m_modeFilter[1].initEqualizer(rate, tFLOAT(c / (2.0f * height)), tFLOAT(kModeGainDb), tFLOAT(kModeQ));
}

// ---- microphone -----------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
const typename miking<tFLOAT, tQUALITYMODE>::Model miking<tFLOAT, tQUALITYMODE>::kModels[kModelCount] = {
    {"SX57", 2, {{5, 1.0f, 150.0f, 0.0f, false}, {1, 0.7f, 6300.0f, 6.0f, true}, {}}},
    {"MDX421 U", 2, {{3, 1.0f, 2300.0f, 3.0f, true}, {5, 1.3f, 140.0f, 0.0f, false}, {}}},
    {"MDX441 Normal", 2, {{1, 0.4f, 7100.0f, 10.0f, true}, {5, 0.8f, 75.0f, 0.0f, false}, {}}},
    {"MDX441 6dB Bass cut", 3,
     {{1, 0.4f, 7100.0f, 10.0f, true}, {5, 0.8f, 75.0f, 0.0f, false}, {2, 1.0f, 190.0f, -6.0f, true}}},
    {"MDX441 9dB Bass cut", 3,
     {{1, 0.4f, 7100.0f, 10.0f, true}, {5, 0.8f, 75.0f, 0.0f, false}, {2, 1.0f, 190.0f, -9.0f, true}}},
    {"MDX441 12dB Bass cut", 3,
     {{1, 0.4f, 7100.0f, 10.0f, true}, {5, 0.8f, 75.0f, 0.0f, false}, {2, 1.0f, 190.0f, -12.0f, true}}},
    {"MDX441 18dB Bass cut", 3,
     {{1, 0.4f, 7100.0f, 10.0f, true}, {5, 0.8f, 75.0f, 0.0f, false}, {2, 1.0f, 190.0f, -18.0f, true}}},
    {"UX87 Omni", 2, {{1, 0.5f, 9000.0f, 9.0f, true}, {5, 0.7f, 49.0f, 0.0f, false}, {}}},
    {"UX87 Cardioid", 2, {{1, 0.5f, 9000.0f, 3.0f, true}, {5, 0.7f, 72.0f, 0.0f, false}, {}}},
    {"UX87 Figure 8", 2, {{1, 0.5f, 6000.0f, 3.0f, true}, {5, 0.8f, 127.0f, 0.0f, false}, {}}},
    {"UX87 Omni Bass cut", 2, {{1, 0.5f, 9000.0f, 9.0f, true}, {5, 0.1f, 49.0f, 0.0f, false}, {}}},
    {"UX87 Cardioid Bass cut", 2, {{1, 0.5f, 9000.0f, 3.0f, true}, {5, 0.1f, 72.0f, 0.0f, false}, {}}},
    {"UX87 Figure 8 Bass cut", 2, {{1, 0.5f, 6000.0f, 3.0f, true}, {5, 0.2f, 127.0f, 0.0f, false}, {}}},
    {"KMX84", 1, {{5, 0.1f, 10.0f, 0.0f, false}, {}, {}}},
    {"X414 Omni", 1, {{1, 0.4f, 6300.0f, 5.0f, true}, {}, {}}},
    {"X414 Cardioid", 2, {{1, 0.4f, 6300.0f, 9.0f, true}, {1, 2.0f, 2000.0f, -3.0f, true}, {}}},
    {"X414 Omni 75 Hz cut", 2, {{1, 0.4f, 6300.0f, 5.0f, true}, {5, 0.7f, 75.0f, 0.0f, false}, {}}},
    {"X414 Cardioid 75 Hz cut", 3,
     {{1, 0.4f, 6300.0f, 9.0f, true}, {1, 2.0f, 2000.0f, -3.0f, true}, {5, 0.7f, 75.0f, 0.0f, false}}},
    {"X414 Omni 150 Hz cut", 2, {{1, 0.4f, 6300.0f, 5.0f, true}, {5, 0.7f, 150.0f, 0.0f, false}, {}}},
    {"X414 Cardioid 150 Hz cut", 3,
     {{1, 0.4f, 6300.0f, 9.0f, true}, {1, 2.0f, 2000.0f, -3.0f, true}, {5, 0.7f, 150.0f, 0.0f, false}}},
};

// The count drops to zero before the taps are freed, so it never stands for taps that are gone.
template <typename tFLOAT, int tQUALITYMODE>
miking<tFLOAT, tQUALITYMODE>::~miking()
{
    m_tapCount = 0;
    for (auto& tap : m_tap)
        for (auto& channel : tap)
            channel.reset();
}

// Gives the delay in samples from a speaker centred at (x, y) to the microphone, which sits
// `distance` in front of the box and `position` off its middle in the direction `angle`. side is
// -1 or 1 and shifts the stereo pair apart. With distance 0.3, dx 0.4 and dy 0 the path is 0.5 m,
// or 0.5 * fs / c samples, cut to a whole number.
template <typename tFLOAT, int tQUALITYMODE>
int miking<tFLOAT, tQUALITYMODE>::tapLength(float x, float y, float distance, float angle, float position, int side,
                                            float fs) noexcept
{
    const float dx = position * std::cos(angle) + ovxSpeakerGeometry::kStereoOffset * static_cast<float>(side) - x;
    const float dy = position * std::sin(angle) - y;
    const float path = std::sqrt(distance * distance + dx * dx + dy * dy);
    return static_cast<int>(path * fs / ovxSpeakerGeometry::kSpeedOfSound);
}

template <typename tFLOAT, int tQUALITYMODE>
void miking<tFLOAT, tQUALITYMODE>::prepare(float fs, const mikingRecord& microphone, const cabinetBoxRecord& cabinet)
{
    for (auto& tap : m_tap)
        for (auto& channel : tap)
            channel.reset();

    // A bypassed microphone has no taps, while its tap count, gains and filters keep their earlier
    // values. Code that runs the taps must therefore test m_bypass first.
    m_bypass = microphone.on == 0;
    if (m_bypass)
        return;

    const int count = ovxSpeakerGeometry::speakerCount(cabinet);
    m_tapCount = count;
    const float position = ovxSpeakerGeometry::position(microphone);
    const float distance = ovxSpeakerGeometry::distance(microphone);
    const float angle = ovxSpeakerGeometry::angle(microphone);
    const tFLOAT rate = tFLOAT(fs);
    // The shelf is designed flat and then given its gain, which falls as the microphone moves away
    // from the middle.
    m_outputFilter.initHighShelfCentred(rate, tFLOAT(kEdgeShelfFrequency), tFLOAT(0), tFLOAT(0.5f));
    m_outputFilter.setGainDb(tFLOAT(kEdgeShelfDbPerUnit * position));

    const float w4 = ovxSpeakerGeometry::width(cabinet) / 4.0f;
    const float h4 = ovxSpeakerGeometry::height(cabinet) / 4.0f;
    // Centres are measured from the middle of the front. One speaker stays at (0, 0); two sit side
    // by side a quarter of the width out, so a 0.8 m box has them at 0.2 and -0.2; four form a
    // rectangle.
    float centres[4][2] = {{0.0f, 0.0f}};
    if (count == 2)
    {
        centres[0][0] = w4;
        centres[1][0] = -w4;
    }
    else if (count == 4)
    {
        const float four[4][2] = {{w4, h4}, {-w4, h4}, {w4, -h4}, {-w4, -h4}};
        std::memcpy(centres, four, sizeof four);
    }

    const int modelIndex = microphone.model;
    for (int c = 0; c < 2; ++c)
    {
        const int side = c == 0 ? -1 : 1;
        int lengths[4];
        for (int i = 0; i < count; ++i)
        {
            lengths[i] = tapLength(centres[i][0], centres[i][1], distance, angle, position, side, fs);
            m_tap[i][c] = std::make_unique<Delay>(lengths[i]);
        }
        // Nearer speakers weigh more; the gains of a channel add up to 1.
        float sum = 0.0f;
        // The distance comes from the length in whole samples, so the gain matches the delay that
        // is really heard. Its floor bounds the weight of a tap of 0 samples to 1 / 0.01 = 100.
        for (int i = 0; i < count; ++i)
        {
            const float d = static_cast<float>(lengths[i]) * ovxSpeakerGeometry::kSpeedOfSound / fs;
            m_tapGain[i][c] = 1.0f / (d > kNearestTap ? d : kNearestTap);
            sum += m_tapGain[i][c];
        }
        // This needs the finished sum, hence a second loop. Distances of 0.1 and 0.3 m weigh 10
        // and 3.33, which become 0.75 and 0.25.
        for (int i = 0; i < count; ++i)
            m_tapGain[i][c] /= sum;

        if (modelIndex < 0 || modelIndex >= kModelCount)
            continue;   // an unknown model keeps the stages the last preparation set
        const Model& model = kModels[modelIndex];
        for (int j = 0; j < model.stageCount; ++j)
        {
            // The two channels of a stage lie next to each other: stage 1 uses filter 2 for
            // channel 0 and filter 3 for channel 1. Every reader of m_filter depends on this
            // layout.
            Filter& filter = m_filter[2 * j + c];
            const Stage& stage = model.stages[j];
            filter.setSampleRate(rate);
            filter.setType(stage.type);
            filter.setQ(tFLOAT(stage.q));
            filter.setFrequency(tFLOAT(stage.frequency));
            // Stages of type 5 in the table carry no gain, so the call is left out for them. Model
            // 0, for instance, sets a gain only on its second stage, 6 dB at 6300 Hz.
            if (stage.hasGain)
                filter.setGainDb(tFLOAT(stage.gainDb));
        }
        m_filterCount = model.stageCount;
    }
}

// ---- the whole model --------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void speaker_model<tFLOAT, tQUALITYMODE>::applyModel(float sampleRate, const eq8Block& block)
{
    for (int i = 0; i < 8; ++i)
    {
        m_bandOn[i] = ovxcRecordSwitch::isOn(block.bandOn[i]);
        m_bandBiquad[i] = ovxcRecordSwitch::isOn(block.bandBiquad[i]);
        // A damaged file's gain, level or Q (1e30 dB, say) would make a band's output grow
        // without bound: each record is designed from its held values.
        const ovxcFilterRecord record = block.band[i].heldForUse();
        // Bands that are switched off are designed too; m_bandOn alone decides whether a band
        // runs.
        m_band[i].setFromRecord(tFLOAT(sampleRate), &record);
    }
}

// These two filters depend on the sample rate and not on the model, so loadModelFileFrom designs
// them whether or not a file could be read.
template <typename tFLOAT, int tQUALITYMODE>
void speaker_model<tFLOAT, tQUALITYMODE>::designFixedFilters(float sampleRate)
{
    m_lowShelf.initLowShelf(tFLOAT(sampleRate), tFLOAT(230), tFLOAT(4), tFLOAT(0.5f));
    m_lowPass.initLowPass(tFLOAT(sampleRate), tFLOAT(10000), tFLOAT(1));
}

template <typename tFLOAT, int tQUALITYMODE>
bool speaker_model<tFLOAT, tQUALITYMODE>::loadModelFile(float sampleRate, int modelNumber)
{
    return loadModelFileFrom(g_installationDir, sampleRate, modelNumber);
}

// Returns true only when a valid file was read and its bands applied. After a failure all bands
// are off, the user sees a message, and the rest of the chain still works.
template <typename tFLOAT, int tQUALITYMODE>
bool speaker_model<tFLOAT, tQUALITYMODE>::loadModelFileFrom(const wxString& folder, float sampleRate, int modelNumber)
{
    const wxString path = ovxSpeakerModelFile::path(folder, modelNumber);
    const std::string native = ovxNativeFileName(path);
    bool loaded = false;

    // With an error code passed in, is_regular_file doesn't throw; a missing or unreachable path
    // simply gives false and ends in the failure branch below.
    std::error_code error;
    // A folder, a device or a pipe in place of the file counts as missing: only a regular file of
    // one of the two lengths is ever read.
    if (std::filesystem::is_regular_file(native, error))
    {
        wxFile file;
        if (file.Open(path, wxFile::read))
        {
            const wxFileOffset length = file.Length();
            // Checking the length first also keeps the read inside the fixed buffer below, which
            // takes kCurrentSize bytes; kOldSize must therefore not be the larger of the two.
            if (length == static_cast<wxFileOffset>(ovxSpeakerModelFile::kCurrentSize)
                || length == static_cast<wxFileOffset>(ovxSpeakerModelFile::kOldSize))
            {
                std::uint8_t bytes[ovxSpeakerModelFile::kCurrentSize];
                const std::size_t size = static_cast<std::size_t>(length);
                eq8Block block;
                // A short read or a read error differs from the expected size and counts as a
                // failed load.
                if (file.Read(bytes, size) == static_cast<ssize_t>(size))
                {
                    const ovxSpeakerModelLayout layout = ovxSpeakerModelFile::parse(bytes, size, block);
                    if (layout != ovxSpeakerModelLayout::invalid)
                    {
                        // Closed before the possible write, which replaces the file at this same
                        // path.
                        file.Close();
                        // The old layout is converted in memory every time; the file is replaced
                        // (temporary file and rename) only where the folder takes new files.
                        if (layout == ovxSpeakerModelLayout::old && folderWritable(native))
                            ovxSpeakerModelFile::write(path, block);
                        // Works from the block in memory, so the model loads whether or not the
                        // file on disk was replaced.
                        applyModel(sampleRate, block);
                        loaded = true;
                    }
                }
            }
        }
    }

    designFixedFilters(sampleRate);
    if (!loaded)
    {
        // applyModel wasn't reached, so the bands still hold the previous model's design;
        // switching them off keeps that model from being heard under the new selection.
        for (bool& on : m_bandOn)
            on = false;
        ovxPostMessage(kMessageErrorOk,
                       "The speaker model you selected could not be loaded.\nA file is either out of date or corrupt.");
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Could not load speaker model %d.\nA file may be corrupt or missing",
              modelNumber);
    }
    return loaded;
}

// Forgets past sound but keeps designs, delay lengths and gains, so playback can restart without a
// new preparation. Nothing is allocated or freed, and lines that don't exist yet are passed over
// by clearDelay.
template <typename tFLOAT, int tQUALITYMODE>
void speaker_model<tFLOAT, tQUALITYMODE>::clearState() noexcept
{
    for (Filter& band : m_band)
        ovxcClearHistory(band);
    ovxcClearHistory(m_lowShelf);
    ovxcClearHistory(m_lowPass);
    ovxcClearHistory(m_cabinet.m_directFilter);
    ovxcClearHistory(m_cabinet.m_reflectionFilter);
    for (Filter& mode : m_cabinet.m_modeFilter)
        ovxcClearHistory(mode);
    for (auto& line : m_cabinet.m_delay)
        for (auto& channel : line)
            clearDelay(channel.get());
    for (Filter& stage : m_miking.m_filter)
        ovxcClearHistory(stage);
    ovxcClearHistory(m_miking.m_outputFilter);
    for (auto& tap : m_miking.m_tap)
        for (auto& channel : tap)
            clearDelay(channel.get());
}

// The one-sample form of the chain; channel is 0 or 1 and picks the filter histories and delay
// lines. Each call advances that channel's state by one step.
template <typename tFLOAT, int tQUALITYMODE>
float speaker_model<tFLOAT, tQUALITYMODE>::process(float x, int channel) noexcept
{
    const int c = channel;
    if (!m_cabinet.m_delay[4][c])
        return 0.0f;   // never prepared: nothing to run through
    // Every stage's result is rounded to float, in the double build as well. runChannels rounds at
    // the same points, which matters when the two are compared.
    auto single = [](tFLOAT v) { return static_cast<float>(v); };

    for (int k = 0; k < 8; ++k)
        if (m_bandOn[k])
            x = single(m_bandBiquad[k] ? m_band[k].processBiquad(tFLOAT(x), c)
                                       : m_band[k].processFirstOrder(tFLOAT(x), c));
    x = single(m_lowShelf.processBiquad(tFLOAT(x), c));
    x = single(m_lowPass.processBiquad(tFLOAT(x), c));

    const float v = single(m_dist.process(tFLOAT(x), c));

    float s = 0.0f;
    // All five lines must take the sample on every call, since each call also moves the line one
    // step on.
    for (int k = 0; k < 5; ++k)
        s += single(m_cabinet.m_delay[k][c]->process(tFLOAT(v)));
    const float reflected = single(m_cabinet.m_reflectionFilter.processFirstOrder(tFLOAT(s), c));
    const float direct = single(m_cabinet.m_directFilter.processFirstOrder(tFLOAT(v), c));
    // The five summed reflections enter at 0.2 * 0.25 = 0.05: a reflected 1.0 and a direct 0.5
    // give 0.55. runChannels hands over the two factors separately too, so both paths multiply
    // alike.
    float cab = reflected * 0.2f * 0.25f + direct;
    for (int k = 0; k < 3; ++k)
        cab = single(m_cabinet.m_modeFilter[k].processBiquad(tFLOAT(cab), c));

    if (m_miking.m_bypass)
        return cab;
    float m = 0.0f;
    for (int i = 0; i < m_miking.m_tapCount; ++i)
        m = m + m_miking.m_tapGain[i][c] * single(m_miking.m_tap[i][c]->process(tFLOAT(cab)));
    // Each channel has its own filter object here, so the history slot is always 0, unlike the
    // shared filters, which use slot c.
    for (int j = 0; j < m_miking.m_filterCount; ++j)
        m = single(m_miking.m_filter[2 * j + c].processBiquad(tFLOAT(m), 0));
    return single(m_miking.m_outputFilter.processFirstOrder(tFLOAT(m), c));
}

// Processes n samples of one channel in place, then the caller's `after` sections. At most
// kMaxAfter of these run, as the arrays in runChannels have room for no more; a negative count
// becomes 0.
template <typename tFLOAT, int tQUALITYMODE>
void speaker_model<tFLOAT, tQUALITYMODE>::processBlock(float* x, int n, int channel,
                                                      const ovxcCascadeSection<Filter, 1>* after,
                                                      int afterCount) noexcept
{
    float* const channels[1] = {x};
    afterCount = std::clamp(afterCount, 0, kMaxAfter);
    if (!m_cabinet.m_delay[4][channel])
    {
        for (int i = 0; i < n; ++i)
            x[i] = 0.0f;   // never prepared: nothing to run through
        // The caller's sections still run over the silence, so their own histories decay as they
        // would with sound going through.
        ovxcSectionLanesRun<float>(after, afterCount, channels, n);
        return;
    }
    const int slots[1] = {channel};
    runChannels<1>(channels, slots, n, after, afterCount);
}

// Processes both channels together in place, with `after` sections that are two streams wide.
template <typename tFLOAT, int tQUALITYMODE>
void speaker_model<tFLOAT, tQUALITYMODE>::processPair(float* left, float* right, int n,
                                                     const ovxcCascadeSection<Filter, 2>* after,
                                                     int afterCount) noexcept
{
    float* const channels[2] = {left, right};
    afterCount = std::clamp(afterCount, 0, kMaxAfter);
    if (!m_cabinet.m_delay[4][0] || !m_cabinet.m_delay[4][1])
    {
        // One channel may still be ready, so each goes through processBlock on its own. That call
        // gets no sections; they follow once for the pair, since running them in both places would
        // filter the sound twice.
        processBlock(left, n, 0);
        processBlock(right, n, 1);
        ovxcSectionLanesRun<float>(after, afterCount, channels, n);
        return;
    }
    const int slots[2] = {0, 1};
    runChannels<2>(channels, slots, n, after, afterCount);
}

// Runs the chain for tCOUNT streams at once, stream k using the history slot and delay lines of
// channel[k]. The callers have already checked that the cabinet's lines exist and clamped
// afterCount.
template <typename tFLOAT, int tQUALITYMODE>
template <int tCOUNT>
void speaker_model<tFLOAT, tQUALITYMODE>::runChannels(float* const (&x)[tCOUNT], const int (&channel)[tCOUNT],
                                                     int n, const ovxcCascadeSection<Filter, tCOUNT>* after,
                                                     int afterCount) noexcept
{
    using Stage = ovxcCascadeSection<Filter, tCOUNT>;
    using Delay = typename cabinetBox<tFLOAT, tQUALITYMODE>::Delay;
    auto single = [](tFLOAT v) { return static_cast<float>(v); };
    // The same filter object for every stream, each on its own channel's slot.
    auto shared = [&](Filter& filter, bool biquad) {
        Stage stage;
        for (int k = 0; k < tCOUNT; ++k)
        {
            stage.filter[k] = &filter;
            stage.slot[k] = channel[k];
        }
        stage.biquad = biquad;
        return stage;
    };

    // The cascades, from the designs (which hold still for the block).
    Stage speaker[10];
    // At most eight bands plus the low shelf and the low pass, which fills the ten places exactly.
    // Bands that are off take no place.
    int speakerCount = 0;
    for (int b = 0; b < 8; ++b)
        if (m_bandOn[b])
            speaker[speakerCount++] = shared(m_band[b], m_bandBiquad[b]);
    speaker[speakerCount++] = shared(m_lowShelf, true);
    speaker[speakerCount++] = shared(m_lowPass, true);
    // The owner's sections close the last cascade: the microphone's, or the box's without one.
    Stage modes[3 + kMaxAfter];
    for (int f = 0; f < 3; ++f)
        modes[f] = shared(m_cabinet.m_modeFilter[f], true);
    const int modeCount = m_miking.m_bypass ? 3 + afterCount : 3;
    for (int j = 3; j < modeCount; ++j)
        modes[j] = after[j - 3];
    // A microphone's filter stages are separate objects per channel, each on slot 0; the edge
    // shelf follows them.
    Stage microphone[4 + kMaxAfter];
    // With three filter stages and two closing sections, the stages take places 0 to 2, the edge
    // shelf 3 and the sections 4 and 5, six in all. The three stages a model can have, plus the
    // shelf, account for the 4 in the array's size.
    const int microphoneCount = m_miking.m_filterCount + 1 + afterCount;
    for (int j = 0; j < afterCount; ++j)
        microphone[m_miking.m_filterCount + 1 + j] = after[j];
    for (int j = 0; j < m_miking.m_filterCount; ++j)
    {
        for (int k = 0; k < tCOUNT; ++k)
        {
            microphone[j].filter[k] = &m_miking.m_filter[2 * j + channel[k]];
            microphone[j].slot[k] = 0;
        }
        microphone[j].biquad = true;
    }
    microphone[m_miking.m_filterCount] = shared(m_miking.m_outputFilter, false);
    // The summed reflections and the direct sound of every channel, side by side, ahead of the
    // resonances.
    ovxcCascadeSection<Filter, 2 * tCOUNT> split;
    // For two streams, lanes 0 and 1 carry the left and right reflections and lanes 2 and 3 the
    // left and right direct sound. The merging call further down takes its inputs in this same
    // split.
    for (int k = 0; k < tCOUNT; ++k)
    {
        split.filter[k] = &m_cabinet.m_reflectionFilter;
        split.filter[tCOUNT + k] = &m_cabinet.m_directFilter;
        split.slot[k] = split.slot[tCOUNT + k] = channel[k];
    }
    split.biquad = false;

    // Every stage over a whole run before the next: nothing feeds back. A stream's buffer holds
    // the distortion's output, then the cabinet's, then the microphone's.
    constexpr int kRun = 256;
    float s[tCOUNT][kRun];
    tFLOAT wide[kRun];
    // A run of a stream as the delay lines' sample type.
    auto lineInput = [&](const float* in, int m) -> const tFLOAT* {
        // The float build hands the input on without a copy. The double build returns the shared
        // scratch buffer, so the pointer holds only until the next use of `wide`, and delaySum has
        // to finish with it first.
        if constexpr (std::is_same_v<tFLOAT, float>)
            return in;
        else
        {
            for (int i = 0; i < m; ++i)
                wide[i] = tFLOAT(in[i]);
            return wide;
        }
    };
    // A block of 600 samples goes through as runs of 256, 256 and 88. Filter histories and ring
    // indices carry over, so the cuts make no difference to the sound.
    for (int at = 0; at < n; at += kRun)
    {
        const int m = n - at < kRun ? n - at : kRun;
        float* y[tCOUNT];
        float* sums[tCOUNT];
        for (int k = 0; k < tCOUNT; ++k)
        {
            y[k] = x[k] + at;
            sums[k] = s[k];
        }
        ovxcSectionLanesRun<float>(speaker, speakerCount, y, m);

        // The distortion, channels 0 and 1 side by side on the single-precision build.
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            // The index tCOUNT - 1 rather than 1 keeps this valid for a single stream too, where
            // the condition is simply false.
            if (tCOUNT == 2 && channel[0] == 0 && channel[tCOUNT - 1] == 1)
                m_dist.processPair(y[0], y[tCOUNT - 1], m);
            else
                for (int k = 0; k < tCOUNT; ++k)
                    m_dist.processBlock(y[k], m, channel[k]);
        }
        else
            for (int k = 0; k < tCOUNT; ++k)
            {
                for (int i = 0; i < m; ++i)
                    wide[i] = tFLOAT(y[k][i]);
                m_dist.processBlock(wide, m, channel[k]);
                for (int i = 0; i < m; ++i)
                    y[k][i] = single(wide[i]);
            }
        for (int k = 0; k < tCOUNT; ++k)
        {
            const int c = channel[k];
            Delay* lines[5];
            for (int d = 0; d < 5; ++d)
                lines[d] = m_cabinet.m_delay[d][c].get();
            // The sum goes to s[k] and y[k] is left alone, because the distorted sound in it is
            // still needed as the direct part of the mix.
            delaySum<5>(lines, lineInput(y[k], m), s[k], m, [](auto total, auto delayed, int) { return total + delayed; });
        }
        // The reflections' high pass and the direct sound's low pass, mixed, into the resonances.
        ovxcSectionLanesMergeRun<float>(split, 0.2f, 0.25f, modes, modeCount, sums, y, m);

        // Without a microphone the caller's sections have already run at the end of `modes`, so
        // this run is complete.
        if (m_miking.m_bypass)
            continue;
        for (int k = 0; k < tCOUNT; ++k)
        {
            const int c = channel[k];
            // Only the first m_tapCount entries are set; the null ones after them are not read,
            // since delaySum gets the matching count.
            Delay* lines[miking<tFLOAT, tQUALITYMODE>::kMaxTaps] = {};
            for (int t = 0; t < m_miking.m_tapCount && t < miking<tFLOAT, tQUALITYMODE>::kMaxTaps; ++t)
                lines[t] = m_miking.m_tap[t][c].get();
            auto weigh = [&](auto total, auto delayed, int t) { return total + m_miking.m_tapGain[t][c] * delayed; };
            const tFLOAT* in = lineInput(y[k], m);
            float* const sum = s[k];
            // One, two or four speakers (none before the microphone's first preparation), at
            // most kMaxTaps.
            const int taps = std::clamp(static_cast<int>(m_miking.m_tapCount), 0, miking<tFLOAT, tQUALITYMODE>::kMaxTaps);
            // delaySum needs its line count at compile time, so the count is compared with 0 to
            // kMaxTaps and the one match runs: taps of 2 calls delaySum<2>. With 0 taps,
            // delaySum<0> still fills the sum with zeros.
            [&]<std::size_t... tCOUNTS>(std::index_sequence<tCOUNTS...>) {
                ((taps == static_cast<int>(tCOUNTS)
                      ? delaySum<static_cast<int>(tCOUNTS)>(lines, in, sum, m, weigh)
                      : void()),
                 ...);
            }(std::make_index_sequence<miking<tFLOAT, tQUALITYMODE>::kMaxTaps + 1>{});
            float* const out = y[k];
            // The cascades work in place on y, so the microphone's sum has to be copied back
            // before its filters run.
            ovxcInLanes<float>(m, [&](int i, auto l) { ovxcStore(out + i, ovxcLoad<decltype(l)>(sum + i)); });
        }
        ovxcSectionLanesRun<float>(microphone, microphoneCount, y, m);
    }
}

// The templates are defined in this source file, so other sources can link only against the pairs
// named here: float with mode 0 and double with mode 1. A new pair needs its own line for all
// three classes.
template class cabinetBox<float, 0>;
template class cabinetBox<double, 1>;
template class miking<float, 0>;
template class miking<double, 1>;
template class speaker_model<float, 0>;
template class speaker_model<double, 1>;
