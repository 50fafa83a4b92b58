#pragma once
// The skinned linear fader: a thumb that moves along a track, vertically or horizontally, fading
// from its bottom image at the low end to its top image at the high end, with an optional label
// and printed value. Created in code (the device dialog, the tweak editors) or from XRC through
// ovxSliderXmlHandler. While the user drags, every motion sends a wxEVT_SCROLL_THUMBTRACK scroll
// event (position = the dragged value truncated toward zero). GUI thread only.
//
// Skin images, below the installation folder: "<folder>/slider_<type>_top.png" and
// "..._bottom.png" (vertical), "<folder>/slider_<type>_h_top.png" and "..._h_bottom.png".

#include "ovxControlXmlHandler.h"

#include <memory>

class ovxSlider : public ovxControl
{
public:
    ovxSlider();
    ovxSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
              const wxString& name = "control");
    ~ovxSlider() override;

    // Drops the images and loads those of the orientation.
    void setVertical(bool isVertical);
    // Drawn with the value text from the next compose on; empty: neither is drawn.
    void setLabel(const wxString& text)
    {
        label = text;
        InvalidateBestSize();
    }

    // The thumb centre for a warped normalised value, along the slider's axis.
    int thumbCentre(float f) const;
    // The normalised (not yet unwarped) position of a pixel coordinate along the axis; a track of
    // no length gives 0.
    float fractionOf(int p) const;
    // The track area for the control's current size and images.
    void computeArea();

    void OnLeftDownHook(wxMouseEvent& event) override;
    void OnMouseMoveHook(wxMouseEvent& event) override;
    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    bool OnTypeChanged(std::int32_t newType) override;
    bool OnDoComposeBitmap() override;
    void sendChangeEvent() override;

    int areaX = 0;
    int areaY = 0;
    int areaWidth = 0;
    int areaHeight = 0;
    std::unique_ptr<ovxBitmap> topImage;      // thumb for high values
    std::unique_ptr<ovxBitmap> bottomImage;   // thumb for low values
    int imageWidth = 0;                       // size of topImage (0 without pixels)
    int imageHeight = 0;
    wxString label;
    int grabOffset = 0;                       // thumb centre to grab point, along the axis
    bool vertical = true;
    int clickX = 0;
    int clickY = 0;

protected:
    wxSize DoGetBestSize() const override;

private:
    void sendScroll(wxEvtHandler* handler, float v);
    void drawTexts();

    wxDECLARE_DYNAMIC_CLASS(ovxSlider);
};

class ovxSliderXmlHandler : public ovxControlXmlHandler
{
public:
    ovxSliderXmlHandler() = default;
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxSliderXmlHandler);
};
