// What the fuzz targets of skinned controls share: the property names a skin's XRC file gives the
// control handlers, every control class with its handler, the toolkit they need (started once, a
// failed toolkit check reported at once), and the reading of an input's property texts into one
// XRC object of a class, loaded onto a panel.
//
// The property texts are separated by zero bytes, in the order of ovxFuzzProperties; each goes,
// escaped so that the document stays well formed, into the object. The XML parser is the
// toolkit's; what is fuzzed is our reading of the texts (numbers, integers, switches, paths,
// printf formats).
#pragma once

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
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/panel.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Every property name a control handler reads, then the window's own; an input fills them in
// this order, and each handler picks out its own.
inline const char* const ovxFuzzProperties[] = {
    "fValue", "fMin", "fMax", "fLog", "midiAware", "Type", "TYPE", "BITMAP_PATH", "BitmapFile", "Label",
    "ValuePrintf", "Unit", "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip", "IsVertical", "MOVEMENT_WEIGHT",
    "ROWS", "STICKY", "Editable", "Group", "SETLABEL", "LabelAtTop", "LabelSize", "TopLabel", "BottomLabel",
    "toplabeloffsety", "bottomlabeloffsety", "fMinAngle", "fMaxAngle", "needlelength", "needlex", "needley",
    "ALINEARITY_X", "ALINEARITY_Y", "DepthFactor", "ShapeID", "HOVERING_SQUARE", "INTERNAL_Y_OFFSET",
    "setAdditionalID", "SetAdditionalID_int", "Extra", "size", "pos", "style"};

// Every control class with an XRC handler; a new control adds its class and handler here.
struct ovxFuzzControlClass
{
    const char* name;
    wxXmlResourceHandler* (*makeHandler)();
};
template <typename tHANDLER>
wxXmlResourceHandler* ovxFuzzMakeHandler()
{
    return new tHANDLER;
}
inline const ovxFuzzControlClass ovxFuzzControls[] = {
    {"ovxDropDown", ovxFuzzMakeHandler<ovxDropDownXmlHandler>},
    {"ovxFilmStripControl", ovxFuzzMakeHandler<ovxFilmStripControlXmlHandler>},
    {"ovxFilmStripControl2", ovxFuzzMakeHandler<ovxFilmStripControl2XmlHandler>},
    {"ovxGraph", ovxFuzzMakeHandler<ovxGraphXmlHandler>},
    {"ovxKnob", ovxFuzzMakeHandler<ovxKnobXmlHandler>},
    {"ovxNeedleDisplay", ovxFuzzMakeHandler<ovxNeedleDisplayXmlHandler>},
    {"ovxPerspectiveButton", ovxFuzzMakeHandler<ovxPerspectiveButtonXmlHandler>},
    {"ovxPushButton", ovxFuzzMakeHandler<ovxPushButtonXmlHandler>},
    {"ovxSimpleProgress", ovxFuzzMakeHandler<ovxSimpleProgressXmlHandler>},
    {"ovxSlider", ovxFuzzMakeHandler<ovxSliderXmlHandler>},
    {"ovxStaticBitmap", ovxFuzzMakeHandler<ovxStaticBitmapXmlHandler>},
    {"ovxStaticText", ovxFuzzMakeHandler<ovxStaticTextXmlHandler>},
    {"ovxTextDisplay", ovxFuzzMakeHandler<ovxTextDisplayXmlHandler>},
};

// The toolkit with every control handler, a frame and a panel for the controls; none of them
// without a display. A target that makes one defines ovxFuzzDisplayReady (ovxFuzzReplay.cpp) to
// say whether its panel was made. Shown when asked, so that the controls are real windows a press can focus
// and a drag can capture the mouse for.
struct ovxFuzzToolkit
{
    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
    explicit ovxFuzzToolkit(const char* program, bool shown = false)
    {
        if (!std::getenv("DISPLAY"))
            return;
        static std::string name;
        name = program;
        static char* argv[] = {name.data(), nullptr};
        int argc = 1;
        wxApp::SetInstance(new wxApp);
        if (!wxEntryStart(argc, argv))
            return;
        ovxFuzzFailOnToolkitChecks();
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxLog::EnableLogging(false);
        wxXmlResource::Get()->InitAllHandlers();
        for (const ovxFuzzControlClass& control : ovxFuzzControls)
            wxXmlResource::Get()->AddHandler(control.makeHandler());
        frame = new wxFrame(nullptr, wxID_ANY, "fuzz", wxPoint(20, 20), wxSize(400, 300));
        panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
        if (shown)
        {
            frame->Show();
            for (int i = 0; i < 5; ++i)
            {
                wxTheApp->ProcessPendingEvents();
                wxYield();
            }
        }
    }
    // Ended as it was started; the end takes the frame and the handlers along.
    ~ovxFuzzToolkit()
    {
        if (frame)
            wxEntryCleanup();
    }
};

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define OVX_FUZZ_LEAK_CHECKED 1
#endif
#endif

