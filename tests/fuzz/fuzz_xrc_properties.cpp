// The properties a skin's XRC file gives the skinned controls, as their XRC handlers read them. The
// input is the property texts, separated by zero bytes, in the order of kProperties; each goes,
// escaped so that the document stays well formed, into one object of every control class, which
// is loaded onto a panel. The XML parser is the toolkit's; what is fuzzed is our reading of the
// texts (numbers, integers, switches, paths, printf formats).
//
// Promises checked: every object is made; a skinned control's value, bounds and normalised value
// are numbers and it composes its face.
// Needs a display (tools/fuzz.sh starts a private one when there is none).

#include "ovxFuzzSupport.h"

#include "ovxDropDown.h"
#include "ovxFilmStripControl.h"
#include "ovxFilmStripControl2.h"
#include "ovxGraph.h"
#include "ovxKnob.h"
#include "ovxNeedleDisplay.h"
#include "ovxPerspectiveButton.h"
#include "ovxPushButton.h"
#include "ovxSimpleProgress.h"
#include "ovxSlider.h"
#include "ovxStaticBitmap.h"
#include "ovxStaticText.h"
#include "ovxTextDisplay.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Every property name a control handler reads, then the window's own; the input fills them in
// this order, and each handler picks out its own.
const char* const kProperties[] = {
    "fValue", "fMin", "fMax", "fLog", "midiAware", "Type", "TYPE", "BITMAP_PATH", "BitmapFile", "Label",
    "ValuePrintf", "Unit", "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip", "IsVertical", "MOVEMENT_WEIGHT",
    "ROWS", "STICKY", "Editable", "Group", "SETLABEL", "LabelAtTop", "LabelSize", "TopLabel", "BottomLabel",
    "toplabeloffsety", "bottomlabeloffsety", "fMinAngle", "fMaxAngle", "needlelength", "needlex", "needley",
    "ALINEARITY_X", "ALINEARITY_Y", "DepthFactor", "ShapeID", "HOVERING_SQUARE", "INTERNAL_Y_OFFSET",
    "setAdditionalID", "SetAdditionalID_int", "Extra", "size", "pos", "style"};

// Every control class with an XRC handler; a new control adds its class and handler here.
struct ControlClass
{
    const char* name;
    wxXmlResourceHandler* (*makeHandler)();
};
template <typename tHANDLER>
wxXmlResourceHandler* makeHandler()
{
    return new tHANDLER;
}
const ControlClass kControls[] = {
    {"ovxDropDown", makeHandler<ovxDropDownXmlHandler>},
    {"ovxFilmStripControl", makeHandler<ovxFilmStripControlXmlHandler>},
    {"ovxFilmStripControl2", makeHandler<ovxFilmStripControl2XmlHandler>},
    {"ovxGraph", makeHandler<ovxGraphXmlHandler>},
    {"ovxKnob", makeHandler<ovxKnobXmlHandler>},
    {"ovxNeedleDisplay", makeHandler<ovxNeedleDisplayXmlHandler>},
    {"ovxPerspectiveButton", makeHandler<ovxPerspectiveButtonXmlHandler>},
    {"ovxPushButton", makeHandler<ovxPushButtonXmlHandler>},
    {"ovxSimpleProgress", makeHandler<ovxSimpleProgressXmlHandler>},
    {"ovxSlider", makeHandler<ovxSliderXmlHandler>},
    {"ovxStaticBitmap", makeHandler<ovxStaticBitmapXmlHandler>},
    {"ovxStaticText", makeHandler<ovxStaticTextXmlHandler>},
    {"ovxTextDisplay", makeHandler<ovxTextDisplayXmlHandler>},
};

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
        // A failed toolkit check is a finding of its own, reported at once: left to the toolkit it
        // would wait on a dialog until the input counts as hanging.
        wxSetAssertHandler([](const wxString& file, int line, const wxString& func, const wxString& cond,
                              const wxString& msg) {
            std::fprintf(stderr, "wxWidgets assertion %s in %s (%s:%d): %s\n", static_cast<const char*>(cond.utf8_str()),
                         static_cast<const char*>(func.utf8_str()), static_cast<const char*>(file.utf8_str()), line,
                         static_cast<const char*>(msg.utf8_str()));
            std::abort();
        });
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::EnableLogging(false);
        wxXmlResource::Get()->InitAllHandlers();
        for (const ControlClass& control : kControls)
            wxXmlResource::Get()->AddHandler(control.makeHandler());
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
    for (const ControlClass& control : kControls)
    {
        const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resource><object class=\"") +
                                control.name + "\" name=\"fuzzed\">" + properties + "</object></resource>";
        wxMemoryInputStream stream(xml.data(), xml.size());
        auto* document = new wxXmlDocument(stream);
        OVX_FUZZ_CHECK(document->IsOk());
        wxXmlResource::Get()->LoadDocument(document, "fuzzed");
        wxObject* made = wxXmlResource::Get()->LoadObject(toolkit.panel, "fuzzed", control.name);
        wxXmlResource::Get()->Unload("fuzzed");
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
