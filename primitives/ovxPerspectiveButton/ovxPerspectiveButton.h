#pragma once
// A push button drawn in perspective: its body is a view from a strip (views of the button off from
// the panel's left to its right edge, then the same views on), blended by the button's place across
// its parent; over it the on or off picture, stored at four times the size and reduced, the on one
// shifted sideways by the same place. Everything else is the push button's. GUI thread only.

#include "ovxPushButton.h"

class ovxPerspectiveButton : public ovxPushButton
{
public:
    ovxPerspectiveButton();
    ovxPerspectiveButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize, long style = 0,
                         const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxPerspectiveButton() override;

    bool OnLoadBitmaps() override;
    bool OnDoComposeBitmap() override;

    // The button's place across its parent: left edge / parent width, 0 when the parent has no width.
    float positionFraction() const;

    // ---- fields, in declaration order ----

    std::int32_t shapeId = -1;   // "ShapeID": the strip of views; -1 none
    ovxSharedBitmapPtr filmStrip;   // from the shared cache
    ovxBitmapPtr onQuarterImage;   // the on picture at a quarter size, with the parallax shift
    ovxBitmapPtr offQuarterImage;

private:
    static ovxBitmapPtr quarter(const ovxBitmap& full, int shift);

    wxDECLARE_DYNAMIC_CLASS(ovxPerspectiveButton);
};

class ovxPerspectiveButtonXmlHandler : public ovxPushButtonXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxPerspectiveButtonXmlHandler);
};