// The leak checker looks away while it lives: a target's start, which makes the toolkit's caches
// of the first windows, paints, popups and fonts (GTK's, fontconfig's, D-Bus's; some hold their
// blocks where the checker does not see them) before the first input.
struct ovxFuzzLeaksUnwatched
{
    ovxFuzzLeaksUnwatched()
    {
#ifdef OVX_FUZZ_LEAK_CHECKED
        __lsan_disable();
#endif
    }
    ~ovxFuzzLeaksUnwatched()
    {
#ifdef OVX_FUZZ_LEAK_CHECKED
        __lsan_enable();
#endif
    }
    ovxFuzzLeaksUnwatched(const ovxFuzzLeaksUnwatched&) = delete;
    ovxFuzzLeaksUnwatched& operator=(const ovxFuzzLeaksUnwatched&) = delete;
};

#ifdef OVX_FUZZ_SKIN_DIR
#ifdef OVX_FUZZ_LEAK_CHECKED
// Fontconfig keeps the patterns of every font it matched for later, by offsets the leak checker
// does not follow: the first drawing at a new size would count as a leak. Its blocks are no
// finding. (Defined here for the targets that draw with the test skin, one source file each.)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif

// The test skin's images as the scratch folder's "skins", where the controls look for their faces:
// copies, since the folder is removed at exit, which must not reach into the build's own.
inline void ovxFuzzCopyTestSkin()
{
    const wxString to = ovxFuzzPlace::get().file("skins");
    wxFileName::Mkdir(to, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxArrayString files;
    wxDir::GetAllFiles(OVX_FUZZ_SKIN_DIR "/skins", &files, wxEmptyString, wxDIR_FILES);
    for (const wxString& file : files)
        wxCopyFile(file, to + "/" + wxFileName(file).GetFullName());
}
#endif

// A byte as a character that XML 1.0 allows in text, escaped where it would be markup.
inline void ovxFuzzAppendEscaped(std::string& xml, unsigned char byte)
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

// The property elements of the input's texts. With an end byte the texts stop at its first
// occurrence (outside it stands for itself, as every other byte). *used (when given) is where the
// texts ended: after the last text's zero, or after the end byte.
inline std::string ovxFuzzPropertiesOf(const std::uint8_t* data, std::size_t size, int endByte = -1,
                                       std::size_t* used = nullptr)
{
    std::string xml;
    std::size_t at = 0;
    bool ended = false;
    for (const char* property : ovxFuzzProperties)
    {
        if (at >= size || ended)
            break;
        xml += std::string("<") + property + ">";
        for (; at < size && data[at] != 0; ++at)
        {
            if (data[at] == endByte)
            {
                ended = true;
                break;
            }
            ovxFuzzAppendEscaped(xml, data[at]);
        }
        ++at;
        xml += std::string("</") + property + ">";
    }
    if (used)
        *used = at < size ? at : size;
    return xml;
}

// One object of the class with the property elements, loaded onto the parent; null when none is
// made. The document must be well formed whatever the input: a broken one is a finding.
inline wxObject* ovxFuzzLoadControl(wxWindow* parent, const char* className, const std::string& properties)
{
    const std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><resource><object class=\"") +
                            className + "\" name=\"fuzzed\">" + properties + "</object></resource>";
    wxMemoryInputStream stream(xml.data(), xml.size());
    auto* document = new wxXmlDocument(stream);
    OVX_FUZZ_CHECK(document->IsOk());
    wxXmlResource::Get()->LoadDocument(document, "fuzzed");
    wxObject* made = wxXmlResource::Get()->LoadObject(parent, "fuzzed", className);
    wxXmlResource::Get()->Unload("fuzzed");
    return made;
}
