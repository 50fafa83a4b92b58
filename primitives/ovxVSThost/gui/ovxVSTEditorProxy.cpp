#include "ovxVSTEditorProxy.h"

#include "ovxByteText.h"
#include "ovxModulePanel.h"
#include "ovxSkinText.h"
#include "ovxSlider.h"
#include "ovxTrace.h"
#include "ovxWindowPlace.h"

#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cmath>
#include <dlfcn.h>

wxBEGIN_EVENT_TABLE(ovxVSTEditorProxy, wxDialog)
    EVT_CLOSE(ovxVSTEditorProxy::OnClose)
    EVT_TIMER(ovxVSTEditorProxy::kTimerId, ovxVSTEditorProxy::OnTimer)
    EVT_SCROLL_THUMBTRACK(ovxVSTEditorProxy::OnParamSlider)
wxEND_EVENT_TABLE()

namespace
{
// GTK 3's X11 calls, looked up in the process: the editor layer builds without GTK's headers, and
// a toolkit on another backend simply has no X11 windows to offer.
struct GtkX11
{
    void (*realize)(void*) = nullptr;
    void* (*getWindow)(void*) = nullptr;
    unsigned long (*xid)(void*) = nullptr;
    unsigned long (*x11WindowType)() = nullptr;
    int (*isA)(void*, unsigned long) = nullptr;

    bool complete() const { return realize && getWindow && xid && x11WindowType && isA; }
};

const GtkX11& gtkX11()
{
    static const GtkX11 entries = [] {
        GtkX11 e;
        e.realize = reinterpret_cast<void (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
        e.getWindow = reinterpret_cast<void* (*)(void*)>(dlsym(RTLD_DEFAULT, "gtk_widget_get_window"));
        e.xid = reinterpret_cast<unsigned long (*)(void*)>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
        e.x11WindowType = reinterpret_cast<unsigned long (*)()>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_type"));
        e.isA = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
        return e;
    }();
    return entries;
}
}

unsigned long ovxNativeX11Window(wxWindow* window)
{
    if (!window || !gtkX11().complete())
        return 0;
    void* widget = window->GetHandle();
    if (!widget)
        return 0;
    gtkX11().realize(widget);
    void* gdkWindow = gtkX11().getWindow(widget);
    if (!gdkWindow || !gtkX11().isA(gdkWindow, gtkX11().x11WindowType()))
        return 0;
    return gtkX11().xid(gdkWindow);
}

wxString ovxVSTEditorProxy::literalValueText(const std::string& text)
{
    // The slider prints its value text as a format.
    return ovxLiteralFormat(ovxTextFromBytes(text));
}

ovxVSTEditorProxy::ovxVSTEditorProxy(wxWindow* parent, ovxVSTEditorWindow** editorSlot, ovxVSThost* host)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
               "dialog")
{
    OVX_SCOPE("ovxVSTEditorProxy::ovxVSTEditorProxy");
    m_pHost = host;
    m_ppEditorSlot = editorSlot;
    if (m_ppEditorSlot)
        *m_ppEditorSlot = this;
    m_bHasEditor = host->hasEditor();
    if (m_bHasEditor && host->editorNeedsOtherToolkit())
    {
        OVX_TRACE(OVX_LOG_WARNING,
                  "The editor of %s is built on another major version of GTK than this program's and "
                  "cannot run here: showing its parameters instead",
                  host->getName().c_str());
        m_bHasEditor = false;
    }

    if (m_bHasEditor)
    {
        OVX_TRACE(OVX_LOG_STATUS, "Plugin has editor GUI");
        int width = 0, height = 0;
        if (host->getEditorRect(width, height))
        {
            setEditorClientSize(width, height);
            OVX_TRACE(OVX_LOG_VERBOSE, "Size of VST editor is %d x %d", width, height);
        }
        else
            OVX_TRACE(OVX_LOG_VERBOSE, "Unknown size of VST editor");
        m_uEmbeddedWindow = ovxNativeX11Window(this);
        if (m_uEmbeddedWindow == 0)
        {
            // Linux editors draw into an X11 window; without one the sliders stand in.
            OVX_TRACE(OVX_LOG_WARNING, "No X11 window for the editor of %s: showing its parameters instead",
                      host->getName().c_str());
            m_bHasEditor = false;
        }
        else
        {
            Show();
            host->openEditor(reinterpret_cast<void*>(m_uEmbeddedWindow));
            // Many editors know their size only once they are open.
            int openWidth = 0, openHeight = 0;
            if (host->getEditorRect(openWidth, openHeight) && (openWidth != width || openHeight != height))
            {
                setEditorClientSize(openWidth, openHeight);
                OVX_TRACE(OVX_LOG_VERBOSE, "Size of VST editor once open is %d x %d", openWidth, openHeight);
            }
        }
    }
    if (!m_bHasEditor)
        buildSimplifiedEditor();

    SetTitle(ovxTextFromBytes(host->getName()));
    m_pTimer = new wxTimer(this, kTimerId);
    m_pTimer->Start(kIdleMs);
}

