/*
 * Draws a slider whose thumb blends two images according to the value, and turns drags of that
 * thumb back into values. Loading the images sets the thumb's size; each compose then recomputes
 * the area the thumb travels in, and the mouse code uses the area left by the last compose.
 * thumbCentre maps a warped fraction to a pixel and fractionOf maps a pixel back, so the two must
 * change together. A drag stores the new value and sends a scroll event through the slider's own
 * handler, while sendChangeEvent goes straight to the parent's.
 */
#include "ovxSlider.h"

#include "ovxBitmapPixels.h"
#include "ovxPaths.h"
#include "ovxSkinText.h"
#include "ovxTrace.h"

#include <wx/scrolbar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

wxIMPLEMENT_DYNAMIC_CLASS(ovxSlider, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxSliderXmlHandler, wxXmlResourceHandler);

namespace
{
using ovxPixels::truncInt;

// The positions along a damaged skin's track can lie some two thousand million pixels away (its
// thumb's centre saturated at the int range): their differences are taken in 64 bits and brought
// back into the int range, where ordinary ones are what int arithmetic gives.
int saturated(std::int64_t v)
{
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// from <= v < from + length.
bool within(std::int64_t v, std::int64_t from, std::int64_t length)
{
    return v >= from && v < from + length;
}

// Skin images are drawn opaque unless they carry alpha of their own.
void checkAlpha(ovxBitmap& image)
{
    if (!image.isReady())
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not access raw data of bitmap");
        return;
    }
    // One pixel with non-zero alpha is enough to keep the whole channel. Only an image whose alpha
    // is zero throughout is made opaque, since it would otherwise be drawn invisible.
    for (int y = 0; y < image.GetHeight(); ++y)
    {
        const unsigned char* p = static_cast<const ovxBitmap&>(image).rowPixels(y);
        for (int x = 0; x < image.GetWidth(); ++x)
            if (p[4 * x + 3] != 0)
            {
                OVX_TRACE(OVX_LOG_STATUS, "Bitmap has alpha, leaving alpha channel untouced");
                return;
            }
    }
    OVX_TRACE(OVX_LOG_STATUS, "Bitmap has no alpha, solidifying alpha channel");
    image.setAlpha(1.0f);
}
} // namespace

ovxSlider::ovxSlider()
{
    valueFormat = "%.02f %s";
}

ovxSlider::ovxSlider(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                     const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style, validator, name)
{
    valueFormat = "%.02f %s";
}

ovxSlider::~ovxSlider() = default;

void ovxSlider::setVertical(bool isVertical)
{
    // The orientation has to be set before the reload, because it selects the file names.
    // OnTypeChanged ignores its argument here and serves to drop the images; with both still
    // present, OnLoadBitmaps would return early and keep those of the old orientation.
    vertical = isVertical;
    OnTypeChanged(isVertical ? 1 : 0);
    loadImages();
}

bool ovxSlider::OnTypeChanged(std::int32_t)
{
    topImage.reset();
    bottomImage.reset();
    return true;
}

bool ovxSlider::OnLoadBitmaps()
{
    if (topImage && bottomImage)
        return false;
    const wxString base = wxString::Format("%s/%s/slider_%d", g_installationPath, imageFolder, type);
    // Type 2 loads slider_2_top.png when vertical and slider_2_h_top.png when horizontal.
    const wxString orientation = vertical ? "" : "_h";
    topImage = std::make_unique<ovxBitmap>(base + orientation + "_top.png", wxBITMAP_TYPE_ANY);
    bottomImage = std::make_unique<ovxBitmap>(base + orientation + "_bottom.png", wxBITMAP_TYPE_ANY);
    // The top image alone sets the thumb's size; if it could not be loaded the size is 0.
    imageWidth = topImage->isReady() ? topImage->GetWidth() : 0;
    imageHeight = topImage->isReady() ? topImage->GetHeight() : 0;
    checkAlpha(*topImage);
    checkAlpha(*bottomImage);
    // wxWidgets caches the best size, and DoGetBestSize depends on the image size just read.
    InvalidateBestSize();
    return true;
}

void ovxSlider::OnApplyHslModifiers()
{
    if (!topImage || !bottomImage)
        return;
    // Changes the loaded pixels in place, so a second call without a reload would apply the
    // offsets on top of the first.
    topImage->modifyHsl(hue, saturation, lightness, 1.0f);
    bottomImage->modifyHsl(hue, saturation, lightness, 1.0f);
}

