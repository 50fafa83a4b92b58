#pragma once
// The rotary knob of the module panels. Six skin images make it up: a back plate, a body drawn at
// twice the size and turned with the value, a fixed light over the body, an optional shadow that
// turns along, and a small handle that travels round the body and fades from its look at the lower
// end to its look at the upper end. A vertical drag turns it (with inertia, a tenfold finer Shift
// mode and an integer mode), a double click glides it back to its default, all driven by a 10 ms
// timer. The film-strip controls derive from it and keep its mouse and value behaviour.
// GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <wx/timer.h>

#include <cstdint>

// The id of the knob's motion timer.
inline constexpr int OVX_KNOB_TIMER_ID = 100;

class ovxKnob : public ovxControl
{
public:
    ovxKnob();
    ovxKnob(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
            long style = 0, const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxKnob() override;

    void OnLeftDownHook(wxMouseEvent& event) override;
    void OnLeftUpHook(wxMouseEvent& event) override;
    void OnMouseMoveHook(wxMouseEvent& event) override;
    void OnDoubleClickHook(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void sendChangeEvent() override;

    // One tick of the motion timer: follows the cursor's last screen position while dragging,
    // carries the inertia on after the release and moves a glide on; stops the timer once all
    // motion has died away.
    void OnTimer(wxTimerEvent& event);
    // The motion step of a tick for the cursor at screen position (x, y) with Shift held or not.
    void motionStep(int x, int y, bool shift);
    // The skin's "MOVEMENT_WEIGHT" as the drag weight: 1.2 x, kept within 0..1.05 so that the
    // inertia always dies away.
    static float movementWeightFromSkin(float x);

    // The normalised position the body is drawn at (before the warp).
    float drawnPosition();

    // ---- shared by the film-strip controls ----

    // The frame strip of a type from the shared cache: its ".png", else its ".vzg"; null when
    // neither loads.
    ovxBitmap* loadStrip(int stripType);
    // The decoration drawn under the frames, a private copy: "filmstrip_<type>_b" (".png", then
    // ".vzg"), else the family's "filmstrip_<family>x_b", the family being the decimal text of
    // alternativeType (when 0 or more) or of stripType without its last digit.
    ovxBitmapPtr loadStripDecoration(int stripType, int alternativeType);
    // Darkening towards the panel's sides: 1 in the middle, 1 - effect at the edges.
    float depthFactor(float effect) const;
    // The position 0..1 along the strip for the value, integer mode and warp included.
    float stripPosition();
    // Crossfades the two frames of the strip nearest to position p into the back buffer.
    void drawStripFrame(const ovxBitmap* strip, int frames, int frameWidth, int frameHeight, int y, float p);
    // A label rendered smooth over the back buffer's rows y..y+height-1: the backdrop doubled, the
    // text drawn at the largest size from 2 height down to 2 height - 8 that fits, halved again,
    // made opaque. Empty text gives an empty pointer.
    ovxBitmapPtr renderStripLabel(const wxString& text, int height, int y, float depth);
    // Queues a thumb-track scroll event with the value truncated toward zero as position.
    void postScrollEvent(float value);

    // ---- fields, in declaration order ----

    ovxBitmapPtr backImage;   // "knob_back": static back plate
    ovxBitmapPtr rotateImage;   // "knob_rotate": the body at twice the size
    ovxBitmapPtr overlayImage;   // "knob_overlay": fixed light over the body
    ovxBitmapPtr rotateShadowImage;   // "knob_rotateshadow": shadow turned with the body (optional)
    ovxBitmapPtr handleMinImage;   // "knob_handle_min": the handle at the lower end
    ovxBitmapPtr handleMaxImage;   // "knob_handle_max": the handle at the upper end
    std::int32_t lastSentInteger = 268435455;   // the integer last reported in integer mode
    wxTimer motionTimer;
    float velocity = 0.0f;   // motion per tick in warped position units
    bool gliding = false;
    float glideTarget = 0.0f;
    std::int32_t lastCursorX = 0;   // cursor position at the last tick, screen coordinates
    std::int32_t lastCursorY = 0;

protected:
    // Where the cursor is, in screen coordinates, as the last mouse event over the knob (captured
    // during a drag) reported it: the drag follows the events rather than polling the pointer.
    std::int32_t m_iCursorX = 0;
    std::int32_t m_iCursorY = 0;
    // The missing-images message was shown (once per knob).
    bool m_bMissingReported = false;
    // The panel has been told the whole number the knob is on: cleared by a press, a double click
    // and every report of a value between steps, set by a report in whole-number mode.
    bool m_bStepReported = false;

    void startMotionTimer();

private:
    void init();

    wxDECLARE_DYNAMIC_CLASS(ovxKnob);
    wxDECLARE_EVENT_TABLE();
};

// Skin values of the film strips, limited where they size a bitmap or pick a font: a label is
// 1..63 pixels high (its text is drawn at twice that from the 127 sizes of the font cache), an
// offset lies within -1024..1024.
std::int32_t ovxStripLabelSize(long skinValue);
std::int32_t ovxStripOffset(long skinValue);

class ovxKnobXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

protected:
    // "MOVEMENT_WEIGHT" of the knob family.
    void applyMovementWeight(ovxKnob* knob);

    // The properties both film-strip classes read first, in their order: "fLog", "fMin", "fMax",
    // "fValue" (also the default), "BITMAP_PATH", "AlternativeDecorationType", "ColorDepthEffect",
    // "Type", "INTEGER_LOCKED", "HSL_MODIFIERS", "ovxToolTip", "midiAware".
    template <typename tSTRIP> void applyStripProperties(tSTRIP* strip)
    {
        applyLog(strip);
        applyMin(strip);
        applyMax(strip);
        applyValue(strip, true);
        applyBitmapPath(strip);
        long number = 0;
        if (readInteger("AlternativeDecorationType", &number))
            strip->alternativeDecorationType =
                static_cast<std::int32_t>(number < -1 ? -1 : (number > 99999 ? 99999 : number));
        float effect = 0.0f;
        if (readNumber("ColorDepthEffect", &effect))
            strip->setColorDepthEffect(effect);
        applyType(strip);
        applyIntegerLocked(strip);
        applyHslModifiers(strip);
        applyToolTip(strip);
        applyMidiAware(strip);
    }

private:
    wxDECLARE_DYNAMIC_CLASS(ovxKnobXmlHandler);
};
