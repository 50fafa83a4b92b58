/*
 * Draws the knob in layers on backBuffer: label first, then decoration, then the strip frame for
 * the current position. OnLoadBitmaps comes first, because it fixes the cached size and frame
 * count that composing uses. Changes to text or background only mark the label stale;
 * OnDoComposeBitmap rebuilds it, and a move rebuilds the decoration as well. The XRC handler fills
 * in the same fields before finishControl.
 */
#include "ovxFilmStripControl.h"

#include <algorithm>
#include <cmath>

wxIMPLEMENT_DYNAMIC_CLASS(ovxFilmStripControl, ovxKnob);
wxIMPLEMENT_DYNAMIC_CLASS(ovxFilmStripControlXmlHandler, wxXmlResourceHandler);

ovxFilmStripControl::ovxFilmStripControl() = default;

ovxFilmStripControl::ovxFilmStripControl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                         long style, const wxValidator& validator, const wxString& name)
    : ovxKnob(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxFilmStripControl::~ovxFilmStripControl()
{
    decorationImage.reset();
    labelImage.reset();
    stripImage.reset();
}

void ovxFilmStripControl::setColorDepthEffect(float x)
{
    // Testing !(x <= 1) instead of x > 1 is what catches NaN. The value is only stored, and shows
    // once decoration and label are next rebuilt.
    colorDepthEffect = !(x <= 1.0f) ? 1.0f : (x < 0.0f ? 0.0f : x);
}

void ovxFilmStripControl::setLabel(const wxString& text)
{
    label = text;
    rebuildLabel = true;
    refresh(false);
}

void ovxFilmStripControl::OnBackgroundChanged()
{
    rebuildLabel = true;
}

void ovxFilmStripControl::darkenDecoration()
{
    if (!m_pDecorationLoaded)
        return;
    const float f = depthFactor(colorDepthEffect);
    decorationImage = std::make_shared<ovxBitmap>(*m_pDecorationLoaded);
    decorationImage->scaleChannels(f, f, f, 1.0f);
}

bool ovxFilmStripControl::OnLoadBitmaps()
{
    // False means either that the strip is already held or, further down, that it could not be
    // loaded.
    if (stripImage)
        return false;
    stripImage.reset(loadStrip(type));
    if (!m_pDecorationLoaded)
        m_pDecorationLoaded = loadStripDecoration(type, alternativeDecorationType);
    if (!stripImage)
        return false;
    const int sw = stripImage->GetWidth();
    cachedWidth = sw;
    cachedHeight = sw;
    // Whole frames only: a strip 64 wide and 6400 high gives 100, and a remainder at the bottom is
    // ignored.
    frameCount = sw > 0 ? stripImage->GetHeight() / sw : 0;
    darkenDecoration();
    return true;
}

bool ovxFilmStripControl::OnDoComposeBitmap()
{
    if (!backBuffer)
        return true;
    if (positionChanged)
        darkenDecoration();
    // The depth factor is baked into the label image, so a move makes it stale even when the text
    // is the same.
    if (rebuildLabel || positionChanged)
    {
        rebuildLabel = false;
        const int y = labelAtBottom ? backBuffer->GetHeight() - labelSize : 0;
        labelImage = renderStripLabel(label, labelSize, y, depthFactor(colorDepthEffect));
    }
    if (labelImage)
        backBuffer->alphaBlitRect(labelImage.get(), 0,
                                  labelAtBottom ? backBuffer->GetHeight() - labelImage->GetHeight() : 0,
                                  labelImage->GetWidth(), labelImage->GetHeight(), 0, 0, drawOpacity);
    if (decorationImage && decorationImage->IsOk())
        backBuffer->alphaBlit(decorationImage.get(), 0, internalYOffset, drawOpacity);
    drawStripFrame(stripImage.get(), frameCount, cachedWidth, cachedHeight, internalYOffset, stripPosition());
    return true;
}

// ---- XRC ----

bool ovxFilmStripControlXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxFilmStripControl");
}

wxObject* ovxFilmStripControlXmlHandler::DoCreateResource()
{
    ovxFilmStripControl* strip = createControl<ovxFilmStripControl>();
    applyStripProperties(strip);
    long number = 0;
    wxString text;
    if (readText("Label", &text))
        strip->setLabel(text);
    if (readInteger("LabelSize", &number))
        strip->labelSize = ovxStripLabelSize(number);
    // The property is the inverse of the field; when it is absent the label stays at the bottom.
    bool atTop = false;
    if (readBoolean("LabelAtTop", &atTop))
        strip->labelAtBottom = !atTop;
    applyMovementWeight(strip);
    if (readInteger("INTERNAL_Y_OFFSET", &number))
        strip->internalYOffset = ovxStripOffset(number);
    return finishControl(strip);
}
