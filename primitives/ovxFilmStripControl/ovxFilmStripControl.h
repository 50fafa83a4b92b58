#pragma once
// A knob drawn as one frame of a pre-rendered strip (square frames stacked from top to bottom, the
// first for the lowest value), crossfaded with its neighbour, over a decoration image and a label
// rendered smooth at double size. Both darken towards the sides of the panel for the rack's depth.
// Mouse, timer, inertia, glide and events are the knob's. GUI thread only.

#include "ovxKnob.h"

class ovxFilmStripControl : public ovxKnob
{
public:
    ovxFilmStripControl();
    ovxFilmStripControl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                        const wxSize& size = wxDefaultSize, long style = 0,
                        const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxFilmStripControl() override;

    void OnBackgroundChanged() override;
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // Strength of the darkening towards the panel's sides, limited to 0..1 (NaN gives 1).
    void setColorDepthEffect(float x);
    void setLabel(const wxString& text);

    // ---- fields, in declaration order ----

    ovxSharedBitmapPtr stripImage;   // the frames, from the shared cache
    ovxBitmapPtr labelImage;   // cachedWidth x labelSize
    ovxBitmapPtr decorationImage;   // the decoration as drawn: the loaded one darkened by the depth
    std::int32_t frameCount = 0;
    wxString label;
    std::int32_t labelSize = 10;
    bool rebuildLabel = true;
    bool labelAtBottom = true;
    std::int32_t alternativeDecorationType = -1;
    float colorDepthEffect = 0.0f;
    std::int32_t internalYOffset = 0;

private:
    // The decoration as loaded; the darkened copy is made from it anew after every move, so the
    // darkening is applied once however often the panel is laid out.
    ovxBitmapPtr m_pDecorationLoaded;
    void darkenDecoration();

    wxDECLARE_DYNAMIC_CLASS(ovxFilmStripControl);
};

class ovxFilmStripControlXmlHandler : public ovxKnobXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxFilmStripControlXmlHandler);
};