void ovxSlider::computeArea()
{
    int w = cachedWidth;
    int h = cachedHeight;
    // Until a cached size exists, the window's own size is used.
    if (w == 0 || h == 0)
        GetSize(&w, &h);
    if (vertical)
    {
        areaX = 0;
        areaWidth = imageWidth;
        areaY = 0;
        areaHeight = h;
        if (!label.empty())
        {
            // With h = 200 and a label, the thumb travels in rows 12 to 187, an area 176 high.
            areaY = 12;
            areaHeight = h - 24;   // a band for the value above and one for the label below
        }
    }
    else
    {
        areaX = 0;
        areaWidth = w;
        // A horizontal slider has a single band, above the thumb, that holds both label and value.
        areaY = label.empty() ? 0 : 12;
        areaHeight = imageHeight;
    }
}

int ovxSlider::thumbCentre(float f) const
{
    // A vertical thumb is at the top for f = 1. With imageHeight 20, areaHeight 176, areaY 12 and
    // f = 0.25 the centre is 10 + 0.75 * 156 + 12 = 139, and fractionOf(139) gives 0.25 again.
    if (vertical)
        return truncInt(imageHeight / 2 + (1.0f - f) * (areaHeight - imageHeight) + areaY);
    return truncInt(imageWidth / 2 + f * (areaWidth - imageWidth) + areaX);
}

float ovxSlider::fractionOf(int p) const
{
    const int track = vertical ? areaHeight - imageHeight : areaWidth - imageWidth;
    // A thumb exactly as long as its area cannot move; returning 0 avoids a division by zero.
    if (track == 0)
        return 0.0f;
    // The result is not clamped: a position past either end of the track gives a fraction below 0
    // or above 1.
    if (vertical)
        return 1.0f - static_cast<float>(std::int64_t{p} - imageHeight / 2 - areaY) / track;
    return static_cast<float>(std::int64_t{p} - imageWidth / 2 - areaX) / track;
}

bool ovxSlider::OnDoComposeBitmap()
{
    // Must come first, as the size check and all the drawing below read the area.
    computeArea();
    if (areaWidth < imageWidth || !backBuffer)
        return false;
    const float f = warpValue(getValueNormalized());
    ovxBitmap& buffer = *backBuffer;
    if (vertical)
    {
        const int d = areaHeight - imageHeight;
        // The groove runs between the two extreme positions of the thumb's centre, hence the
        // half-thumb start and the length d.
        buffer.drawShadow(wxRect(areaX + areaWidth / 2 - 1, imageHeight / 2 + areaY, 2, d), 64);
        buffer.drawShadow(wxRect(areaX + 3, areaY + 3, areaWidth - 5, areaHeight - 5), 64);
        // The inner max keeps the clamp's bounds in order when the thumb is taller than the area
        // and d is negative.
        const int offset = std::clamp(truncInt((1.0f - f) * d), 0, std::max(d, 0));
        buffer.alphaBlit(topImage.get(), areaX, areaY + offset, drawOpacity);
        // Laid over the top image, the bottom one is fully present at f = 0 and gone at f = 1.
        buffer.alphaBlit(bottomImage.get(), areaX, areaY + offset, (1.0f - f) * drawOpacity);
    }
    else
    {
        const int d = areaWidth - imageWidth;
        buffer.drawShadow(wxRect(imageWidth / 2 + areaX, areaY + areaHeight / 2 - 1, d, 3), 64);
        buffer.drawShadow(wxRect(areaX + 3, areaY + 3, areaWidth - 5, areaHeight - 5), 64);
        buffer.crossfadeBlitRect(topImage.get(), bottomImage.get(), f, truncInt(d * f) + areaX, areaY, imageWidth,
                                 imageHeight, 0, 0, drawOpacity);
    }
    if (!label.empty())
        drawTexts();
    dirty = false;
    return true;
}

