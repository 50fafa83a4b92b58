#pragma once
// The base of every skinned control: one float value with bounds (a falling pair swaps and marks
// the control inverted), an optional logarithmic warp, integer mode (locked, or while Ctrl is held),
// a remembered default, bound external variables, the skin image folder and type with colour
// offsets, a back buffer composed only when dirty, mouse handling with the edit callback, the one
// value tip all controls share, and the right-click MIDI learn menu. GUI thread only.
//
// A derived control overrides the hooks it needs:
//
//   class ovxGauge : public ovxControl
//   {
//       bool OnLoadBitmaps() override;       // load the skin images of imageFolder and type
//       bool OnDoComposeBitmap() override;   // draw onto backBuffer (its background is already there)
//       void sendChangeEvent() override;     // tell the parent the value
//   };
//
// Fields are public: module panels set parentBackground, callback, midiLearnEnabled, inputLocked and
// releaseDelay, and derived controls read and write the rest.

#include "ovxBitmap.h"
#include "ovxEditorAccess.h"

#include <wx/control.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>

class ovxFontBunch;
class ovxTipWindow;
class wxMenu;

// The id of the control base's one-shot release timer.
inline constexpr int OVX_CONTROL_TIMER_ID = 436;

class ovxControl : public wxControl
{
public:
    // Two-step form for XRC: fields reset; the handler calls wxControl::Create later.
    ovxControl();
    // Creates the window (style plus wxNO_BORDER), then resets the fields.
    ovxControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
               const wxString& name = "control");
    ~ovxControl() override;

    // Every field back to its default.
    void reset();

    // ---- value model ----

    // Float check (denormal -> 0, not finite -> 0.5, both traced), store, and once both bounds are
    // set: clamp to minValue..upper, mirror when inverted, write the bound variables, and redraw
    // (updating the value tip this control owns) when the value changed on an enabled control.
    // Sends no event.
    void setValue(float x);
    void setValueAndDefault(float x);
    void setValueWithDefault(float x, float d);
    // False when no default was ever given.
    bool resetToDefault();
    // The logical value: mirrored back when inverted. Once both bounds are set, within them as they
    // are at the call (a value set in integer mode may lie above maxValue once Ctrl is let go).
    float getValue();
    // getValue rounded down, limited to the whole numbers between the bounds.
    std::int32_t getIntValue();
    // normalize(value); once both bounds are set, within 0..1.
    float getValueNormalized();
    // (x - minValue) / (upper - minValue); equal bounds give 0. Bounds further apart than the
    // largest float are measured in double.
    float normalize(float x);
    // minValue + y (upper - minValue), within the floats.
    float denormalize(float y);
    // Bound setters: a value crossing the other (already set) bound swaps the pair and sets inverted.
    void setMin(float x);
    void setMax(float x);
    // Both bounds at once (a lower above the upper swaps them and marks the control inverted), then
    // the current value again, held to the new range. With unbind the bound variables are dropped
    // first, so that the held value is written nowhere.
    void setRange(float low, float high, bool unbind);
    // The effective upper bound: maxValue + 1 in integer mode, else maxValue.
    float upperBound();
    // Integer mode: integerLocked, or Ctrl held at the moment of the call.
    bool isInteger();
    void bindFloat(float* variable) { boundFloat = variable; }
    void bindInt(std::int32_t* variable) { boundInt = variable; }
    void bindFloat2(float* variable) { boundFloat2 = variable; }
    // Logarithmic warp of a normalised value (fLog > 0); linear for a negative or zero fLog.
    float warpValue(float x) const;
    // Its inverse, limited to 0..1 while a warp is in force.
    float unwarpPosition(float p) const;
    // The pointer angle of a round control in radians: 225 degrees at 0, -45 degrees at 1.
    float valueToAngle(float x);

    // ---- common setters (code and the XRC handlers) ----

    // Drops one trailing '/' (or else one trailing '\\'), then loadImages.
    void setBitmapPath(const wxString& folder);
    // The value text's format: one float conversion, optionally followed by one "%s" for the unit.
    void setValuePrintf(const wxString& format) { valueFormat = format; }
    void setType(std::int32_t t);
    // OnLoadBitmaps once both folder and type are known; sets imagesLoaded on success.
    void loadImages();
    // Up to three numbers "hue saturation lightness" (missing ones 0), applied to the loaded images.
    void setHslModifiers(const wxString& text);
    // The value tip's format (one float conversion, or none for a plain text); empty: no tip.
    void setToolTip(const wxString& format, bool showNow);
    // Marks the back buffer stale and asks for a repaint; immediate repaints at once.
    void refresh(bool immediate);

    // ---- hooks, in the order the class declares them ----

    virtual void OnBackgroundChanged() {}
    virtual void OnDrawOverlay(wxDC& dc);
    virtual void OnFocusLostHook(wxFocusEvent& event);
    virtual void OnLeftDownHook(wxMouseEvent& event);
    virtual void OnRightClickHook(wxMouseEvent& event);
    virtual void OnLeftUpHook(wxMouseEvent& event);
    virtual void OnMouseMoveHook(wxMouseEvent& event);
    virtual void OnDoubleClickHook(wxMouseEvent& event);
    virtual void OnLeaveHook(wxMouseEvent& event);
    virtual bool OnMouseWheelHook(wxMouseEvent& event);
    virtual bool handlesRightClick() { return false; }
    virtual void OnApplyHslModifiers() {}
    virtual bool OnLoadBitmaps() { return false; }
    virtual bool OnTypeChanged(std::int32_t newType);
    // The panel background under the control, or the background colour, into backBuffer.
    virtual bool OnDrawBackground();
    virtual bool OnDoComposeBitmap() { return true; }
    virtual void sendChangeEvent() {}

    // Marks dirty and repaints, so the disabled look shows at once.
    bool Enable(bool enable = true) override;

    // ---- operations for derived controls and other code ----

    // Replaces the one-shot release timer (id 436); a negative time only deletes it.
    void startTimer(std::int32_t milliseconds);
    // Shows or updates the shared value tip beside the mouse.
    void showValueTip();
    static void hideValueTip();
    // The control whose MIDI learn menu opened last, forgotten by the call; null when none.
    static ovxControl* takeMenuControl();
    // The owner of the shared value tip, or null when none is shown (for tests and the editor).
    static ovxControl* valueTipOwner();
    static ovxTipWindow* valueTipWindow();
    // Takes a notebook ancestor's theme background colour.
    void adoptNotebookBackground();
    void makeRelief();
    void applyRelief();
    // Steps of the paint before the buffer is drawn: relief, then a compose when dirty. Also
    // callable without a paint (tests, snapshots).
    void composeBackBuffer();
    // Mixes layers a and b by fade and lays the mix over the rectangle (x, y, w, h) of background.
    static void drawCrossfade(ovxBitmap* background, const ovxBitmap* a, const ovxBitmap* b, int x, int y, int w,
                              int h, float fade, float opacity);
    static void drawCrossfade(ovxBitmapPtr background, ovxBitmapPtr a, ovxBitmapPtr b, int x, int y, int w, int h,
                              float fade, float opacity);
    static void drawMultilineText(wxDC& dc, const wxString& text, int x, int y, int lineHeight);
    void passRightClickToParent(wxMouseEvent& event);

    // Whether a key is held: Ctrl and Shift come from the pointer's modifier state, which every
    // GTK backend reports; other keys from the keyboard state.
    static bool isKeyDown(int keyCode);
    // Replaces the key query (for tests and headless runs); an empty one restores the default.
    using KeyQuery = std::function<bool(int keyCode)>;
    static KeyQuery setKeyQuery(KeyQuery query);

    // ---- event handlers ----

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event);
    void OnMouseEnter(wxMouseEvent& event);
    void OnMouseMotion(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLDown(wxMouseEvent& event);
    void OnLUp(wxMouseEvent& event);
    void OnDoubleClick(wxMouseEvent& event);
    void OnLostFocus(wxFocusEvent& event);
    void OnTimerLButUp(wxTimerEvent& event);
    void OnRightDown(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    // ---- fields, in declaration order; reset() gives each its default ----

    wxString imageFolder;                      // skin image folder below the installation folder
    ovxFontBunch* fontBunch = nullptr;         // owned; fonts of the value tip
    ovxControlCallback* callback;              // not owned; edit notifications
    std::int32_t cachedWidth;                  // size cached at the first paint; 0 = unknown
    std::int32_t cachedHeight;
    float drawOpacity;                         // 1.0 enabled, 0.33 disabled; set at each compose
    bool dirty;                                // recompose at the next paint
    ovxBitmapPtr backBuffer;                   // the composed image
    ovxBitmapPtr reliefBitmap;                 // relief of the panel background under the control
    ovxBitmapPtr* parentBackground;            // not owned; the enclosing panel's background
    wxString unit;                             // second argument of valueFormat
    wxString valueFormat;                      // "%.02f %s"
    float* boundFloat;                         // not owned
    std::int32_t* boundInt;                    // not owned
    float* boundFloat2;                        // not owned
    float horizontalCentre;                    // centre across the parent's width, percent
    bool reliefBackground;
    float reliefContrast;
    float defaultValue;                        // above 1e18: no default
    float minValue;
    float maxValue;
    float value;                               // stored; the mirror of the logical value when inverted
    std::int32_t type;                         // skin type; negative = no images
    float fLog;                                // warp strength; negative = linear
    bool inputLocked;
    bool inverted;
    bool maxSet;
    bool minSet;
    bool integerLocked;
    wxTimer* timer = nullptr;                  // owned; the one-shot release timer
    std::int32_t lastDragX;
    std::int32_t lastDragY;
    std::int32_t mouseX;
    std::int32_t mouseY;
    bool dragging;
    bool positionChanged;
    std::int32_t releaseDelay;                 // milliseconds
    bool captureMouse;
    float hue;
    float saturation;
    float lightness;
    bool hslPending;
    bool imagesLoaded;
    wxString toolTipFormat;
    bool midiLearnEnabled;
    bool midiAware;
    float movementWeight;

    // The value tip's text for the current value (the whole number in integer mode).
    wxString valueTipText();

protected:
    wxSize DoGetBestSize() const override;

private:
    void requestRepaint();

    wxDECLARE_DYNAMIC_CLASS(ovxControl);
    wxDECLARE_EVENT_TABLE();
};
