#pragma once
// Reading impulse-response files (RIFF WAVE or Wave64, with or without the data encoding), shared
// by every impulse loader. A name from a preset is only ever opened for reading, and only as an
// impulse file: the path rules and the header checks below run before anything is allocated for
// the samples, so a damaged or hostile file is refused cheaply and changes nothing.
//
//   wxString path;
//   ovxImpulseStatus status = ovxImpulseFile::resolvePath(folder, name, relative, path);
//   ovxImpulseData data;
//   if (status == ovxImpulseStatus::ok)
//       status = ovxImpulseFile::read(path, limits, data);
//   if (status != ovxImpulseStatus::ok)
//       ovxImpulseFile::reportLoadFailure(path);    // "Could not load file %s", one box
//
// Threads: any thread but the audio thread (blocking file I/O, allocation); no shared state.

#include <wx/string.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

enum class ovxImpulseStatus : std::int32_t
{
    ok = 0,
    noName,          // empty name, or a stored name without its terminator
    outsideFolder,   // a relative name that is absolute or climbs out with ".."
    missing,         // nothing at the path
    notAFile,        // a directory, device or the like
    unreadable,      // exists, cannot be opened for reading
    notRiff,         // not a RIFF or Wave64 file, or an unknown data encoding
    badChannels,     // other than 1 or 2 channels (0 without a "fmt " chunk)
    badRate,         // sample rate outside 1 kHz .. 768 kHz
    tooLong,         // not one frame fits what the consumer holds once resampled to its rate
    noSamples,       // no frames, no "data" chunk, or a read that failed
    unknownFormat,   // a sample format the reader does not read (the extensible header among them)
    cutShort,        // the "data" chunk claims more bytes than the file holds
    badTargetRate,   // the consumer's own rate is not a positive finite number
    outOfMemory,
};

// What the consumer of an impulse can hold.
struct ovxImpulseLimits
{
    std::int32_t maxFrames = 1000000;     // frames read at most; a longer file is cut, not refused
    double targetRate = 0;                // the rate the samples will be resampled to (0: none)
    std::int64_t maxResampledFrames = 0;  // the most frames after resampling to targetRate (0: any); a
                                          // longer file is cut to what fits, not refused
};

// One file's samples: interleaved floats, channel 0 first, every value finite.
struct ovxImpulseData
{
    std::unique_ptr<float[]> samples;
    std::int32_t frames = 0;
    std::int32_t channels = 0;
    std::int32_t sampleRate = 0;
};

namespace ovxImpulseFile
{
inline constexpr std::int32_t kMinSampleRate = 1000;
inline constexpr std::int32_t kMaxSampleRate = 768000;

// The file a stored name stands for. relative: folder + name, joined as they stand (no separator
// added); the name may hold subfolders with '/' or '\' but may not be absolute or hold a ".."
// component. A relative name that is not there as written, below a folder ending in '/', is
// looked for without regard to letter case, one component at a time (a program made where file
// names ignore case naming "cab.wav" for the file "Cab.WAV"); the name as it stands is taken when
// it is there. Otherwise the name is the whole path. `path` is set in every case (for messages).
ovxImpulseStatus resolvePath(const wxString& folder, const wxString& name, bool relative, wxString& path);

// Checks the file and its header against the limits, then reads up to limits.maxFrames frames.
// On any failure `out` is left empty.
ovxImpulseStatus read(const wxString& path, const ovxImpulseLimits& limits, ovxImpulseData& out);

// The length a file of `frames` frames at `fileRate` has once resampled to `targetRate`, the way
// the impulse resampler computes it (single precision, truncated), in 64 bits.
std::int64_t resampledFrames(std::int64_t frames, double fileRate, double targetRate);

// The most frames at `fileRate` whose resampled length at `targetRate` stays within `maxResampled`
// (at least 1): where a file too long for its consumer is cut.
std::int32_t framesWithin(std::int64_t maxResampled, double fileRate, double targetRate);

// Words for the session log.
const char* describe(ovxImpulseStatus status);

// True for the refusals of a file that opened but gave no samples (no frames, no "data" chunk, a
// sample format the reader does not read, a file cut short): the loaders log "No impulse file
// loaded." for them.
constexpr bool gaveNoSamples(ovxImpulseStatus status)
{
    return status == ovxImpulseStatus::noSamples || status == ovxImpulseStatus::unknownFormat
           || status == ovxImpulseStatus::cutShort;
}

// Why a file was refused, as the user is told it (a sentence); empty where there is nothing to add.
const char* explain(ovxImpulseStatus status);

// Shows "Could not load file <path>" to the user, followed by why when the status says it, without
// making the caller wait: the box is handed to the GUI thread, and a box for the same path that is
// still waiting is not repeated.
void reportLoadFailure(const wxString& path, ovxImpulseStatus status = ovxImpulseStatus::ok);
// The same with the reason in the caller's words (none when empty).
void reportLoadFailure(const wxString& path, const std::string& why);

// Tells the user that the impulse file at `path` loaded but holds only silence, so the convolver
// adds nothing (a box handed to the GUI thread, as above).
void reportSilentImpulse(const wxString& path);

// A float file may hold samples up to 3.4e38, whose filtered, squared and resampled values
// overflow single precision. Above this peak (+120 dB) a channel is first brought to full scale;
// every loader sets the level afresh anyway, so only such files see the extra step.
inline constexpr float kOverloadPeak = 1.0e6f;

// Brings the channel of `frames` samples, `stride` apart, to full scale when its peak lies above
// kOverloadPeak; ordinary channels are left as they are, bit for bit.
template <typename T>
void fullScaleOverloaded(T* x, std::int32_t frames, std::int32_t stride = 1) noexcept
{
    T peak = 0;
    for (std::int32_t i = 0; i < frames; ++i)
        peak = std::fabs(x[i * stride]) > peak ? std::fabs(x[i * stride]) : peak;
    if (peak > static_cast<T>(kOverloadPeak))
        for (std::int32_t i = 0; i < frames; ++i)
            x[i * stride] /= peak;
}
} // namespace ovxImpulseFile
