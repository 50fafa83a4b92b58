/*
 * Composes a needle meter in three passes: a cached background picture, the needle for the current
 * value, and a cached foreground picture over it. The layers must be loaded first, since both
 * cached pictures are made from them. Those pictures are built at the first compose that has a
 * back buffer and then kept, so afterwards just the needle follows the value. The meter's
 * horizontal place enters through offset and visibility at that one build. The XRC handler fills
 * in the geometry and angles that the compose step reads.
 */
#include "ovxNeedleDisplay.h"

#include "ovxPaths.h"

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(ovxNeedleDisplay, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxNeedleDisplayXmlHandler, wxXmlResourceHandler);

ovxNeedleDisplay::ovxNeedleDisplay() = default;

ovxNeedleDisplay::ovxNeedleDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                                   const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxNeedleDisplay::~ovxNeedleDisplay()
{
    foregroundComposite.reset();
    backgroundComposite.reset();
    for (int n = 4; n >= 0; --n)
        layers[n].reset();
}

// imageFolder and type must be set before this call, as they go into the file names. Once a layer
// is held, a further call loads nothing and returns false.
bool ovxNeedleDisplay::OnLoadBitmaps()
{
    for (const ovxSharedBitmapPtr& layer : layers)
        if (layer)
            return false;
    for (int n = 0; n < 5; ++n)
        layers[n].reset(ovxBitmap::loadShared(
            wxString::Format("%s/%s/needle_layer%d_%d.png", g_installationPath, imageFolder, n, type)));
    if (!layers[0])
        return false;
    cachedWidth = layers[0]->GetWidth();
    cachedHeight = layers[0]->GetWidth();
    return true;
}

// With depthFactor 2 and horizontalCentre 75 this gives 2 * 25 / 50 = 1 pixel. It is 0 at centre
// 50 and changes sign to the other side of it.
float ovxNeedleDisplay::offset() const
{
    return static_cast<float>(depthFactor) * (horizontalCentre - 50.0f) / 50.0f;
}

// 1 at centre 50, falling evenly to 0 at 0 and 100, so 75 gives 0.5. The clamp keeps centres
// beyond that span from going negative, which matters because the result goes into a square root.
float ovxNeedleDisplay::visibility() const
{
    return std::clamp(1.0f - std::fabs(horizontalCentre - 50.0f) / 50.0f, 0.0f, 1.0f);
}

void ovxNeedleDisplay::buildBackgroundComposite()
{
    if (backgroundComposite)
        return;
    backgroundComposite = std::make_shared<ovxBitmap>(cachedWidth, cachedHeight);
    backgroundComposite->alphaBlit(layers[0].get(), 0, 0, 1.0f);
    // Twice the offset, truncated towards zero: the scale moves 2 pixels where the front layer
    // moves 1.
    const int x = static_cast<int>(2.0f * static_cast<float>(depthFactor) * (horizontalCentre - 50.0f) / 50.0f);
    backgroundComposite->alphaBlit(layers[1].get(), x, 0, 1.0f);
}

void ovxNeedleDisplay::buildForegroundComposite()
{
    if (foregroundComposite)
        return;
    const float d = offset(), v = visibility();
    foregroundComposite = std::make_shared<ovxBitmap>(cachedWidth, cachedHeight);
    foregroundComposite->fill(*wxWHITE, false);
    // The glass moves against the other layers: d = 1 and v = 0.5 shift it by (-7, -2) and pass
    // about 0.71 for the visibility. The vertical shift uses fabs, so it goes upwards on both
    // sides of the centre.
    foregroundComposite->alphaBlitSquared(layers[2].get(), static_cast<int>(-7.0f * d),
                                          static_cast<int>(-2.0f * std::fabs(d)), std::sqrt(v));
    foregroundComposite->alphaBlit(layers[4].get(), static_cast<int>(d), 0, 1.0f);
    // The panel's own surface relit by the relief, where the relief is opaque; without the relief
    // the surface would cover the whole meter, so the step needs both.
    if (parentBackground && *parentBackground && (*parentBackground)->isReady() && layers[3])
    {
        ovxBitmap surface(cachedWidth, cachedHeight);
        // The position is relative to the parent, so it picks the piece of the panel's background
        // that lies under the meter. That background has to be ready at this first build, because
        // the composite is not built again.
        const wxPoint at = GetPosition();
        surface.copyRectRows(parentBackground->get(), 0, 0, cachedWidth, cachedHeight, at.x, at.y);
        surface.linearLightBlit(layers[3].get(), static_cast<int>(2.0f * d), 0);
        foregroundComposite->alphaBlit(&surface, 0, 0, 1.0f);
    }
}

float ovxNeedleDisplay::needleAngle()
{
    const float range = maxValue - minValue;
    float share = range != 0.0f ? (value - minValue) / range : 0.0f;
    // An empty range or a value that is not finite puts the needle at minAngle. The finite test is
    // needed because clamp would pass a NaN through. With a range of 0 to 10, a value of 2.5 and
    // angles of -45 to 45, the share is 0.25 and the angle -22.5.
    share = std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
    return minAngle + (maxAngle - minAngle) * share;
}

bool ovxNeedleDisplay::OnDoComposeBitmap()
{
    if (!backBuffer)
        return true;
    buildBackgroundComposite();
    buildForegroundComposite();
    backBuffer->alphaBlit(backgroundComposite.get(), 0, 0, 1.0f);
    // Degrees to radians. Sine goes to x and cosine is subtracted from y because y grows
    // downwards: pivot (50, 60), length 40 and 90 degrees put the tip at (90, 60).
    const double r = static_cast<double>(needleAngle()) * 3.1415927 * 2.0 / 360.0;
    const float tipX = static_cast<float>(needleX + needleLength * std::sin(r));
    const float tipY = static_cast<float>(needleY - needleLength * std::cos(r));
    backBuffer->drawLine(needleX, needleY + 3.0f, tipX, tipY + 3.0f, *wxBLACK, 0.33f);
    backBuffer->drawLine(needleX, needleY, tipX, tipY, *wxBLACK, 1.0f);
    backBuffer->alphaBlit(foregroundComposite.get(), 0, 0, 1.0f);
    return true;
}

// ---- XRC ----

bool ovxNeedleDisplayXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxNeedleDisplay");
}

wxObject* ovxNeedleDisplayXmlHandler::DoCreateResource()
{
    ovxNeedleDisplay* meter = createControl<ovxNeedleDisplay>();
    applyValue(meter, false);
    applyBitmapPath(meter);
    applyType(meter);
    applyToolTip(meter);
    long depth = 0;
    // A parameter that is absent or unreadable leaves the field at its default, here and for the
    // geometry below.
    if (readInteger("DepthFactor", &depth))
        meter->depthFactor = static_cast<std::int32_t>(std::clamp(depth, -64L, 64L));
    applyMin(meter);
    applyMax(meter);
    // Needle geometry within a few meter sizes: the line drawing walks every pixel of its length.
    auto geometry = [](float v) { return std::clamp(v, -4096.0f, 4096.0f); };
    float number = 0.0f;
    if (readNumber("needlex", &number))
        meter->needleX = geometry(number);
    if (readNumber("needley", &number))
        meter->needleY = geometry(number);
    if (readNumber("needlelength", &number))
        meter->needleLength = geometry(number);
    // The angles are stored without a limit: they turn the needle but do not lengthen it, so the
    // line drawing stays bounded by needleLength.
    if (readNumber("fMinAngle", &number))
        meter->minAngle = number;
    if (readNumber("fMaxAngle", &number))
        meter->maxAngle = number;
    return finishControl(meter);
}
