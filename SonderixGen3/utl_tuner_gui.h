#pragma once
// The chromatic tuner's panel: a needle dial of the deviation in cents with the note's name under
// the needle, and a strobe window whose bars drift right when the string is sharp and left when it
// is flat and which shows the note's name large while the tone is stable; the reference pitch and
// the mute switch. The displays are redrawn ten times a second while the panel is shown and the
// module runs (once a second it looks whether the module runs again). Nothing here is reported to
// the host as automation.
//
// The dial's and the strobe's mappings are pure functions, shared with the six-string tuner.

#include "ovxFontBunch.h"
#include "ovxModuleGui.h"

#include <memory>

class ovxBitmap;
class ovxStaticBitmap;

class utl_tuner_gui : public ovxModuleGui
{
public:
    utl_tuner_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);
    ~utl_tuner_gui() override;

    // Load and save preset and the enable button.
    unsigned getButtonGroupFeatures() override
    {
        return OVX_BG_LOAD_PRESET | OVX_BG_SAVE_PRESET | OVX_BG_RESERVED | OVX_BG_ENABLE;
    }

    // ---- the mappings (pure) ----

    struct Point
    {
        float x;
        float y;
    };
    // The point at a radius along a cents value on a dial of w x h: the pivot 5 pixels above the
    // bottom edge's centre, 0 cents straight up, 1.45 degrees a cent (+-50 cents 72.5 degrees
    // right and left of vertical).
    static Point dialPoint(int w, int h, float cents, float radius);
    // The needle's opacity after the pitch moved by jump cents since the last tick: 0.5 when
    // steady, fading out by 16.7 cents.
    static float needleOpacity(float jump);
    // A clear tone on this tick and the last one, whose pitch moved less than the limit in cents.
    static bool isSteady(float confidence, float lastConfidence, float jump, float limit);
    // A strobe's bar phase kept within two bar pitches left of 0 (one pitch added or taken once; a
    // phase still outside, after a step longer than a pitch, taken modulo the pitch; a phase that
    // is not finite becomes 0).
    static float wrapStrobePhase(float phase, float pitch);
    // Ten bars 15 pixels wide, one bar pitch apart from the phase on, over rows top..bottom - 1,
    // clipped 3 pixels inside the bitmap's edges; the alpha stays.
    static void drawStrobeBars(ovxBitmap& bitmap, const wxColour& colour, float phase, int pitch, int top,
                               int bottom);

    // ---- state, for tests ----

    float needleCents() const { return m_fNeedleCents; }
    float strobePhase() const { return m_fStrobePhase; }
    int lastNote() const { return m_iLastNote; }
    // The note's name the dial shows under its needle (empty while it shows none).
    const wxString& shownName() const { return m_shownName; }

protected:
    void adaptFace() override;
    void OnPoll() override;

private:
    wxString noteName(int note);

    ovxStaticBitmap* m_pGraph = nullptr;    // the dial
    ovxStaticBitmap* m_pStrobe = nullptr;   // the strobe window
    std::unique_ptr<ovxBitmap> m_graphBackground;    // the dial's picture with its tick marks
    std::unique_ptr<ovxBitmap> m_strobeBackground;   // the strobe's picture
    ovxFontBunch m_fonts{""};
    int m_iLastNote = -1;
    float m_fLastCents = 0.0f;
    float m_fStrobeCents = 0.0f;   // of the last steady tone
    float m_fLastConfidence = 0.0f;
    float m_fStrobeConfidence = 0.0f;   // of the last steady tone
    float m_fStrobePhase = 0.0f;
    float m_fNeedleCents = 0.0f;
    wxString m_shownName;
};
