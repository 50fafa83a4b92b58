#pragma once
// The skinned two-state button: it shows its on or its off image. By default a toggle (every press
// flips it); "STICKY" off makes it momentary (on only while pressed, released by the mouse-up or
// after releaseDelay); a "Group" above 0 makes it one of a radio group among its siblings. A press
// posts a button-clicked command event to the parent. GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <cstdint>

class ovxPushButton : public ovxControl
{
public:
    ovxPushButton();
    ovxPushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = "control");
    ~ovxPushButton() override;

    void OnDrawOverlay(wxDC& dc) override;
    void OnFocusLostHook(wxFocusEvent& event) override;
    void OnLeftDownHook(wxMouseEvent& event) override;
    void OnLeftUpHook(wxMouseEvent& event) override;
    void OnMouseMoveHook(wxMouseEvent& event) override;
    void OnDoubleClickHook(wxMouseEvent& event) override;
    void OnLeaveHook(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnTypeChanged(std::int32_t newType) override;
    bool OnDoComposeBitmap() override;
    void sendChangeEvent() override;

    // Sets the state from outside; with simulateClick the change runs as a click would (press and
    // release, event, group, edit callback). A momentary button takes both as false.
    void setValue(bool newState, bool simulateClick);
    using ovxControl::setValue;
    // Binds (or with null unbinds) a bool that mirrors every state change the button makes.
    void bindValue(bool* variable);
    bool isOn() const { return state; }
    // Switches the other members of the button's group off (nothing unless grouped and on).
    void updateGroup();

    // The two state images made from one off image: a soft shadow below and to the right, the on
    // image moved one pixel towards it. The caller owns both.
    static void buildShadowedImages(const ovxBitmap& off, ovxBitmap** onOut, ovxBitmap** offOut);

    // ---- fields, in declaration order ----

    ovxBitmap* onImage = nullptr;   // owned
    ovxBitmap* offImage = nullptr;   // owned
    std::int32_t group = 0;   // above 0: a radio group among the siblings
    bool state = false;
    bool sticky = true;   // toggle; false: momentary
    bool hoverSquare = false;   // dotted frame while the mouse is over the button
    bool hoverSuppressed = false;   // no frame at the next overlay paint (set on focus loss)
    bool* boundValue = nullptr;   // not owned

protected:
    bool m_bMouseOver = false;   // between a motion over the button and the leave
    void changeState(bool newState);   // stores, writes the bound bool, repaints at once
    void dropImages();

private:
    void postClick();

    wxDECLARE_DYNAMIC_CLASS(ovxPushButton);
};

class ovxPushButtonXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

protected:
    // The button's properties in their order: "BITMAP_PATH", "Type", "HSL_MODIFIERS", "Group",
    // "ovxToolTip", "STICKY", "HOVERING_SQUARE", "midiAware".
    void applyButtonProperties(ovxPushButton* button);

private:
    wxDECLARE_DYNAMIC_CLASS(ovxPushButtonXmlHandler);
};
