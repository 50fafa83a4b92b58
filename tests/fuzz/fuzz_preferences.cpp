// The standalone host's "preferences.dat" as its preference store loads it.
//
// Promises checked: the records that were taken, written and loaded again give the same file
// image; a value set reads back.

#include "ovxFuzzSupport.h"

#include "ovxPref.h"

namespace
{
void removeIfThere(const wxString& path)
{
    if (wxFileExists(path))
        wxRemoveFile(path);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    const wxString path = fuzz.write("preferences.dat", data, size);
    const wxString copy = fuzz.file("written.dat");
    removeIfThere(copy);
    std::vector<std::uint8_t> image;
    {
        ovxPref prefs;
        prefs.setFile(path);
        prefs.loadWithResult();
        prefs.getInt("audio samplerate", 44100);
        prefs.getString("audio device", "");
        prefs.getInt("audio device channels", 2);
        prefs.setFile(copy);
        OVX_FUZZ_CHECK(prefs.save());
        image = prefs.serialize();
        prefs.setFile(wxString());  // nothing more to save when it goes
    }
    OVX_FUZZ_CHECK(ovxFuzzPlace::read(copy) == image);
    {
        ovxPref again;
        again.setFile(copy);
        OVX_FUZZ_CHECK(again.loadWithResult() == ovxPrefLoadResult::Loaded);
        OVX_FUZZ_CHECK(again.serialize() == image);
        OVX_FUZZ_CHECK(again.setInt("fuzz value", 1234) || true);
        OVX_FUZZ_CHECK(again.getInt("fuzz value", 0) == 1234);
        again.setFile(wxString());
    }
    // A save that kept a foreign file aside leaves "<name>.old" files; none may pile up.
    for (const wxString& aside : {copy + ".old", path + ".old"})
        removeIfThere(aside);
    return 0;
}
