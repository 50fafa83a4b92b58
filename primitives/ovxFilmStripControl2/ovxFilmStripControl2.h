#pragma once
// A knob drawn as one frame of a pre-rendered strip over a per-type background image, with
// optional labels above and below rendered smooth at double size. The background's size sets the
// frame pitch (square frames of the strip's width without one). A colour-depth effect darkens the
// background and labels towards the panel's sides. Mouse, timer and events are the knob's.
// GUI thread only.

#include "ovxKnob.h"

class ovxFilmStripControl2 : public ovxKnob
{
public:
    ovxFilmStripControl2();
    ovxFilmStripControl2(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0,
                         const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxFilmStripControl2() override;

    void OnBackgroundChanged() override;
    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    void setTopLabel(const wxString& text);
    void setBottomLabel(const wxString& text);
    // Limited to 0..1; anything that is not at most 1 (NaN included) becomes 1.
    void setColorDepthEffect(float value);

    // ---- fields, in declaration order ----

    ovxSharedBitmapPtr stripImage;
    ovxBitmapPtr topLabelBitmap;
    ovxBitmapPtr bottomLabelBitmap;
    ovxBitmapPtr backgroundImage;   // as drawn: the loaded one darkened by the depth
    std::int32_t frameCount = 0;
    wxString topLabelText;
    wxString bottomLabelText;
    std::int32_t labelSize = 10;
    bool labelsDirty = true;
    std::int32_t alternativeDecorationType = -1;
    float colorDepthEffect = 0.0f;
    std::int32_t internalYOffset = 0;
    std::int32_t topLabelOffsetY = 0;
    std::int32_t bottomLabelOffsetY = 0;

private:
    ovxBitmapPtr m_pBackgroundLoaded;   // the background as loaded, darkened anew after each move
    void darkenBackground();

    wxDECLARE_DYNAMIC_CLASS(ovxFilmStripControl2);
};

class ovxFilmStripControl2XmlHandler : public ovxKnobXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxFilmStripControl2XmlHandler);
};
