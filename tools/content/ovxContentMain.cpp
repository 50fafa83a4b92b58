// The factory content generator: writes the speaker model files, the cabinet impulses and the
// reverb impulses of the data folder from the descriptions in ovxContentModels.cpp.
//
//   ovxContentGenerator --out <data folder> [--stamp <file>]
//
// The same bytes on every run. Impulse files are ".ewav": RIFF WAVE, 32-bit float, 48 kHz, with
// the data-encoding chunk, written by the program's own chunk-file writer.

#include "ovxContentModels.h"
#include "ovxmmFileHandling.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kCabinetFrames = 8192;   // 171 ms: far below -100 dB at the end
constexpr int kEncoding = 1;           // the data-encoding number of our impulse files

bool writeImpulse(const std::filesystem::path& path, const std::vector<float>& interleaved, int channels)
{
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    ovxmmFileHandling file(wxString::FromUTF8(path.string()), OVX_MMFILE_RIFF, true);
    const int frames = static_cast<int>(interleaved.size() / static_cast<std::size_t>(channels));
    const bool ok = file.setDataEncoding(kEncoding, wxString())
                    && file.writeFloatWave(interleaved.data(), frames, channels, ovxContent::kRate) && file.close();
    if (!ok)
        std::fprintf(stderr, "ovxContentGenerator: could not write %s\n", path.string().c_str());
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path out, stamp;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        if (std::strcmp(argv[i], "--out") == 0)
            out = argv[i + 1];
        else if (std::strcmp(argv[i], "--stamp") == 0)
            stamp = argv[i + 1];
    }
    if (out.empty())
    {
        std::fprintf(stderr, "usage: ovxContentGenerator --out <data folder> [--stamp <file>]\n");
        return 2;
    }

    bool ok = true;
    std::error_code error;
    std::filesystem::create_directories(out / "speakers", error);
    for (const ovxContent::SpeakerType& type : ovxContent::speakerTypes())
    {
        const wxString path = ovxSpeakerModelFile::path(wxString::FromUTF8(out.string()), type.number);
        if (!ovxSpeakerModelFile::write(path, ovxContent::speakerBlock(type)))
        {
            std::fprintf(stderr, "ovxContentGenerator: could not write %s\n", path.utf8_str().data());
            ok = false;
        }
    }
    for (const ovxContent::CabinetImpulse& cabinet : ovxContent::cabinetImpulses())
        ok = writeImpulse(out / "impulses" / cabinet.file, ovxContent::renderCabinet(cabinet, kCabinetFrames), 1) && ok;
    for (const ovxContent::ReverbImpulse& reverb : ovxContent::reverbImpulses())
        ok = writeImpulse(out / "reverbs" / reverb.file, ovxContent::renderReverb(reverb), reverb.channels) && ok;

    if (!ok)
        return 1;
    if (!stamp.empty())
        std::ofstream(stamp) << "factory content written\n";
    return 0;
}
