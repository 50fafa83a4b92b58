// A bank file as a user imports it, and a bank image as a host hands it over: through the preset
// manager's import and the engine's setBank.
//
// Promises checked: a bank that is refused leaves no bank behind; a bank that is taken, exported,
// imported again and exported again gives the same bytes (but for the bank id the import gives it);
// its first programs load or are refused.

#include "ovxFuzzSupport.h"

#include "Snd3Native_Nova.h"
#include "ovxPresetManager.h"

#include <climits>

namespace
{
struct BankPlace
{
    ovxFormatWrapperLive wrapper;
    Snd3Native_Nova<float, 0> engine{&wrapper};
    ovxPresetManager* manager = nullptr;
    BankPlace()
    {
        engine.postCtor(-1, -1);
        engine.prepareProcessing();
        manager = engine.getPresetManager();
        // A bank of our own stays, so that an imported bank is never the last one (which is
        // emptied rather than deleted).
        if (manager->getFirstAvailableBankID() < 0)
            manager->newBank();
    }
};

std::size_t bankCount(ovxPresetManager& manager)
{
    manager.buildCache();
    return manager.getCachedBankNames().size();
}

// Loads the first programs of the bank into the engine (the chunk reader has a target of its own).
void useBank(BankPlace& place, int bankId)
{
    OVX_FUZZ_CHECK(place.engine.selectBank(bankId));
    int loaded = 0;
    for (const CACHED_NAME& program : place.manager->getCachedPresetNames(bankId))
        if (loaded++ < 4)
            place.engine.loadProgram(program.id);
}

ovxFuzzBytes withoutBankId(ovxFuzzBytes image)
{
    if (image.size() >= 8)
        std::memset(image.data() + 4, 0, 4);
    return image;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    static BankPlace place;
    ovxPresetManager& manager = *place.manager;
    if (size > INT_MAX)
        return 0;

    const std::size_t banks = bankCount(manager);
    const wxString path = fuzz.write("fuzz.bank", data, size);
    const int id = manager.importBank(path);
    if (id < 0)
    {
        OVX_FUZZ_CHECK(bankCount(manager) == banks);
    }
    else
    {
        useBank(place, id);
        const wxString first = fuzz.file("first.bank"), second = fuzz.file("second.bank");
        OVX_FUZZ_CHECK(manager.exportBank(id, first));
        const int again = manager.importBank(first);
        OVX_FUZZ_CHECK(again >= 0);
        OVX_FUZZ_CHECK(manager.exportBank(again, second));
        OVX_FUZZ_CHECK(withoutBankId(ovxFuzzPlace::read(first)) == withoutBankId(ovxFuzzPlace::read(second)));
        manager.deleteBank(again);
        manager.deleteBank(id);
        OVX_FUZZ_CHECK(bankCount(manager) == banks);
    }

    // The same bytes as a host's bank chunk.
    if (place.engine.setBank(data, static_cast<int>(size)))
    {
        const int hosted = place.engine.getCurrentBankID();
        OVX_FUZZ_CHECK(hosted >= 0);
        useBank(place, hosted);
        manager.deleteBank(hosted);
    }
    OVX_FUZZ_CHECK(bankCount(manager) == banks);
    return 0;
}
