/*
 * Puts skinned controls on a shown panel, feeds them made-up input and collects what they send and
 * draw. Controls come from XRC text, get the gradient background and are composed on demand; mouse
 * events go directly to their handlers, and the panel's bindings record the events that bubble up.
 * The modifier keys are shared by all tests of the binary, so both setup and teardown reset them.
 * Posted events and deletions wait until the queue is flushed, which taking the recorded events
 * does first.
 */
#include "ovxSkinControlTest.h"

#include "ovxGoldenImage.h"
#include "ovxPaths.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>

#include <cstdlib>
#include <set>

::testing::Environment* const g_skinGuiEnvironment = ::testing::AddGlobalTestEnvironment(new ovxGuiTestEnvironment);

namespace
{
// Both mouse events and the key query read these two flags, so a control sees the same modifiers
// whichever way it asks.
bool s_ctrl = false;
bool s_shift = false;
int s_resourceCounter = 0;
}   // namespace

void ovxSkinControlTest::SetUp()
{
    // Leaves SetUp at once when there is no display, with the frame and panel still null; TearDown
    // runs even then, hence its null checks.
    OVX_NEED_DISPLAY();
    static const bool handlers = (wxInitAllImageHandlers(), true);
    (void)handlers;
    ovxFailOnToolkitAsserts();
    g_installationPath = OVX_TEST_SKIN_DIR;
    holdKeys(false, false);
    m_frame = new wxFrame(nullptr, wxID_ANY, "skinned controls", wxPoint(0, 0), wxSize(420, 340));
    m_frame->SetClientSize(400, 300);
    m_panel = new wxPanel(m_frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 300));
    m_frame->Show();
    m_background = std::make_shared<ovxBitmap>(400, 300);
    // Red runs from 40 to 139 across and green from 60 to 134 down, a step every four pixels, so a
    // background copied from the wrong offset shows.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            m_background->setPixel(x, y, static_cast<unsigned char>(40 + x / 4), static_cast<unsigned char>(60 + y / 4),
                                   90, 255);
    // Scroll and command events propagate from a child to its parent, so one binding on the panel
    // hears the controls placed on it.
    m_panel->Bind(wxEVT_SCROLL_THUMBTRACK,
                  [this](wxScrollEvent& e) {
                      m_events.push_back({e.GetEventType(), e.GetId(), e.GetPosition()});
                  });
    for (const auto& type : {wxEVT_COMMAND_BUTTON_CLICKED, wxEVT_COMMAND_COMBOBOX_SELECTED, wxEVT_COMMAND_TEXT_UPDATED})
        m_panel->Bind(type,
                      [this](wxCommandEvent& e) {
                          m_events.push_back({e.GetEventType(), e.GetId(), e.GetInt()});
                      });
}

void ovxSkinControlTest::TearDown()
{
    holdKeys(false, false);
    ovxControl::hideValueTip();
    // A press without its release (a double click played alone) leaves the mouse captured.
    while (wxWindow* captured = wxWindow::GetCapture())
        captured->ReleaseMouse();
    // The controls forget the panel background before the windows go: a paint during the teardown
    // must not read the fixture's bitmap once it is gone.
    if (m_panel)
        for (wxWindow* child : m_panel->GetChildren())
            if (auto* control = dynamic_cast<ovxControl*>(child))
                control->parentBackground = nullptr;
    // Destroy only queues a top-level window for deletion; the flush after it carries that out
    // while the fixture captured by the event lambdas still exists.
    if (m_frame)
        m_frame->Destroy();
    flush();
}

// Takes ownership of the handler in either case, so the caller must not use the pointer
// afterwards.
void ovxSkinControlTest::addHandler(wxXmlResourceHandler* handler)
{
    // One instance per class for the whole binary.
    static std::set<const wxClassInfo*> added;
    // The key is the wx class info: a handler class that declares none of its own reports its
    // base's and would count as a duplicate of it.
    if (!added.insert(handler->GetClassInfo()).second)
    {
        delete handler;
        return;
    }
    wxXmlResource::Get()->AddHandler(handler);
}

wxObject* ovxSkinControlTest::loadObject(const wxString& objectXml, const wxString& name, const wxString& xrcClass)
{
    // Borderless, as the skin compiler writes every control (the toolkit would frame it otherwise).
    wxString xml = objectXml;
    // Only the first closing bracket is replaced, so the text must begin with the object's opening
    // tag, with no XML declaration or comment ahead of it.
    if (!xml.Contains("<style>"))
        xml.Replace(">", "><style>wxNO_BORDER</style>", false);
    const wxString text =
        "<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">" + xml +
        "</resource>";
    wxStringInputStream in(text);
    auto* doc = new wxXmlDocument;
    if (!doc->Load(in))
    {
        delete doc;
        return nullptr;
    }
    // Each object from a resource of its own, unloaded at once: the next object of the same name
    // comes from its own text.
    const wxString resourceName = wxString::Format("test_object_%d", ++s_resourceCounter);
    // LoadDocument takes ownership of the document, so it is deleted by hand only when parsing
    // failed above.
    if (!wxXmlResource::Get()->LoadDocument(doc, resourceName))
        return nullptr;
    wxObject* object;
    {
        wxLogNull quiet;
        object = wxXmlResource::Get()->LoadObject(m_panel, name, xrcClass);
    }
    wxXmlResource::Get()->Unload(resourceName);
    return object;
}

