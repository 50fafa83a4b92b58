// The properties a skin's XRC file gives the skinned controls, as their XRC handlers read them. The
// input is the property texts, separated by zero bytes, in the order of ovxFuzzProperties
// (ovxFuzzSkin.h); each goes, escaped so that the document stays well formed, into one object of
// every control class, which is loaded onto a panel. The XML parser is the toolkit's; what is fuzzed
// is our reading of the texts (numbers, integers, switches, paths, printf formats).
//
// Promises checked: every object is made; a skinned control's value, bounds and normalised value
// are numbers and it composes its face.
// Needs a display (tools/fuzz.sh starts a private one when there is none).

#include "ovxFuzzSkin.h"

#include <cmath>

namespace
{
ovxFuzzToolkit& toolkit()
{
    // The toolkit first: at exit the scratch folder goes while the toolkit's conversions still live.
    static ovxFuzzToolkit started("fuzz_xrc_properties");
    ovxFuzzPlace::get();
    return started;
}
}  // namespace

extern "C" bool ovxFuzzDisplayReady()
{
    return toolkit().panel != nullptr;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzToolkit& started = toolkit();
    if (!started.panel)
        return 0;
    const std::string properties = ovxFuzzPropertiesOf(data, size);
    for (const ovxFuzzControlClass& control : ovxFuzzControls)
    {
        wxObject* made = ovxFuzzLoadControl(started.panel, control.name, properties);
        OVX_FUZZ_CHECK(made != nullptr);
        if (auto* skinned = dynamic_cast<ovxControl*>(made))
        {
            OVX_FUZZ_CHECK(std::isfinite(skinned->getValue()));
            OVX_FUZZ_CHECK(std::isfinite(skinned->upperBound()));
            OVX_FUZZ_CHECK(std::isfinite(skinned->getValueNormalized()));
            skinned->getIntValue();
            skinned->composeBackBuffer();
        }
        if (auto* window = dynamic_cast<wxWindow*>(made))
            window->Destroy();
    }
    return 0;
}
