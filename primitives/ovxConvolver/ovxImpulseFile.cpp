#include "ovxImpulseFile.h"

#include "ovxFile.h"
#include "ovxMessage.h"
#include "ovxTrace.h"
#include "ovxmmFileHandling.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace {

const char* const kSource = "primitives/ovxConvolver/ovxImpulseFile";

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

bool isSeparator(wxUniChar c)
{
    return c == '/' || c == '\\';
}

// A relative name stays inside its folder: not absolute (no leading separator, no drive letter)
// and no ".." component, with either separator.
bool staysInside(const wxString& name)
{
    if (name.empty())
        return false;
    if (isSeparator(name[0]))
        return false;
    if (name.length() >= 2 && name[1] == ':')
        return false;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= name.length(); ++i)
    {
        if (i == name.length() || isSeparator(name[i]))
        {
            if (name.Mid(start, i - start) == "..")
                return false;
            start = i + 1;
        }
    }
    return true;
}

// The entry of `folder` named `component` but for letter case, the first in byte order when there
// are several; empty when there is none.
wxString entryIgnoringCase(const wxString& folder, const wxString& component)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(ovxNativeFileName(folder), error);
    if (error)
        return wxString();
    wxString found;
    for (const std::filesystem::directory_entry& entry : entries)
    {
        const wxString name(entry.path().filename().c_str(), *wxConvFileName);
        if (!name.empty() && name.CmpNoCase(component) == 0 && (found.empty() || name.Cmp(found) < 0))
            found = name;
    }
    return found;
}

// A name written where file names ignore letter case ("amps/cab.wav" for the file "Amps/Cab.WAV"):
// every component that is not there as written is taken as the folder has it. The name stays as
// it is when the path is there, or when some component has no such kin.
wxString matchLetterCase(const wxString& folder, const wxString& name)
{
    // Only a name below a folder of its own: a folder without its closing slash is joined to the
    // name's first component, which is no entry of it.
    std::error_code error;
    if (!folder.EndsWith("/") || std::filesystem::exists(ovxNativeFileName(folder + name), error))
        return name;
    wxString done;
    std::size_t start = 0;
    while (start <= name.length())
    {
        std::size_t end = name.find('/', start);
        if (end == wxString::npos)
            end = name.length();
        const wxString component = name.Mid(start, end - start);
        wxString taken = component;
        if (!component.empty() && component != "."
            && !std::filesystem::exists(ovxNativeFileName(folder + done + component), error))
        {
            taken = entryIgnoringCase(folder + done, component);
            if (taken.empty())
                return name;
        }
        done += taken;
        if (end < name.length())
            done += "/";
        start = end + 1;
    }
    return done;
}

// The first bytes of the file decide between RIFF and Wave64 (whose outer id is a GUID that also
// begins with "riff").
std::int32_t fileKind(const std::string& path)
{
    std::uint8_t head[16] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return -1;
    const std::size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    const std::uint8_t* wave64 = ovxmmFileHandling::tableId(OVX_MMFILE_WAVE64, OVX_CHUNK_RIFF);
    if (got == sizeof(head) && wave64 != nullptr && std::memcmp(head, wave64, 16) == 0)
        return OVX_MMFILE_WAVE64;
    return OVX_MMFILE_RIFF;
}

} // namespace