void ovxSkinControlTest::expectSurvivesDamagedProperties(const wxString& xrcClass, const wxString& baseProperties,
                                                         const std::vector<wxString>& properties)
{
    // Texts a damaged or hostile skin may hold where numbers, flags, names and formats belong.
    const char* const damaged[] = {"", "abc", "-1", "1e39", "nan", "-inf", "2147483648", "%s%n%x", "&lt;&gt;",
                                   "1 2 3 4 5"};
    for (const wxString& property : properties)
        for (const char* value : damaged)
        {
            // The damaged value comes before the base properties: XRC's parameter lookup returns
            // the first element of a name, so it wins over a base property of the same name.
            const wxString xml = "<object class=\"" + xrcClass +
                                 "\" name=\"IDS_DAMAGED\"><pos>30,30</pos>"
                                 "<size>40,40</size><" +
                                 property + ">" + value + "</" + property + ">" + baseProperties + "</object>";
            wxObject* object = loadObject(xml, "IDS_DAMAGED", xrcClass);
            // A null object ends the whole function, so the remaining values and properties are
            // not tried.
            ASSERT_NE(object, nullptr) << property << " = " << value;
            if (auto* control = dynamic_cast<ovxControl*>(object))
            {
                attachBackground(control);
                compose(control);
                control->setValue(0.5f);
                compose(control);
            }
            if (auto* window = dynamic_cast<wxWindow*>(object))
                window->Destroy();
            flush();
        }
}

void ovxSkinControlTest::attachBackground(ovxControl* control)
{
    // The control keeps the address of the fixture's own pointer, not a share of the bitmap, so it
    // must not outlive the fixture with this set.
    control->parentBackground = &m_background;
    control->OnBackgroundChanged();
    control->refresh(false);
}

void ovxSkinControlTest::place(wxWindow* window, int x, int y)
{
    window->Move(x, y);
    // The toolkit reports moves of child windows later, from its layout; report this one now.
    wxMoveEvent moved(wxPoint(x, y), window->GetId());
    moved.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(moved);
}

void ovxSkinControlTest::compose(ovxControl* control)
{
    control->dirty = true;
    control->composeBackBuffer();
}

void ovxSkinControlTest::mouse(wxWindow* window, wxEventType type, int x, int y, bool leftDown)
{
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.m_leftDown = leftDown;
    event.m_controlDown = s_ctrl;
    event.m_shiftDown = s_shift;
    event.SetEventObject(window);
    event.SetId(window->GetId());
    // ProcessEvent runs the handlers before it returns; whatever they post instead waits for
    // flush.
    window->GetEventHandler()->ProcessEvent(event);
}

void ovxSkinControlTest::holdKeys(bool ctrl, bool shift)
{
    s_ctrl = ctrl;
    s_shift = shift;
    ovxControl::setKeyQuery(
        [](int key)
        {
            if (key == WXK_CONTROL)
                return s_ctrl;
            if (key == WXK_SHIFT)
                return s_shift;
            // Other keys read as up, whatever the real keyboard holds.
            return false;
        });
}

void ovxSkinControlTest::flush()
{
    if (!wxTheApp)
        return;
    // Idle handling may queue further events, hence several rounds; the fixed count stops a
    // handler that keeps asking for idle time from holding the test here.
    for (int i = 0; i < 4; ++i)
    {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

std::vector<ovxRecordedEvent> ovxSkinControlTest::takeEvents()
{
    flush();
    std::vector<ovxRecordedEvent> events;
    // The swap empties the record, so a test can drop the events of its preparation by calling
    // this once before the step it checks.
    events.swap(m_events);
    return events;
}

::testing::AssertionResult ovxSkinControlTest::matchesGoldenImage(const std::string& name, const ovxBitmap& image,
                                                                  int tolerance, double outlierShare)
{
    // Checked before the golden file is compared or written, so an empty image cannot become a
    // reference.
    if (image.GetWidth() <= 0 || image.GetHeight() <= 0)
        return ::testing::AssertionFailure() << name << ": the image is empty";
    ovxBitmap copy(image);
    return ovxMatchesGoldenImage(name, copy.toImage(), {tolerance, outlierShare});
}
