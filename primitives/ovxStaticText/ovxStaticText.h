#pragma once
// A one-line label drawn over the panel's background: rendered at double size into an enlarged copy
// of the background and halved again, so its edges are smooth on any face, with the font shrunk
// until the text fits. With an additional id a left click posts a button-clicked event with that id
// to the parent, and an optional dotted hover frame shows that it can be clicked. GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <cstdint>

class ovxStaticText : public ovxControl
{
public:
    ovxStaticText();
    ovxStaticText(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = "control");
    ~ovxStaticText() override;

    void OnDrawOverlay(wxDC& dc) override;
    void OnFocusLostHook(wxFocusEvent& event) override;
    void OnLeftDownHook(wxMouseEvent& event) override;
    void OnMouseMoveHook(wxMouseEvent& event) override;
    void OnLeaveHook(wxMouseEvent& event) override;
    bool OnDoComposeBitmap() override;

    void setLabel(const wxString& text);
    // The id of the XRC name (an empty name changes nothing).
    void setAdditionalID(const wxString& xrcName);
    // Fills an id that is not set yet: 0 and the reserved "no id" values leave none.
    void setAdditionalIDInt(int id);
    void setAutoShrink(bool on) { autoShrink = on; }
    // Whether a click posts an event (XRC ids are negative numbers in this toolkit, so the sign says
    // nothing).
    bool hasAdditionalId() const { return m_bHasAdditionalId; }

    // ---- fields, in declaration order ----

    wxString label;
    std::int32_t additionalId = -1;   // id of the event a left click posts
    bool hoverFrame = false;
    bool hoverSuppressed = false;
    bool autoShrink = true;
    std::int32_t textOffsetX = 0;   // double-resolution pixels
    std::int32_t textOffsetY = 0;   // double-resolution pixels; also lowers the font size
    bool leftAligned = false;
    std::int32_t halfTextWidth = 0;   // half the drawn text's width at double resolution
    bool bold = false;                // XRC "BOLD": the bold font, as the captions printed on a face

private:
    bool m_bHasAdditionalId = false;
    bool m_bMouseOver = false;

    wxDECLARE_DYNAMIC_CLASS(ovxStaticText);
};

class ovxStaticTextXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxStaticTextXmlHandler);
};
