#pragma once
// The tube stage tool's panel: the input and output levels in dB and the key of the tube editor.
// Each tube panel tints its own face a little (hue and brightness drawn when it is made), so that
// several tube stages in one rack tell apart at a glance.

#include "ovxModuleGui.h"

#include <functional>
#include <utility>

class utl_tube_gui : public ovxModuleGui
{
public:
    utl_tube_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine, const wxPoint& position);

    // Tints the face, then loads the panel as every panel does.
    bool OnCreatePanelAndControls() override;

    // The tint of a draw r (0..99) and a panel key k (0..127): a hue offset from 0.05 down to
    // -0.077 (by k) and a brightness factor from 1.1 down to 0.902 (by r).
    struct Tint
    {
        float hue;
        float brightness;
    };
    static Tint tintOf(int r, int k);

    // Where a new panel's (r, k) come from: by default the process's random draw and the low bits
    // of the panel's address. Replaceable (tests draw a fixed tint); returns the one it replaces,
    // and an empty source restores the default.
    using TintSource = std::function<std::pair<int, int>(const void* panel)>;
    static TintSource setTintSource(TintSource source);
    // The tint this panel was given.
    const Tint& tint() const { return m_tint; }

    // The tube editor on this panel's stage (what the module attaches), modal, with the
    // plate-to-grid feedback slider; what the panel's tube key runs. The module is prepared again
    // after it, when it is still the panel's.
    void openTubeEditor();

protected:
    // Binds the tube key.
    void adaptFace() override;

private:
    void OnTubeKey(wxCommandEvent& event);

    Tint m_tint{0.0f, 1.0f};
};