namespace ovxImpulseFile
{

ovxImpulseStatus resolvePath(const wxString& folder, const wxString& name, bool relative, wxString& path)
{
    if (!relative)
    {
        path = name;
        return name.empty() ? ovxImpulseStatus::noName : ovxImpulseStatus::ok;
    }
    path = folder + name;
    if (name.empty())
        return ovxImpulseStatus::noName;
    if (!staysInside(name))
        return ovxImpulseStatus::outsideFolder;
    // Presets written on Windows separate folders with '\' and may name a file in other letter
    // cases than the disk holds it in.
    wxString portable = name;
    portable.Replace("\\", "/");
    const wxString onDisk = matchLetterCase(folder, portable);
    if (onDisk != portable)
        trace(kSource, __LINE__, OVX_LOG_STATUS, "Impulse %s found as %s", utf8(portable).c_str(), utf8(onDisk).c_str());
    path = folder + onDisk;
    return ovxImpulseStatus::ok;
}

std::int64_t resampledFrames(std::int64_t frames, double fileRate, double targetRate)
{
    if (frames <= 0)
        return 0;
    const float source = static_cast<float>(fileRate);
    const float target = static_cast<float>(targetRate);
    if (!(source > 0.0f) || !(target > 0.0f) || source == target)
        return frames;
    const double length = static_cast<double>(static_cast<float>(frames) * (target / source));
    if (!std::isfinite(length) || length >= 9.0e18)
        return INT64_MAX;
    return static_cast<std::int64_t>(length);
}

std::int32_t framesWithin(std::int64_t maxResampled, double fileRate, double targetRate)
{
    const double estimate = static_cast<double>(maxResampled) * fileRate / targetRate;
    std::int32_t fits = estimate >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(estimate);
    while (fits > 1 && resampledFrames(fits, fileRate, targetRate) > maxResampled)
        --fits;
    return fits < 1 ? 1 : fits;
}

ovxImpulseStatus read(const wxString& path, const ovxImpulseLimits& limits, ovxImpulseData& out)
{
    out = ovxImpulseData{};
    if (path.empty())
        return ovxImpulseStatus::noName;
    if (limits.targetRate != 0 && !(std::isfinite(limits.targetRate) && limits.targetRate > 0))
        return ovxImpulseStatus::badTargetRate;

    // Decide from the path alone first: a preset's name must never open a device or a directory.
    const std::string native = ovxNativeFileName(path);
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(native, error);
    if (!std::filesystem::exists(status))
        return ovxImpulseStatus::missing;
    if (!std::filesystem::is_regular_file(status))
        return ovxImpulseStatus::notAFile;
    const std::int32_t kind = fileKind(native);
    if (kind < 0)
        return ovxImpulseStatus::unreadable;

    // Quiet: the file may be gone again by now (a sync tool, a copy half done), and the caller
    // reports the refusal in its one box; the reader's own box would hold up the loading thread.
    ovxmmFileHandling reader(path, kind, false, true);
    if (!reader.isOpen())
        return ovxImpulseStatus::notRiff;
    const std::int32_t channels = reader.getChannels();
    if (channels != 1 && channels != 2)
    {
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Impulse file with %d channels refused", channels);
        return ovxImpulseStatus::badChannels;
    }
    const std::int32_t rate = reader.getSampleRate();
    if (rate < kMinSampleRate || rate > kMaxSampleRate)
    {
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Impulse file at %d Hz refused", rate);
        return ovxImpulseStatus::badRate;
    }
    const std::int64_t fileFrames = reader.getLengthInFrames();
    if (fileFrames <= 0)
        return ovxImpulseStatus::noSamples;
    if (!reader.readsSampleFormat())
    {
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Impulse file of format %d, %d bits refused", reader.getFormatTag(),
              reader.getBitsPerSample());
        return ovxImpulseStatus::unknownFormat;
    }
    std::int32_t frames = static_cast<std::int32_t>(std::min<std::int64_t>(fileFrames, limits.maxFrames));
    if (fileFrames > frames)
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Impulse of %lld frames at %d Hz cut to its first %d frames",
              static_cast<long long>(fileFrames), rate, frames);
    if (reader.getFramesHeld() < frames)
    {
        trace(kSource, __LINE__, OVX_LOG_VERBOSE, "Impulse file of %lld frames holds only %lld",
              static_cast<long long>(fileFrames), static_cast<long long>(reader.getFramesHeld()));
        return ovxImpulseStatus::cutShort;
    }
    if (limits.targetRate > 0 && limits.maxResampledFrames > 0
        && resampledFrames(frames, rate, limits.targetRate) > limits.maxResampledFrames)
    {
        // A long reverb at a high run rate (four times a 96 kHz host in the mix-down engine): its
        // start plays, as that of a file beyond maxFrames does, and only the tail that does not fit
        // is left out. Refusing it would leave the program without the reverb that the same file
        // gives it in the other engine.
        const std::int32_t whole = frames;
        frames = framesWithin(limits.maxResampledFrames, rate, limits.targetRate);
        if (resampledFrames(frames, rate, limits.targetRate) > limits.maxResampledFrames)
            return ovxImpulseStatus::tooLong;
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Impulse of %d frames at %d Hz cut to %d frames to stay within %lld at %g Hz",
              whole, rate, frames, static_cast<long long>(limits.maxResampledFrames), limits.targetRate);
    }

    std::int32_t got = 0;
    float* samples = nullptr;
    try
    {
        samples = reader.readFloatSamples(frames, &got, OVX_CHUNK_DATA);
    }
    catch (const std::bad_alloc&)
    {
        return ovxImpulseStatus::outOfMemory;
    }
    if (samples == nullptr || got <= 0)
    {
        delete[] samples;
        return ovxImpulseStatus::noSamples;
    }
    out.samples.reset(samples);
    out.frames = got;
    out.channels = channels;
    out.sampleRate = rate;
    return ovxImpulseStatus::ok;
}

