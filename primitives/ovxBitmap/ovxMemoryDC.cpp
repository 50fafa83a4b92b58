#include "ovxMemoryDC.h"

#include "ovxBitmap.h"
#include "ovxBitmapPixels.h"

wxIMPLEMENT_DYNAMIC_CLASS(ovxMemoryDC, wxMemoryDC);

ovxMemoryDC::ovxMemoryDC() = default;

ovxMemoryDC::ovxMemoryDC(ovxBitmap& bitmap)
{
    SelectObject(bitmap);
}

ovxMemoryDC::~ovxMemoryDC()
{
    bringBack();
    wxMemoryDC::SelectObject(wxNullBitmap);
}

void ovxMemoryDC::SelectObject(ovxBitmap& bitmap)
{
    bringBack();
    wxMemoryDC::SelectObject(wxNullBitmap);
    m_work = wxBitmap();
    if (!bitmap.isReady() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0 || bitmap.GetWidth() > kMaxDrawnSide ||
        bitmap.GetHeight() > kMaxDrawnSide)
    {
        // A bitmap without pixels (one too large to make, say), or wider or taller than the
        // toolkit can draw on, takes no drawing: the context draws on a pixel of its own, so that
        // it stays usable (fonts, text extents) and every drawing call goes nowhere rather than
        // failing the toolkit's checks.
        m_work = wxBitmap(1, 1, 24);
        wxMemoryDC::SelectObject(m_work);
        return;
    }
    // Colour bytes only: the toolkit draws on opaque pixels, and the store keeps its own alpha.
    const int w = bitmap.GetWidth();
    const int h = bitmap.GetHeight();
    wxImage image(w, h, false);
    unsigned char* rgb = image.GetData();
    for (int y = 0; y < h; ++y)
    {
        const unsigned char* p = static_cast<const ovxBitmap&>(bitmap).rowPixels(y);
        for (int x = 0; x < w; ++x, p += 4)
        {
            *rgb++ = p[ovxPixels::R];
            *rgb++ = p[ovxPixels::G];
            *rgb++ = p[ovxPixels::B];
        }
    }
    m_work = wxBitmap(image, 24);
    m_pTarget = &bitmap;
    wxMemoryDC::SelectObject(m_work);
}

void ovxMemoryDC::SelectObject(wxBitmap& bitmap)
{
    bringBack();
    wxMemoryDC::SelectObject(bitmap);
}

void ovxMemoryDC::flush()
{
    if (m_pTarget == nullptr)
        return;
    ovxBitmap* target = m_pTarget;
    bringBack();
    m_pTarget = target;
    wxMemoryDC::SelectObject(m_work);
}

void ovxMemoryDC::bringBack()
{
    if (m_pTarget == nullptr)
        return;
    ovxBitmap& target = *m_pTarget;
    m_pTarget = nullptr;
    // The drawing reaches the toolkit bitmap's pixels only once it is deselected.
    wxMemoryDC::SelectObject(wxNullBitmap);
    const wxImage image = m_work.ConvertToImage();
    if (!image.IsOk() || image.GetWidth() != target.GetWidth() || image.GetHeight() != target.GetHeight())
        return;
    const unsigned char* rgb = image.GetData();
    for (int y = 0; y < target.GetHeight(); ++y)
    {
        unsigned char* p = target.rowPixels(y);
        for (int x = 0; x < target.GetWidth(); ++x, p += 4, rgb += 3)
        {
            p[ovxPixels::R] = rgb[0];
            p[ovxPixels::G] = rgb[1];
            p[ovxPixels::B] = rgb[2];
        }
    }
}
