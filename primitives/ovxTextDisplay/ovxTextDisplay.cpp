/*
 * Shows rows of small black text on a background picture, or on the plain window colour, with an
 * optional highlight image blended over them. The composed result is cached in backBuffer: setText
 * and OnSize delete it, and the next OnPaint has composeBackBuffer build it again. setType loads
 * both images from imageFolder, so the folder has to be set first, as the XRC handler does.
 */
#include "ovxTextDisplay.h"

#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"
#include "ovxPaths.h"
#include "ovxTrace.h"

#include <wx/dcclient.h>
#include <wx/filename.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(ovxTextDisplay, wxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxTextDisplayXmlHandler, wxXmlResourceHandler);

wxBEGIN_EVENT_TABLE(ovxTextDisplay, wxControl) EVT_PAINT(ovxTextDisplay::OnPaint)
    EVT_ERASE_BACKGROUND(ovxTextDisplay::OnEraseBackground) EVT_SIZE(ovxTextDisplay::OnSize) wxEND_EVENT_TABLE()

        ovxTextDisplay::ovxTextDisplay()
{
    init();
}

ovxTextDisplay::ovxTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                               const wxValidator& validator, const wxString& name)
    : wxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
    init();
}

void ovxTextDisplay::init()
{
    // Both constructors come through here, so a display made by the default constructor and Create
    // has its fonts before the first paint.
    fontBunch = new ovxFontBunch("");
    rows[0] = "Welcome...";
}

ovxTextDisplay::~ovxTextDisplay()
{
    delete backBuffer;
    delete background;
    delete fontBunch;
    delete highlight;
}

void ovxTextDisplay::setType(int newType)
{
    OVX_SCOPE("ovxTextDisplay::setType");
    type = newType;
    // One trailing separator is cut because the format adds its own: "skins/a/" with type 2 gives
    // "skins/a/textdisplay_highlight_2.png" below the installation folder.
    wxString folder = imageFolder.empty() ? wxString("resources/images") : imageFolder;
    if (folder.EndsWith("/"))
        folder.RemoveLast();
    else if (folder.EndsWith("\\"))
        folder.RemoveLast();
    const wxString highlightPath =
        wxString::Format("%s/%s/textdisplay_highlight_%d.png", g_installationPath, folder, type);
    // Each image is replaced only when its file exists; otherwise the one already held, if any,
    // stays.
    if (wxFileName::FileExists(highlightPath))
    {
        delete highlight;
        highlight = new ovxBitmap(highlightPath, wxBITMAP_TYPE_ANY);
    }
    const wxString backgroundPath =
        wxString::Format("%s/%s/textdisplay_background_%d.png", g_installationPath, folder, type);
    if (wxFileName::FileExists(backgroundPath))
    {
        delete background;
        background = new ovxBitmap(backgroundPath, wxBITMAP_TYPE_ANY);
    }
}

void ovxTextDisplay::setText(const wxString& text, int row)
{
    if (row < 0 || row >= kRows)
        return;
    rows[row] = text;
    // Without this the new text would not appear, since composeBackBuffer keeps a buffer that
    // exists.
    delete backBuffer;
    backBuffer = nullptr;
    Refresh(true);
}

void ovxTextDisplay::setRowCount(int count)
{
    // The range keeps the drawing loop inside rows; a count of -1 becomes 0 and draws no text.
    rowCount = std::clamp(count, 0, kRows);
}

void ovxTextDisplay::OnSize(wxSizeEvent&)
{
    const wxSize size = GetClientSize();
    width = size.GetWidth();
    height = size.GetHeight();
    // Without a background image the buffer was made to the old client size.
    delete backBuffer;
    backBuffer = nullptr;
}

void ovxTextDisplay::composeBackBuffer()
{
    if (backBuffer)
        return;
    // Without a background image the display has no size of its own: it shows its window's size
    // in its background colour.
    if (background && background->IsOk())
    {
        // The buffer takes the picture's size, not the window's, and OnPaint draws it unscaled
        // from the top-left corner.
        backBuffer = new ovxBitmap(background->GetWidth(), background->GetHeight());
        backBuffer->copyRectFrom(background, 0, 0, background->GetWidth(), background->GetHeight(), 0, 0);
    }
    else
    {
        const wxSize size = GetClientSize();
        // A window may have no client area yet, and a bitmap needs at least one pixel each way.
        backBuffer = new ovxBitmap(std::max(1, size.GetWidth()), std::max(1, size.GetHeight()));
        backBuffer->fill(GetBackgroundColour(), true);
    }
    {
        // The block ends the DC's hold on the buffer before the highlight is blended into it.
        ovxMemoryDC dc(*backBuffer);
        dc.SetFont(*fontBunch->getFont(11, false));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(*wxBLACK);
        // Rows are 11 pixels apart from a top margin of 5: row 0 starts at y = 5, row 2 at 27.
        for (int i = 0; i < rowCount; ++i)
            dc.DrawText(rows[i], 5, 5 + 11 * i);
    }
    // Blended last, so that it lies over the text as well as the background.
    if (highlight)
        backBuffer->alphaBlit(highlight, 0, 0, 1.0f);
}

void ovxTextDisplay::OnPaint(wxPaintEvent&)
{
    // Created even if nothing gets drawn: a paint handler has to make a wxPaintDC, or the window
    // system may keep asking for the repaint.
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    width = size.GetWidth();
    height = size.GetHeight();
    composeBackBuffer();
    if (backBuffer && backBuffer->IsOk())
        dc.DrawBitmap(backBuffer->asWxBitmap(), 0, 0, false);
}

wxSize ovxTextDisplay::DoGetBestSize() const
{
    // The picture decides the size when there is one; otherwise the display is content with the
    // size it has.
    if (background && background->IsOk())
        return wxSize(background->GetWidth(), background->GetHeight());
    return GetSize();
}

// ---- XRC ----

bool ovxTextDisplayXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxTextDisplay");
}

wxObject* ovxTextDisplayXmlHandler::DoCreateResource()
{
    // XRC may pass in an existing object to fill; otherwise one is made here. Either way the
    // window itself comes from the Create call that follows.
    ovxTextDisplay* display = m_instance ? wxStaticCast(m_instance, ovxTextDisplay) : new ovxTextDisplay;
    display->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0), wxDefaultValidator,
                    "control");
    wxString folder;
    if (readText("BITMAP_PATH", &folder))
        display->imageFolder = folder;
    long number = 0;
    // Read after BITMAP_PATH, because setType builds its file paths from imageFolder at once. The
    // clamp keeps the number within int for the cast.
    if (readInteger("TYPE", &number))
        display->setType(static_cast<int>(std::clamp(number, -1L, 99999L)));
    if (readInteger("ROWS", &number))
        display->setRowCount(static_cast<int>(std::clamp(number, -1L, 100L)));
    SetupWindow(display);
    return display;
}
