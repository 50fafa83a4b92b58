// A program export file as a user imports it: through the engine's program import (the file
// chooser answers with the file), into the current slot of a bank, then loaded.
//
// Promises checked: a file that is refused leaves the slot as it was; a program that is taken,
// exported, imported again and exported again gives the same bytes.

#include "ovxFuzzSupport.h"

#include "Snd3Native_Nova.h"
#include "ovxPathChooser.h"
#include "ovxPresetManager.h"

#include <climits>

namespace
{
// Answers every file request with the path it holds.
class FixedChooser : public ovxPathChooser
{
public:
    wxString choosePath(const ovxPathRequest&) override { return path; }
    wxString path;
};

struct ProgramPlace
{
    ovxFormatWrapperLive wrapper;
    Snd3Native_Nova<float, 0> engine{&wrapper};
    FixedChooser chooser;
    int bank = -1;
    ProgramPlace()
    {
        engine.postCtor(-1, -1);
        engine.prepareProcessing();
        ovxSetPathChooser(&chooser);
        // One bank with a program in slot 0, which is current: every import replaces it.
        bank = engine.newBank();
        OVX_FUZZ_CHECK(bank >= 0);
        OVX_FUZZ_CHECK(engine.saveProgramToBank("fuzz", bank, "first", 0) == 0);
        OVX_FUZZ_CHECK(engine.loadProgram(0));
    }
    ovxFuzzBytes slot()
    {
        ovxFuzzBytes data;
        PRESET_HEADER header{};
        engine.getPresetManager()->getPresetContent(bank, 0, data, &header);
        data.insert(data.begin(), reinterpret_cast<const std::uint8_t*>(&header),
                    reinterpret_cast<const std::uint8_t*>(&header) + sizeof header);
        return data;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    static ProgramPlace place;
    if (size > INT_MAX)
        return 0;
    ovxPresetManager& manager = *place.engine.getPresetManager();

    const ovxFuzzBytes before = place.slot();
    place.chooser.path = fuzz.write("fuzz.Snd3program", data, size);
    const int id = place.engine.importProgram("Snd3program");
    if (id < 0)
    {
        OVX_FUZZ_CHECK(place.slot() == before);
        return 0;
    }
    OVX_FUZZ_CHECK(id == 0);  // the current slot was replaced
    place.engine.loadProgram(id);
    place.engine.loadProgram(0);  // slot 0 stays current, whatever the program held

    const wxString first = fuzz.file("first.Snd3program"), second = fuzz.file("second.Snd3program");
    OVX_FUZZ_CHECK(manager.exportPreset(place.bank, id, first));
    place.chooser.path = first;
    OVX_FUZZ_CHECK(place.engine.importProgram("Snd3program") == 0);
    OVX_FUZZ_CHECK(manager.exportPreset(place.bank, 0, second));
    OVX_FUZZ_CHECK(ovxFuzzPlace::read(first) == ovxFuzzPlace::read(second));
    return 0;
}
