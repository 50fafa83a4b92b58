#pragma once
// A bar whose length shows the control's value, drawn from two images of one size: along a
// horizontal bar the max image covers the filled share and the min image the rest; a vertical bar
// grows its min image up from the bottom; a square image is a crossfade of the two. The pixel at
// the boundary is blended, so the bar moves smoothly. No input of its own. GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

#include <cstdint>

class ovxSimpleProgress : public ovxControl
{
public:
    ovxSimpleProgress();
    ovxSimpleProgress(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize, long style = 0,
                      const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxSimpleProgress() override;

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // The filled share 0..1 of the bar for the value (warped when fLog is above 0); not a number
    // (equal bounds) counts as empty.
    float filledShare();

    // ---- fields, in declaration order ----

    ovxBitmap* minImage = nullptr;   // owned
    ovxBitmap* maxImage = nullptr;   // owned
    std::int32_t imageWidth = 0;
    std::int32_t imageHeight = 0;
    std::int32_t length = 1;   // pixels along the bar
    bool vertical = false;
    bool square = false;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxSimpleProgress);
};

class ovxSimpleProgressXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxSimpleProgressXmlHandler);
};