const char* describe(ovxImpulseStatus status)
{
    switch (status)
    {
    case ovxImpulseStatus::ok: return "loaded";
    case ovxImpulseStatus::noName: return "no file name";
    case ovxImpulseStatus::outsideFolder: return "the name leaves its folder";
    case ovxImpulseStatus::missing: return "the file does not exist";
    case ovxImpulseStatus::notAFile: return "not a regular file";
    case ovxImpulseStatus::unreadable: return "the file cannot be read";
    case ovxImpulseStatus::notRiff: return "not a readable RIFF or Wave64 file";
    case ovxImpulseStatus::badChannels: return "neither 1 nor 2 channels";
    case ovxImpulseStatus::badRate: return "sample rate outside 1 kHz .. 768 kHz";
    case ovxImpulseStatus::tooLong: return "too long at the rate it would run at";
    case ovxImpulseStatus::noSamples: return "no samples could be read";
    case ovxImpulseStatus::unknownFormat: return "a sample format the reader does not read";
    case ovxImpulseStatus::cutShort: return "the file ends before its samples do";
    case ovxImpulseStatus::badTargetRate: return "the convolver's rate is not usable";
    case ovxImpulseStatus::outOfMemory: return "out of memory";
    }
    return "unknown";
}

const char* explain(ovxImpulseStatus status)
{
    switch (status)
    {
    case ovxImpulseStatus::ok: return "";
    case ovxImpulseStatus::noName: return "";
    case ovxImpulseStatus::outsideFolder: return "The name leads out of the folder of impulse files.";
    case ovxImpulseStatus::missing: return "The file does not exist.";
    case ovxImpulseStatus::notAFile: return "It is not a file.";
    case ovxImpulseStatus::unreadable: return "The file cannot be read.";
    case ovxImpulseStatus::notRiff: return "It is not a WAV or Wave64 file that can be read.";
    case ovxImpulseStatus::badChannels: return "An impulse file holds one or two channels.";
    case ovxImpulseStatus::badRate: return "Its sample rate lies outside 1 kHz to 768 kHz.";
    case ovxImpulseStatus::tooLong: return "It is too long for the rate it would run at.";
    case ovxImpulseStatus::noSamples: return "It holds no samples.";
    case ovxImpulseStatus::unknownFormat:
        return "Its sample format cannot be read. An impulse file holds PCM samples of 8, 16, 20, 22, 24 or 32 bits\n"
               "or floating-point samples of 32 or 64 bits, under the plain WAV format header\n"
               "(not the extensible one, which some programs write for 24 and 32 bits).";
    case ovxImpulseStatus::cutShort: return "The file ends before its samples do: it may have been cut short.";
    case ovxImpulseStatus::badTargetRate: return "The convolver's sample rate is not usable.";
    case ovxImpulseStatus::outOfMemory: return "There is not enough memory to load it.";
    }
    return "";
}

void reportLoadFailure(const wxString& path, ovxImpulseStatus status)
{
    reportLoadFailure(path, std::string(explain(status)));
}

void reportLoadFailure(const wxString& path, const std::string& why)
{
    if (why.empty())
        ovxPostMessage(wxOK, "Could not load file %s", utf8(path).c_str());
    else
        ovxPostMessage(wxOK, "Could not load file %s\n\n%s", utf8(path).c_str(), why.c_str());
}

void reportSilentImpulse(const wxString& path)
{
    ovxPostMessage(wxOK | wxICON_WARNING, "The impulse file %s\nis silent: every sample is 0, so it adds no sound.",
                   utf8(path).c_str());
}

} // namespace ovxImpulseFile
