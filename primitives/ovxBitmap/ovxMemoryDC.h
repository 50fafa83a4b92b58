#pragma once
// The drawing context through which controls let wxWidgets draw text and lines onto an ovxBitmap.
// The bitmap's colour bytes go to a toolkit bitmap while it is selected; what wxWidgets draws comes
// back into the bitmap's store (colour bytes only, its alpha kept) when another bitmap is selected,
// on flush() and when the context is destroyed. A bitmap without pixels takes no drawing: the
// context stays usable and what is drawn goes nowhere. GUI thread only.
//
//   ovxMemoryDC dc(*bitmap);
//   dc.SetFont(*fonts.getFont(12, false));
//   dc.DrawText("Gain", 4, 4);
//   // the text is in bitmap's pixels once dc is gone (or after dc.flush())

#include <wx/dcmemory.h>

class ovxBitmap;

class ovxMemoryDC : public wxMemoryDC
{
public:
    ovxMemoryDC();
    explicit ovxMemoryDC(ovxBitmap& bitmap);
    ~ovxMemoryDC() override;

    // The toolkit draws through image surfaces of at most this many pixels a side; a store may be
    // wider (a label drawn at twice the size of a wide control, say).
    static constexpr int kMaxDrawnSide = 32767;

    // Brings back the drawing into the selected ovxBitmap, then selects this one (a bitmap without
    // pixels, or one beyond kMaxDrawnSide, takes no drawing).
    void SelectObject(ovxBitmap& bitmap);
    // Brings back the drawing, then selects a plain toolkit bitmap (wxNullBitmap: none).
    void SelectObject(wxBitmap& bitmap);
    // Copies what has been drawn so far into the selected ovxBitmap; drawing may go on.
    void flush();

private:
    void bringBack();

    ovxBitmap* m_pTarget = nullptr;
    wxBitmap m_work;

    wxDECLARE_DYNAMIC_CLASS(ovxMemoryDC);
};
