/*
 * Composes the knob from a top label, a bottom label, a background image and one strip frame, in
 * that order, so the frame lies over the rest. Loading takes the frame size from the background,
 * and composing then relies on that size and on the frame count. Label setters mark both labels
 * stale and ask for a redraw, while the bitmaps themselves are made inside OnDoComposeBitmap. A
 * move rebuilds labels and background together, since both carry the depth factor.
 */
#include "ovxFilmStripControl2.h"

#include <algorithm>

wxIMPLEMENT_DYNAMIC_CLASS(ovxFilmStripControl2, ovxKnob);
wxIMPLEMENT_DYNAMIC_CLASS(ovxFilmStripControl2XmlHandler, wxXmlResourceHandler);

ovxFilmStripControl2::ovxFilmStripControl2() = default;

ovxFilmStripControl2::ovxFilmStripControl2(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                           long style, const wxValidator& validator, const wxString& name)
    : ovxKnob(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxFilmStripControl2::~ovxFilmStripControl2()
{
    backgroundImage.reset();
    bottomLabelBitmap.reset();
    topLabelBitmap.reset();
    stripImage.reset();
}

void ovxFilmStripControl2::setTopLabel(const wxString& text)
{
    topLabelText = text;
    labelsDirty = true;
    refresh(false);
}

void ovxFilmStripControl2::setBottomLabel(const wxString& text)
{
    bottomLabelText = text;
    labelsDirty = true;
    refresh(false);
}

void ovxFilmStripControl2::setColorDepthEffect(float x)
{
    colorDepthEffect = !(x <= 1.0f) ? 1.0f : (x < 0.0f ? 0.0f : x);
}

void ovxFilmStripControl2::OnBackgroundChanged()
{
    // Only marks the labels; they are rendered again at the next compose.
    labelsDirty = true;
}

void ovxFilmStripControl2::darkenBackground()
{
    if (!m_pBackgroundLoaded)
        return;
    const float f = depthFactor(colorDepthEffect);
    backgroundImage = std::make_shared<ovxBitmap>(*m_pBackgroundLoaded);
    backgroundImage->scaleChannels(f, f, f, 1.0f);
}

bool ovxFilmStripControl2::OnLoadBitmaps()
{
    if (stripImage)
        return false;
    stripImage.reset(loadStrip(type));
    // Kept from an earlier call if there is one, so a retry after a failed strip load does not
    // fetch the background again.
    if (!m_pBackgroundLoaded)
        m_pBackgroundLoaded = loadStripDecoration(type, alternativeDecorationType);
    if (!stripImage)
        return false;
    // The background sets the frame pitch; without one the frames are squares of the strip's width.
    const int fw = m_pBackgroundLoaded ? m_pBackgroundLoaded->GetWidth() : stripImage->GetWidth();
    const int fh = m_pBackgroundLoaded ? m_pBackgroundLoaded->GetHeight() : stripImage->GetWidth();
    cachedWidth = fw;
    cachedHeight = fh;
    // With a 50 x 60 background, a strip 3000 high holds 50 frames; without a background and 50
    // wide, it holds 60. The test on fh avoids a division by zero.
    frameCount = fh > 0 ? stripImage->GetHeight() / fh : 0;
    darkenBackground();
    return true;
}

bool ovxFilmStripControl2::OnDoComposeBitmap()
{
    if (!backBuffer)
        return true;
    if (positionChanged)
        darkenBackground();
    const int bh = backBuffer->GetHeight();
    if (labelsDirty || positionChanged)
    {
        labelsDirty = false;
        const float f = depthFactor(colorDepthEffect);
        topLabelBitmap = renderStripLabel(topLabelText, labelSize, topLabelOffsetY, f);
        // The bottom offset counts from the lower edge, so negative values move the label up:
        // height 100, offset -5 and size 10 put its top at 85.
        bottomLabelBitmap = renderStripLabel(bottomLabelText, labelSize, bh + bottomLabelOffsetY - labelSize, f);
    }
    if (topLabelBitmap)
        backBuffer->alphaBlit(topLabelBitmap.get(), 0, topLabelOffsetY, drawOpacity);
    // Placed by the bitmap's own height, which keeps its lower edge at bh + bottomLabelOffsetY.
    if (bottomLabelBitmap)
        backBuffer->alphaBlit(bottomLabelBitmap.get(), 0, bh + bottomLabelOffsetY - bottomLabelBitmap->GetHeight(),
                              drawOpacity);
    if (backgroundImage && backgroundImage->IsOk())
        backBuffer->alphaBlit(backgroundImage.get(), 0, internalYOffset, drawOpacity);
    drawStripFrame(stripImage.get(), frameCount, cachedWidth, cachedHeight, internalYOffset, stripPosition());
    return true;
}

// ---- XRC ----

bool ovxFilmStripControl2XmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxFilmStripControl2");
}

wxObject* ovxFilmStripControl2XmlHandler::DoCreateResource()
{
    ovxFilmStripControl2* strip = createControl<ovxFilmStripControl2>();
    applyStripProperties(strip);
    long number = 0;
    wxString text;
    if (readText("TopLabel", &text))
        strip->setTopLabel(text);
    if (readText("BottomLabel", &text))
        strip->setBottomLabel(text);
    // Size and offsets can be set after the label texts, because no label is rendered before
    // composing.
    if (readInteger("LabelSize", &number))
        strip->labelSize = ovxStripLabelSize(number);
    applyMovementWeight(strip);
    if (readInteger("INTERNAL_Y_OFFSET", &number))
        strip->internalYOffset = ovxStripOffset(number);
    if (readInteger("toplabeloffsety", &number))
        strip->topLabelOffsetY = ovxStripOffset(number);
    if (readInteger("bottomlabeloffsety", &number))
        strip->bottomLabelOffsetY = ovxStripOffset(number);
    return finishControl(strip);
}