void ovxSlider::drawTexts()
{
    ovxBitmap& buffer = *backBuffer;
    buffer.textColour = GetForegroundColour();
    buffer.fontBold = false;
    const wxString valueText = ovxFormatValueText(valueFormat, value, unit);
    int w = 0;
    if (vertical)
    {
        // Each text at 12 pixels, or 11 or 10 when it is wider than the thumb (10 even if still wider).
        auto fitted = [&](const wxString& text) {
            // Each text starts again from 12, so a label that was shrunk does not shrink the
            // value. The width is left in w, which the centring after each call reads.
            buffer.fontSize = 12;
            buffer.getTextExtent(text, &w, nullptr);
            while (w > imageWidth && buffer.fontSize > 10)
            {
                --buffer.fontSize;
                buffer.getTextExtent(text, &w, nullptr);
            }
            return w;
        };
        fitted(label);
        buffer.drawText(label, imageWidth / 2 - w / 2, areaY + areaHeight - 1, drawOpacity);
        fitted(valueText);
        buffer.drawText(valueText, imageWidth / 2 - w / 2, areaY - 12, drawOpacity);
    }
    else
    {
        buffer.fontSize = 12;
        buffer.drawText(label, 3, areaY - 12, drawOpacity);
        buffer.getTextExtent(valueText, &w, nullptr);
        buffer.drawText(valueText, areaX + areaWidth - w - 4, areaY - 12, drawOpacity);
    }
}

void ovxSlider::OnLeftDownHook(wxMouseEvent& event)
{
    clickX = event.GetX();
    clickY = event.GetY();
    const std::int64_t centre = thumbCentre(warpValue(getValueNormalized()));
    // The thumb's rectangle: its image's width (vertical) or height (horizontal) and one pixel,
    // an odd length centred on the thumb along the track.
    const std::int64_t halfWidth = imageWidth / 2, halfHeight = imageHeight / 2;
    // With the centre at 139 and a thumb 20 high, rows 129 to 149 hit it.
    const bool onThumb =
        vertical ? within(clickX, 0, std::int64_t{imageWidth} + 1) &&
                       within(clickY, centre - halfHeight, 2 * halfHeight + 1)
                 : within(clickX, centre - halfWidth, 2 * halfWidth + 1) &&
                       within(clickY, areaY, std::int64_t{imageHeight} + 1);
    // A press outside the thumb keeps the old grab offset and moves nothing.
    if (onThumb)
        grabOffset = saturated((vertical ? clickY : clickX) - centre);
}

void ovxSlider::OnMouseMoveHook(wxMouseEvent& event)
{
    if (!dragging)
        return;
    const int p = saturated(std::int64_t{vertical ? event.GetY() : event.GetX()} - grabOffset);
    // Undoes the steps of composing in reverse: pixel to warped fraction, to linear fraction, to
    // value. When inverted, a linear fraction of 0.25 stands for 0.75 of the range.
    const float a = unwarpPosition(fractionOf(p));
    const float v = inverted ? denormalize(1.0f - a) : denormalize(a);
    setValue(v);
    // The event carries the value as dragged; setValue has clamped the stored one.
    sendScroll(GetEventHandler(), v);
    dirty = true;
    Refresh();
}

void ovxSlider::sendScroll(wxEvtHandler* handler, float v)
{
    if (handler == nullptr)
        return;
    // The event's position is an integer, so 0.75 arrives as 0; a handler that needs the fraction
    // has to read the slider's value.
    wxScrollEvent scroll(wxEVT_SCROLL_THUMBTRACK, GetId(), truncInt(v), 0);
    scroll.SetEventObject(this);
    handler->ProcessEvent(scroll);
}

void ovxSlider::sendChangeEvent()
{
    if (GetParent())
        sendScroll(GetParent()->GetEventHandler(), value);
}

wxSize ovxSlider::DoGetBestSize() const
{
    // Only the size across the track comes from the image; along the track the current size is
    // kept.
    wxSize size = GetSize();
    if (vertical)
        size.SetWidth(imageWidth);
    else
        size.SetHeight(imageHeight + (label.empty() ? 0 : 12));
    return size;
}

// ---- XRC ----

bool ovxSliderXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxSlider");
}

wxObject* ovxSliderXmlHandler::DoCreateResource()
{
    ovxSlider* slider = createControl<ovxSlider>();
    applyMidiAware(slider);
    applyLog(slider);
    bool isVertical = true;
    // Without the property the local default is not applied, and the slider keeps the orientation
    // it was constructed with.
    if (readBoolean("IsVertical", &isVertical))
        slider->setVertical(isVertical);
    applyMin(slider);
    applyMax(slider);
    applyValue(slider, false);
    applyBitmapPath(slider);
    applyType(slider);
    wxString text;
    if (readText("Label", &text))
        slider->setLabel(text);
    applyValuePrintf(slider);
    return finishControl(slider);
}
