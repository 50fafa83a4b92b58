/*
 * Composes a two-image bar into the control's back buffer and builds such bars from XRC. Loading
 * the images fixes the geometry: the min image's shape decides between a horizontal bar, a
 * vertical bar and a crossfade, and composing relies on those fields. Each compose turns the value
 * into a share through filledShare, splits the bar at that share and then applies the opacity to
 * the result as a whole. The XRC handler sets limits before the value, and the folder and type
 * after it.
 */
#include "ovxSimpleProgress.h"

#include "ovxPaths.h"
#include "ovxTrace.h"

#include <algorithm>
#include <cmath>
#include <utility>

wxIMPLEMENT_DYNAMIC_CLASS(ovxSimpleProgress, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxSimpleProgressXmlHandler, wxXmlResourceHandler);

ovxSimpleProgress::ovxSimpleProgress() = default;

ovxSimpleProgress::ovxSimpleProgress(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxSimpleProgress::~ovxSimpleProgress()
{
    delete minImage;
    delete maxImage;
}

bool ovxSimpleProgress::OnLoadBitmaps()
{
    // Both images are created together, so either pointer being set means loading is done; going
    // on would leak the owned bitmaps.
    if (minImage || maxImage)
        return false;
    minImage = new ovxBitmap(wxString::Format("%s/%s/progress_min_%d.png", g_installationPath, imageFolder, type),
                             wxBITMAP_TYPE_ANY);
    maxImage = new ovxBitmap(wxString::Format("%s/%s/progress_max_%d.png", g_installationPath, imageFolder, type),
                             wxBITMAP_TYPE_ANY);
    imageWidth = minImage->GetWidth();
    imageHeight = minImage->GetHeight();
    vertical = imageHeight > imageWidth;
    square = imageHeight == imageWidth;
    length = vertical ? imageHeight : imageWidth;
    cachedWidth = imageWidth;
    cachedHeight = imageHeight;
    return true;
}

float ovxSimpleProgress::filledShare()
{
    // Infinity counts as empty too; finite results outside 0..1 pass through, and the bar branch
    // of OnDoComposeBitmap clamps them.
    const float n = warpValue(getValueNormalized());
    return std::isfinite(n) ? n : 0.0f;
}

bool ovxSimpleProgress::OnDoComposeBitmap()
{
    if (!minImage || !maxImage)
        return false;
    if (!backBuffer)
        return true;
    ovxBitmapPtr background;
    if (drawOpacity != 1.0f)
    {
        OVX_SCOPE("ovxSimpleProgress::OnDoComposeBitmap");
        // Taken before any blit, because the bar is drawn at full opacity and the old pixels are
        // then mixed back in: at opacity 0.75 they return with weight 0.25.
        background = std::make_shared<ovxBitmap>(backBuffer);
    }
    // The max image fills; with the bounds given the other way round the roles swap.
    const ovxBitmap* F = maxImage;
    const ovxBitmap* E = minImage;
    if (!(minValue < maxValue))
        std::swap(F, E);
    const float n = filledShare();

    if (square)
        backBuffer->crossfadeBlitRect(F, E, n, 0, 0, -1, -1, 0, 0, 1.0f);
    else
    {
        // The filled part runs from the left, or from the top down to (1 - n) of a vertical bar
        // (where the other image rises from the bottom); one pixel at the boundary is blended.
        // Values beyond the bounds are kept to the bar.
        const float share = vertical ? 1.0f - n : n;
        // A horizontal bar of length 100 with n = 0.375 gives g = 37.5, so m = 37 and f = 0.5: F
        // covers columns 0 to 36, column 37 is blended, and E covers 38 to 99.
        const float g = std::clamp(share, 0.0f, 1.0f) * static_cast<float>(length);
        const int m = static_cast<int>(std::floor(g));
        const float f = g - static_cast<float>(m);
        if (vertical)
        {
            backBuffer->alphaBlitRect(F, 0, 0, imageWidth, m, 0, 0, 1.0f);
            backBuffer->crossfadeBlitRect(F, E, f, 0, m, imageWidth, 1, 0, m, 1.0f);
            backBuffer->alphaBlitRect(E, 0, m + 1, imageWidth, imageHeight - m - 1, 0, m + 1, 1.0f);
        }
        else
        {
            backBuffer->alphaBlitRect(F, 0, 0, m, imageHeight, 0, 0, 1.0f);
            backBuffer->crossfadeBlitRect(F, E, f, m, 0, 1, imageHeight, m, 0, 1.0f);
            backBuffer->alphaBlitRect(E, m + 1, 0, imageWidth - m - 1, imageHeight, m + 1, 0, 1.0f);
        }
    }
    if (background)
        backBuffer->alphaBlit(background.get(), 0, 0, 1.0f - drawOpacity);
    return true;
}

// ---- XRC ----

bool ovxSimpleProgressXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxSimpleProgress");
}

wxObject* ovxSimpleProgressXmlHandler::DoCreateResource()
{
    ovxSimpleProgress* bar = createControl<ovxSimpleProgress>();
    applyLog(bar);
    applyMin(bar);
    applyMax(bar);
    applyValue(bar, false);
    applyBitmapPath(bar);
    applyType(bar);
    applyToolTip(bar);
    return finishControl(bar);
}
