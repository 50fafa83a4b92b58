#pragma once
// A small read-out: a display window image, up to eight lines of text in an 11-pixel font, and a
// highlight (a glass reflection) laid over the text. Not an ovxControl: no value, no mouse, and it
// paints its own background image. GUI thread only.

#include "ovxBitmap.h"
#include "ovxControlXmlHandler.h"

#include <wx/control.h>

#include <cstdint>

class ovxFontBunch;

class ovxTextDisplay : public wxControl
{
public:
    static constexpr int kRows = 8;

    ovxTextDisplay();
    ovxTextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = 0,
                   const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxTextDisplay() override;

    // Stores the type and loads "textdisplay_highlight_<type>.png" and
    // "textdisplay_background_<type>.png" from imageFolder (default "resources/images"); a missing
    // file keeps the image held before.
    void setType(int newType);
    // Rows 0..7; other rows are ignored. Recomposes at the next paint.
    void setText(const wxString& text, int row);
    // How many rows are drawn, limited to 0..8.
    void setRowCount(int count);

    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);
    // Composes the display into backBuffer when it has none (also callable without a paint).
    void composeBackBuffer();

    // ---- fields, in declaration order ----

    ovxFontBunch* fontBunch = nullptr;   // owned
    std::int32_t width = 0;
    std::int32_t height = 0;
    ovxBitmap* backBuffer = nullptr;   // owned; null: recompose at the next paint
    ovxBitmap* background = nullptr;   // owned
    ovxBitmap* highlight = nullptr;   // owned
    wxString rows[kRows];
    ovxBitmapPtr* panelBackground = nullptr;   // not owned; set by the module panel
    wxString imageFolder;
    std::int32_t type = -1;
    std::int32_t rowCount = 1;

protected:
    wxSize DoGetBestSize() const override;

private:
    void init();

    wxDECLARE_DYNAMIC_CLASS(ovxTextDisplay);
    wxDECLARE_EVENT_TABLE();
};

class ovxTextDisplayXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxTextDisplayXmlHandler);
};
