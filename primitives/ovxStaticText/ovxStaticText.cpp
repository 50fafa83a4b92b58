/*
 * Draws a one-line label into the back buffer and can act as a click target. setLabel stores the
 * text and asks for a redraw, OnDoComposeBitmap renders it at double size and halves the result,
 * and OnDrawOverlay adds the hover frame on top from the state the mouse and focus hooks leave
 * behind. A left click posts a button event to the parent once an additional id is set.
 */
#include "ovxStaticText.h"

#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"
#include "ovxSkinOverlay.h"

#include <wx/xrc/xmlres.h>

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(ovxStaticText, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxStaticTextXmlHandler, wxXmlResourceHandler);

ovxStaticText::ovxStaticText() = default;

ovxStaticText::ovxStaticText(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxStaticText::~ovxStaticText() = default;

void ovxStaticText::setLabel(const wxString& text)
{
    label = text;
    // No images to load: the label alone makes the control drawable.
    imagesLoaded = true;
    refresh(false);
}

void ovxStaticText::setAdditionalID(const wxString& xrcName)
{
    if (xrcName.empty())
        return;
    additionalId = wxXmlResource::GetXRCID(xrcName);
    m_bHasAdditionalId = true;
}

void ovxStaticText::setAdditionalIDInt(int id)
{
    // An id already set wins. DoCreateResource reads the name first, so the number counts only
    // when no name was given.
    if (m_bHasAdditionalId)
        return;
    if (id == 0 || id == wxID_NONE || id == wxID_ANY)
    {
        additionalId = -1;
        return;
    }
    additionalId = id;
    m_bHasAdditionalId = true;
}

bool ovxStaticText::OnDoComposeBitmap()
{
    if (!backBuffer)
        return true;
    const int W = cachedWidth, H = cachedHeight;
    ovxBitmapPtr background;
    // Kept from before the text is drawn, and needed only for fading: with drawOpacity 0.25 it is
    // laid back over the result at 0.75.
    if (drawOpacity != 1.0f)
        background = std::make_shared<ovxBitmap>(*backBuffer);

    auto doubled = std::make_shared<ovxBitmap>(2 * W, 2 * H);
    doubled->doubleFrom(backBuffer.get());
    {
        ovxMemoryDC dc(*doubled);
        // Sizes from the control's height down, nine at most, kept within the font cache.
        const int top = 2 * H - 2 * textOffsetY;
        // With H = 20 and no offset, top is 40 and the sizes run from 38 down to 30. With H = 3
        // they run from 4 to 1. Since first is never below last, the loop measures the label at
        // least once; when nothing fits, the smallest size tried is used.
        const int first = std::clamp(top - 2, 1, 127), last = std::clamp(top - 10, 1, 127);
        int tw = 0, th = 0;
        for (int s = first; s >= last; --s)
        {
            dc.SetFont(*fontBunch->getFont(s, bold));
            dc.GetTextExtent(label, &tw, &th);
            if (!autoShrink || (tw <= 2 * W && th <= 2 * H))
                break;
        }
        // Serves two scales. For W = 50 and tw = 60 it is 30: the centred text starts at 50 - 30 =
        // 20 of 100 doubled pixels, and 30 is also its full width in control pixels, which
        // OnDrawOverlay uses for the frame of left-aligned text.
        halfTextWidth = tw / 2;
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        dc.SetTextForeground(GetForegroundColour());
        dc.DrawText(label, leftAligned ? 5 : W - halfTextWidth + textOffsetX, textOffsetY + 1);
    }
    backBuffer->halveFrom(doubled);
    if (background)
        backBuffer->alphaBlit(background.get(), 0, 0, 1.0f - drawOpacity);
    // Comes after the blend, so the background in the buffer is shifted along with the text.
    backBuffer->modifyHsl(hue, saturation, lightness, 1.0f);
    return true;
}

void ovxStaticText::OnDrawOverlay(wxDC& dc)
{
    if (hoverFrame && !hoverSuppressed && IsEnabled() && backBuffer && m_bMouseOver && mouseX >= 0 &&
        mouseX < cachedWidth && mouseY >= 0 && mouseY < cachedHeight)
        ovxDrawInvertedFrame(dc, *backBuffer,
                             leftAligned ? wxRect(0, 0, halfTextWidth + 8, cachedHeight)
                                         : wxRect(0, 0, cachedWidth, cachedHeight));
    // Suppression lasts for one overlay: OnFocusLostHook sets it, and the next draw clears it
    // whether or not a frame was due.
    hoverSuppressed = false;
}

void ovxStaticText::OnMouseMoveHook(wxMouseEvent&)
{
    m_bMouseOver = true;
    if (hoverFrame)
        Refresh(true);
}

void ovxStaticText::OnLeaveHook(wxMouseEvent&)
{
    m_bMouseOver = false;
    if (hoverFrame)
        Refresh(true);
}

void ovxStaticText::OnFocusLostHook(wxFocusEvent&)
{
    if (!hoverFrame)
        return;
    hoverSuppressed = true;
    Refresh(true);
}

void ovxStaticText::OnLeftDownHook(wxMouseEvent&)
{
    wxWindow* parent = GetParent();
    if (!m_bHasAdditionalId || !parent)
        return;
    wxCommandEvent event(wxEVT_COMMAND_BUTTON_CLICKED, additionalId);
    // Queued rather than handled here, so the parent's handler runs after this click has returned.
    parent->GetEventHandler()->AddPendingEvent(event);
}

// ---- XRC ----

bool ovxStaticTextXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxStaticText");
}

wxObject* ovxStaticTextXmlHandler::DoCreateResource()
{
    ovxStaticText* text = createControl<ovxStaticText>();
    wxString value;
    if (readText("SETLABEL", &value))
        text->setLabel(value);
    bool bold = false;
    if (readBoolean("BOLD", &bold))
        text->bold = bold;
    // An id name, not a text to show: read as written (the text reader would turn its '_' into '&').
    if (HasParam("setAdditionalID"))
        text->setAdditionalID(GetParamValue("setAdditionalID").Strip(wxString::both));
    long id = 0;
    if (readInteger("SetAdditionalID_int", &id))
        text->setAdditionalIDInt(static_cast<int>(std::clamp(id, -2147483647L, 2147483647L)));
    applyToolTip(text);
    return finishControl(text);
}
