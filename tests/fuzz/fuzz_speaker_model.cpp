// Speaker model files ("speakers/model_<n>.eq8") as a speaker module loads them: the parser on the
// bytes, and the model's file load into a speaker of each engine build (which rewrites an
// old-layout file in the current one), then a burst of samples through the prepared speaker.
//
// Promises checked: a file of either length reads to a block whose current image reads back to the
// same block; an old-layout file, once loaded, lies on disk in the current layout holding that same
// block; the speaker plays finite samples whatever the file held.

#include "ovxFuzzSupport.h"

#include "ovxTestSpeaker.h"
#include "speaker_model.h"

#include <wx/filename.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int kModel = 7;

template <typename tFLOAT, int tQUALITYMODE>
void playModel(const wxString& folder, float rate)
{
    speaker_model<tFLOAT, tQUALITYMODE> model;
    model.loadModelFileFrom(folder, rate, kModel);
    model.designFixedFilters(rate);
    ovxPrepareTestSpeaker(model, rate);
    for (int i = 0; i < 256; ++i)
    {
        const float x = i == 0 ? 1.0f : 0.3f * std::sin(0.05f * static_cast<float>(i));
        OVX_FUZZ_CHECK(std::isfinite(model.process(x, i & 1)));
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    eq8Block block;
    const ovxSpeakerModelLayout layout = ovxSpeakerModelFile::parse(data, size, block);
    if (layout != ovxSpeakerModelLayout::invalid)
    {
        const auto image = ovxSpeakerModelFile::encode(block);
        eq8Block again;
        OVX_FUZZ_CHECK(ovxSpeakerModelFile::parse(image.data(), image.size(), again) == ovxSpeakerModelLayout::current);
        OVX_FUZZ_CHECK(std::memcmp(&again, &block, sizeof block) == 0);
    }

    const wxString folder = fuzz.folder();
    const wxString path = ovxSpeakerModelFile::path(folder, kModel);
    wxFileName::Mkdir(folder + "/speakers", wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    {
        wxFile out(path, wxFile::write);
        if (size > 0)
            out.Write(data, size);
    }
    playModel<float, 0>(folder, 48000.0f);
    if (layout == ovxSpeakerModelLayout::old)
    {
        const ovxFuzzBytes rewritten = ovxFuzzPlace::read(path);
        eq8Block stored;
        OVX_FUZZ_CHECK(ovxSpeakerModelFile::parse(rewritten.data(), rewritten.size(), stored) ==
                       ovxSpeakerModelLayout::current);
        OVX_FUZZ_CHECK(std::memcmp(&stored, &block, sizeof block) == 0);
    }
    playModel<double, 1>(folder, 192000.0f);
    return 0;
}
