// RIFF and Wave64 files as the sample-file reader takes them (impulse responses arrive this way):
// the format, the samples of "data" and "edat", the data encoding, and a walk over every chunk.
//
// Promises checked: every sample read is a finite number; samples that were read, written with our
// writer and read again come back bit for bit, with their channel count and rate.

#include "ovxFuzzSupport.h"

#include "ovxmmFileHandling.h"

#include <cmath>
#include <memory>

namespace
{
constexpr std::int32_t kMaxFrames = 1 << 16;

struct Samples
{
    std::unique_ptr<float[]> data;
    std::int32_t frames = 0;
    std::int32_t channels = 0;
    std::int32_t rate = 0;
};

Samples readSamples(ovxmmFileHandling& file, std::int32_t chunk)
{
    Samples s;
    s.channels = file.getChannels();
    s.rate = file.getSampleRate();
    s.data.reset(file.readFloatSamples(kMaxFrames, &s.frames, chunk));
    OVX_FUZZ_CHECK((s.data == nullptr) == (s.frames == 0));
    if (s.data)
    {
        OVX_FUZZ_CHECK(s.frames > 0 && s.frames <= kMaxFrames && s.channels > 0);
        for (std::int64_t i = 0, n = std::int64_t(s.frames) * s.channels; i < n; ++i)
            OVX_FUZZ_CHECK(std::isfinite(s.data[static_cast<std::size_t>(i)]));
    }
    return s;
}

void roundTrip(const Samples& s, std::int32_t kind)
{
    if (!s.data || s.channels > 32767 || s.rate < 1 || std::int64_t(s.rate) * s.channels * 4 > UINT32_MAX)
        return;  // what the writer refuses to write
    const wxString path = ovxFuzzPlace::get().file("written.wav");
    {
        ovxmmFileHandling out(path, kind, true);
        OVX_FUZZ_CHECK(out.writeFloatWave(s.data.get(), s.frames, s.channels, s.rate));
        OVX_FUZZ_CHECK(out.close());
    }
    ovxmmFileHandling in(path, kind, false);
    OVX_FUZZ_CHECK(in.isOpen());
    OVX_FUZZ_CHECK(in.getChannels() == s.channels && in.getSampleRate() == s.rate);
    Samples back = readSamples(in, OVX_CHUNK_DATA);
    OVX_FUZZ_CHECK(back.frames == s.frames);
    OVX_FUZZ_CHECK(std::memcmp(back.data.get(), s.data.get(), sizeof(float) * std::size_t(s.frames) * std::size_t(s.channels)) == 0);
}

void readAs(const wxString& path, std::int32_t kind)
{
    ovxmmFileHandling file(path, kind, false);
    if (!file.isOpen())
        return;
    file.getLengthInFrames();
    file.getBitsPerSample();
    file.getFormatTag();
    const Samples data = readSamples(file, OVX_CHUNK_DATA);
    readSamples(file, OVX_CHUNK_EDAT);
    std::int32_t number = 0;
    wxString text;
    file.getDataEncoding(number, text);
    roundTrip(data, kind);

    // Every chunk, as a reader of extra chunks walks them.
    if (!file.Open(path, false))
        return;
    for (int i = 0; i < 4096; ++i)
    {
        std::uint8_t* payload = nullptr;
        std::int32_t length = 0, index = -1;
        if (!file.readNextChunk(payload, length, index))
            break;
        OVX_FUZZ_CHECK(length >= 0 && (payload != nullptr || length == 0));
        file.getChunkName();
        delete[] payload;
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    const wxString path = fuzz.write("fuzz.wav", data, size);
    readAs(path, OVX_MMFILE_RIFF);
    readAs(path, OVX_MMFILE_WAVE64);
    return 0;
}