void ovxVSTEditorProxy::buildSimplifiedEditor()
{
    OVX_TRACE(OVX_LOG_STATUS, "Plugin lacks editor GUI. Creating simplified GUI");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    const int count = std::min(m_pHost->getNumParams(), kMaxSliders);
    OVX_TRACE(OVX_LOG_TEXTDUMP, "Enumerating %d VST parameters", m_pHost->getNumParams());
    if (count <= 0)
    {
        // Nothing to fit: the window keeps the default size.
        Show();
        return;
    }
    // Many parameters scroll; a few fit the window exactly.
    auto* area = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    area->SetSizer(column);
    m_paramEntries.reserve(static_cast<size_t>(count));
    for (int index = 0; index < count; ++index)
    {
        ovxVSTParamEntry entry;
        entry.paramIndex = index;
        entry.label = m_pHost->getParamText(effGetParamLabel, index);
        entry.display = m_pHost->getParamText(effGetParamDisplay, index);
        entry.name = m_pHost->getParamText(effGetParamName, index);
        OVX_TRACE(OVX_LOG_TEXTDUMP, "Enumerating VST parameter: %s, %s, %s", entry.label.c_str(), entry.display.c_str(),
                  entry.name.c_str());
        entry.value = m_pHost->getParameter(index);

        auto* slider = new ovxSlider(area, wxID_ANY, wxDefaultPosition, wxSize(256, 16), wxNO_BORDER,
                                     wxDefaultValidator, "control");
        slider->fLog = -1.0f;
        slider->setType(2);
        slider->setBitmapPath("skins");
        slider->setVertical(false);
        slider->setLabel(ovxTextFromBytes(entry.label));
        slider->setMax(1.0f);
        slider->setMin(0.0f);
        slider->setValuePrintf(literalValueText(entry.display));
        slider->setValue(entry.value);
        column->Add(slider, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);

        entry.controlId = slider->GetId();
        entry.control = slider;
        m_paramEntries.push_back(std::move(entry));
    }
    column->Fit(area);
    const wxSize full = column->GetMinSize();
    area->SetMinSize(wxSize(full.x, std::min(full.y, kMaxScrollHeight)));
    area->SetScrollRate(0, 16);
    area->SetVirtualSize(full);
    sizer->Add(area, 1, wxEXPAND);
    Layout();
    Fit();
    // On a screen lower than the window (a netbook's 600 pixels) the sliders scroll in a lower
    // area, so that the whole window, its title bar and its last slider with it, stays on the screen.
    const int excess = GetSize().GetHeight() - ovxWorkAreaOf(*this).height;
    if (excess > 0)
    {
        area->SetMinSize(wxSize(full.x, std::max(kLeastScrollHeight, area->GetMinSize().GetHeight() - excess)));
        Layout();
        Fit();
    }
    Show();
}

ovxVSTEditorProxy::~ovxVSTEditorProxy()
{
    OVX_SCOPE("ovxVSTEditorProxy::~ovxVSTEditorProxy");
    delete m_pTimer;
    m_pTimer = nullptr;
    unprepareGUI();
    m_paramEntries.clear();
}

void ovxVSTEditorProxy::unprepareGUI()
{
    if (!m_pHost)
        return;
    OVX_SCOPE("ovxVSTEditorProxy::unprepareGUI");
    if (m_bHasEditor)
        m_pHost->closeEditor();
    if (m_ppEditorSlot && *m_ppEditorSlot == this)
        *m_ppEditorSlot = nullptr;
    m_pHost = nullptr;
    if (m_pTimer)
        m_pTimer->Stop();
}

bool ovxVSTEditorProxy::Destroy()
{
    OVX_SCOPE("ovxVSTEditorProxy::Destroy");
    unprepareGUI();
    // A top-level window is deleted at idle time, so that a handler of its own may call this.
    Hide();
    return wxDialog::Destroy();
}

bool ovxVSTEditorProxy::resizeEditor(int width, int height)
{
    if (!m_pHost || !m_bHasEditor)
        return false;
    setEditorClientSize(width, height);
    return true;
}

void ovxVSTEditorProxy::setEditorClientSize(int width, int height)
{
    const int scale = std::max(1, static_cast<int>(std::lround(GetContentScaleFactor())));
    // Rounded up: an odd size leaves a pixel to spare rather than cutting one off.
    SetClientSize((width + scale - 1) / scale, (height + scale - 1) / scale);
}

void ovxVSTEditorProxy::OnClose(wxCloseEvent&)
{
    OVX_SCOPE("ovxVSTEditorProxy::OnClose");
    Destroy();
}

void ovxVSTEditorProxy::OnTimer(wxTimerEvent&)
{
    if (!m_pHost)
        return;
    if (m_bHasEditor)
        m_pHost->idleEditor();
    m_pHost->reportCounts();
}

void ovxVSTEditorProxy::OnParamSlider(wxScrollEvent& event)
{
    if (!m_pHost)
        return;
    for (ovxVSTParamEntry& entry : m_paramEntries)
    {
        if (entry.controlId != event.GetId())
            continue;
        // Read as every skinned control's value is read: a whole number within the range while
        // Ctrl is held (the raw value then runs to one past the top, 2 here).
        entry.value = ovxModulePanel::controlValue(entry.control);
        m_pHost->setParameter(entry.paramIndex, entry.value);
        entry.display = m_pHost->getParamText(effGetParamDisplay, entry.paramIndex);
        entry.control->setValuePrintf(literalValueText(entry.display));
        entry.control->setValue(entry.value);
        return;
    }
}
