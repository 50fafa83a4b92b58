// The properties a skin's XRC file gives the skinned controls, as their XRC handlers read them. The
// input is the property texts, separated by zero bytes, in the order of kProperties; each goes,
// escaped so that the document stays well formed, into one object of every control class, which
// is loaded onto a panel. The XML parser is the toolkit's; what is fuzzed is our reading of the
// texts (numbers, integers, switches, paths, printf formats).
//
// Promises checked: every object is made; its value, bounds and normalised value are numbers.
// Needs a display (tools/fuzz.sh starts a private one when there is none).

#include "ovxFuzzSupport.h"

#include "ovxSlider.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
const char* const kProperties[] = {"fValue", "fMin", "fMax", "fLog", "midiAware", "IsVertical", "Type",
                                   "Label", "ValuePrintf", "Unit", "INTEGER_LOCKED", "HSL_MODIFIERS",
                                   "ovxToolTip", "BITMAP_PATH", "size", "pos", "style"};
// The control classes with an XRC handler; a new control adds its class and handler here.
const char* const kControls[] = {"ovxSlider"};

struct Toolkit
{
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    Toolkit()
    {
        if (!std::getenv("DISPLAY"))
            return;
        static char name[] = "fuzz_xrc_properties";
        static char* argv[] = {name, nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv))
            return;
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::EnableLogging(false);
        wxXmlResource::Get()->InitAllHandlers();
        wxXmlResource::Get()->AddHandler(new ovxSliderXmlHandler);
        frame = new wxFrame(nullptr, wxID_ANY, "fuzz");
        panel = new wxPanel(frame);
    }
    // Ended as it was started; the end takes the frame and the handlers along.
    ~Toolkit()
    {
        if (frame)
            wxEntryCleanup();
    }
};

// A byte as a character that XML 1.0 allows in text, escaped where it would be markup.
void appendEscaped(std::string& xml, unsigned char byte)
{
    switch (byte)
    {
    case '&': xml += "&amp;"; return;
    case '<': xml += "&lt;"; return;
    case '>': xml += "&gt;"; return;
    default: break;
    }
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
        byte = '?';
    if (byte < 0x80)
        xml.push_back(static_cast<char>(byte));
    else
    {
        // Latin-1 as UTF-8, so that every byte stands for one character.
        xml.push_back(static_cast<char>(0xc0 | (byte >> 6)));
        xml.push_back(static_cast<char>(0x80 | (byte & 0x3f)));
    }
}

std::string propertiesOf(const std::uint8_t* data, std::size_t size)
{
    std::string xml;
    std::size_t at = 0;
    for (const char* property : kProperties)
    {
        if (at >= size)
            break;
        xml += std::string("<") + property + ">";
        for (; at < size && data[at] != 0; ++at)
            appendEscaped(xml, data[at]);
        ++at;
        xml += std::string("</") + property + ">";
    }
    return xml;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The toolkit first: at exit the scratch folder goes while the toolkit's conversions still live.
    static Toolkit toolkit;
    ovxFuzzPlace::get();
    if (!toolkit.panel)
        return 0;
    const std::string properties = propertiesOf(data, size);
    for (const char* control : kControls)
    {
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resource><object class=\"") +
                                control + "\" name=\"fuzzed\">" + properties + "</object></resource>";
        wxMemoryInputStream stream(xml.data(), xml.size());
        auto* document = new wxXmlDocument(stream);
        OVX_FUZZ_CHECK(document->IsOk());
        wxXmlResource::Get()->LoadDocument(document, "fuzzed");
        wxObject* made = wxXmlResource::Get()->LoadObject(toolkit.panel, "fuzzed", control);
        wxXmlResource::Get()->Unload("fuzzed");
        OVX_FUZZ_CHECK(made != nullptr);
        auto* skinned = wxDynamicCast(made, ovxControl);
        OVX_FUZZ_CHECK(skinned != nullptr);
        OVX_FUZZ_CHECK(std::isfinite(skinned->getValue()));
        OVX_FUZZ_CHECK(std::isfinite(skinned->upperBound()));
        OVX_FUZZ_CHECK(std::isfinite(skinned->getValueNormalized()));
        skinned->getIntValue();
        skinned->Destroy();
    }
    return 0;
}
