#pragma once
// A display-only meter: an anti-aliased needle from a pivot at an angle that follows the value,
// between five skin layers of one type: a face (0) and a scale (1) behind it, a glass reflection
// (2), a relief that relights the panel's own surface around the window (3) and a front layer (4)
// before it. The scale and the glass shift a little with the meter's place on the panel, and the
// needle casts a soft shadow 3 pixels below itself. GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <cstdint>

class ovxNeedleDisplay : public ovxControl
{
public:
    ovxNeedleDisplay();
    ovxNeedleDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize, long style = 0,
                     const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxNeedleDisplay() override;

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // Layers 0 and 1; layers 2, 4 and the relit panel surface. Each is built once.
    void buildBackgroundComposite();
    void buildForegroundComposite();

    // The needle's angle in degrees for the current value: the value's share of the range
    // fMin..fMax (limited to it) between the minimum and the maximum angle.
    float needleAngle();

    // ---- fields, in declaration order ----

    ovxSharedBitmapPtr layers[5];
    ovxBitmapPtr backgroundComposite;
    ovxBitmapPtr foregroundComposite;
    std::int32_t depthFactor = 2;
    float needleX = 0.0f;
    float needleY = 0.0f;
    float needleLength = 0.0f;
    float minAngle = 0.0f;   // degrees; 0 points up, positive turns clockwise
    float maxAngle = 1.0f;

private:
    // d and v of the meter's place: the parallax offset and the glass's visibility.
    float offset() const;
    float visibility() const;

    wxDECLARE_DYNAMIC_CLASS(ovxNeedleDisplay);
};

class ovxNeedleDisplayXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxNeedleDisplayXmlHandler);
};
