#pragma once
// The six-string tuner's panel: per string its target note, stepped down and up within the
// module's note table, a strobe strip whose bars drift right when the string is sharp and left when
// it is flat and glow brighter the more clearly the string stands out, and its deviation in cents
// once it stands out enough; the reference pitch and the mute switch. The strips are redrawn ten
// times a second while the panel is shown and the module runs. Nothing here is reported to the
// host as automation.

#include "ovxModuleGui.h"

#include <memory>

class ovxBitmap;
class ovxStaticBitmap;
class ovxStaticText;
class wxCommandEvent;

class utl_multi_tuner_gui : public ovxModuleGui
{
public:
    static constexpr int kStrings = 6;

    utl_multi_tuner_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                        const wxPoint& position);
    ~utl_multi_tuner_gui() override;

    // Load and save preset and the enable button.
    unsigned getButtonGroupFeatures() override
    {
        return OVX_BG_LOAD_PRESET | OVX_BG_SAVE_PRESET | OVX_BG_RESERVED | OVX_BG_ENABLE;
    }
    // The rows, then each string's note name.
    void OnReflectPresetOnGUI() override;

    // ---- the mappings (pure) ----

    // A string's brightness 0..1 from its strength, and the bars' colour at it.
    static float brightness(float strength);
    static wxColour barColour(float brightness);
    // The read-out of a deviation: whole cents (towards zero) in parentheses, empty while the
    // string is too faint to trust.
    static wxString centsText(float cents, float brightness);
    // The note a step button moves to: one up or down, within the note table (its last entry is
    // "no note").
    static int steppedNote(int note, int step);

    float strobePhase(int string) const { return m_fPhases[string]; }

protected:
    void adaptFace() override;
    void OnPoll() override;

private:
    void OnStep(wxCommandEvent& event);

    ovxStaticBitmap* m_pStrips[kStrings] = {};
    std::unique_ptr<ovxBitmap> m_stripBackgrounds[kStrings];
    ovxStaticText* m_pCents[kStrings] = {};
    float m_fPhases[kStrings] = {};
    int m_iUpIds[kStrings] = {};
    int m_iDownIds[kStrings] = {};
};
