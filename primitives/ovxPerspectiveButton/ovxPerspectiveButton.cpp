/*
 * Draws a push button whose look depends on where it stands across its parent. Loading gives the
 * on and off pictures at four times the shown size; composing reduces them once, fetches the strip
 * of views if a shape is set, and blends two neighbouring views under the picture for the current
 * state. The position fraction drives both the choice of views and the sideways shift of the on
 * picture. The strip views are chosen afresh at each compose, while the reduced pictures are kept
 * from their first build.
 */
#include "ovxPerspectiveButton.h"

#include "ovxPaths.h"

#include <wx/filename.h>

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(ovxPerspectiveButton, ovxPushButton);
wxIMPLEMENT_DYNAMIC_CLASS(ovxPerspectiveButtonXmlHandler, wxXmlResourceHandler);

ovxPerspectiveButton::ovxPerspectiveButton() = default;

ovxPerspectiveButton::ovxPerspectiveButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style, const wxValidator& validator, const wxString& name)
    : ovxPushButton(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxPerspectiveButton::~ovxPerspectiveButton()
{
    offQuarterImage.reset();
    onQuarterImage.reset();
    filmStrip.reset();
}

float ovxPerspectiveButton::positionFraction() const
{
    const wxWindow* parent = GetParent();
    const int width = parent ? parent->GetSize().GetWidth() : 0;
    if (width <= 0)
        return 0.0f;
    return static_cast<float>(GetPosition().x) / static_cast<float>(width);
}

// Loads once: with either picture already set, nothing is touched and the result is false.
// imageFolder and type must be set before, as they form the file names.
bool ovxPerspectiveButton::OnLoadBitmaps()
{
    if (onImage || offImage)
        return false;
    const wxString onPath =
        wxString::Format("%s/%s/perspectivebutton_on_%d.png", g_installationPath, imageFolder, type);
    const wxString offPath =
        wxString::Format("%s/%s/perspectivebutton_off_%d.png", g_installationPath, imageFolder, type);
    const bool haveOn = wxFileName::FileExists(onPath), haveOff = wxFileName::FileExists(offPath);
    if (haveOn || haveOff)
    {
        // If just one of the two files exists it serves for both states, so neither pointer stays
        // null.
        onImage = new ovxBitmap(haveOn ? onPath : offPath, wxBITMAP_TYPE_ANY);
        offImage = new ovxBitmap(haveOff ? offPath : onPath, wxBITMAP_TYPE_ANY);
        cachedWidth = onImage->GetWidth() / 4;
        cachedHeight = onImage->GetHeight() / 4;
    }
    else
    {
        // Without files, one-pixel placeholders keep the pointers and the cached size valid. The
        // width test in OnDoComposeBitmap then skips them, and no picture is drawn.
        onImage = new ovxBitmap(1, 1);
        offImage = new ovxBitmap(1, 1);
        cachedWidth = 1;
        cachedHeight = 1;
    }
    return true;
}

// Halves twice, from full size to w / 2 and then to w / 4. The shift is applied before that, in
// full-size pixels, so a shift of 16 shows as 4.
ovxBitmapPtr ovxPerspectiveButton::quarter(const ovxBitmap& full, int shift)
{
    const int w = full.GetWidth(), h = full.GetHeight();
    ovxBitmap shifted(w, h);   // transparent: the strip the picture moves away from stays clear
    shifted.alphaBlit(&full, shift, 0, 1.0f);
    ovxBitmap half(w / 2, h / 2);
    half.halveFrom(&shifted);
    auto result = std::make_shared<ovxBitmap>(w / 4, h / 4);
    result->halveFrom(&half);
    return result;
}

bool ovxPerspectiveButton::OnDoComposeBitmap()
{
    const float p = positionFraction();
    // A missing strip is looked for again at each compose; once loaded it is kept.
    if (!filmStrip && shapeId != -1)
    {
        const wxString path = wxString::Format("%s/%s/filmstrip_%d.png", g_installationPath, imageFolder, shapeId);
        if (wxFileName::FileExists(path))
            filmStrip.reset(ovxBitmap::loadShared(path));
    }
    if (!onQuarterImage && onImage && onImage->GetWidth() > 4)
    {
        // No shift at p = 0.5, to the right before it and to the left after it. With cachedWidth
        // 100 and p = 0.25 it is 0.25 * 60 = 15 full-size pixels, just under 4 once reduced.
        const int shift = static_cast<int>((0.0f - (p - 0.5f)) * static_cast<float>(cachedWidth * 6 / 10));
        onQuarterImage = quarter(*onImage, shift);
    }
    if (!offQuarterImage && offImage && offImage->GetWidth() > 4)
        offQuarterImage = quarter(*offImage, 0);
    if (!backBuffer)
        return true;

    if (filmStrip && filmStrip->GetWidth() > 0)
    {
        const int c = filmStrip->GetWidth();
        // Views are squares as wide as the strip, stacked downwards, the first half off and the
        // second half on. A strip of 100 by 1000 has ten views, so half is 5.
        const int half = (filmStrip->GetHeight() / c) / 2;
        // A strip of fewer than two views has nothing to show.
        if (half > 0)
        {
            // With half = 5 and p = 0.6, g is 2.4: views 2 and 3 are blended with weight 0.6, or
            // views 7 and 8 when the state is on. The limits on a and b keep the rows inside their
            // own half; at p = 1 both are view 4.
            const float g = static_cast<float>(half - 1) * p;
            const float l = std::floor(g);
            const float weight = 1.0f - (g - l);
            const int a = static_cast<int>(std::clamp(l, 0.0f, static_cast<float>(half - 1)));
            const int b = std::min(a + 1, half - 1);
            const int first = state ? a + half : a, second = state ? b + half : b;
            backBuffer->crossfadeBlit(filmStrip.get(), filmStrip.get(), weight, 0, 0, c, c, 0, c * first, 0, c * second,
                                      drawOpacity);
        }
    }
    // Drawn after the strip so that the picture lies on the button's body.
    if (const ovxBitmapPtr& picture = state ? onQuarterImage : offQuarterImage)
        backBuffer->alphaBlit(picture.get(), 0, 0, drawOpacity);
    return true;
}

// ---- XRC ----

bool ovxPerspectiveButtonXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxPerspectiveButton");
}

wxObject* ovxPerspectiveButtonXmlHandler::DoCreateResource()
{
    ovxPerspectiveButton* button = createControl<ovxPerspectiveButton>();
    applyButtonProperties(button);
    long shape = 0;
    // Values below -1 become -1, which means no strip.
    if (readInteger("ShapeID", &shape))
        button->shapeId = static_cast<std::int32_t>(std::clamp(shape, -1L, 99999L));
    return finishControl(button);
}
