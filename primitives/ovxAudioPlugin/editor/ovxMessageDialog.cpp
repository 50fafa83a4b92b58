/*
 * Composes the whole message box into one bitmap in the constructor, so that painting is a single
 * blit and the buttons take that same bitmap as their background. The size follows from the
 * measured text, which means the image has to exist before the window is created, and the window
 * before its buttons. Each button, and the key standing in for it, ends the modal loop with a
 * style flag such as wxOK or wxNO, and not with a wxID_ value. The codes kept per slot connect the
 * button layout to the keyboard handling.
 */
#include "ovxMessageDialog.h"

#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"
#include "ovxPaths.h"
#include "ovxStaticText.h"
#include "ovxTrace.h"

#include <wx/dcclient.h>
#include <wx/xrc/xmlres.h>

namespace
{
// Applied on a canvas of twice the final size, so the text appears at half this height; it is also
// the step from one line to the next.
constexpr int kFontSize = 28;
constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 22;
}  // namespace

// The ids here have to match those the constructor gives the buttons, or a click finds no handler.
wxBEGIN_EVENT_TABLE(ovxMessageDialog, wxDialog)
    EVT_PAINT(ovxMessageDialog::OnPaint)
    EVT_LEFT_DOWN(ovxMessageDialog::OnLeftDown)
    EVT_BUTTON(XRCID("IDS_WXOK"), ovxMessageDialog::OnButtonOk)
    EVT_BUTTON(XRCID("IDS_WXCANCEL"), ovxMessageDialog::OnButtonCancel)
    EVT_BUTTON(XRCID("IDS_WXYES"), ovxMessageDialog::OnButtonYes)
    EVT_BUTTON(XRCID("IDS_WXNO"), ovxMessageDialog::OnButtonNo)
    EVT_CHAR_HOOK(ovxMessageDialog::OnCharHook)
wxEND_EVENT_TABLE()

std::vector<wxString> ovxMessageDialog::splitLines(const wxString& message)
{
    std::vector<wxString> lines;
    wxString current;
    for (const wxUniChar ch : message)
    {
        if (ch == '\n')
        {
            lines.push_back(current);
            current.clear();
        }
        else
            current += ch;
    }
    // The last piece has no line feed after it, so it is added here: "a\n" gives "a" and an empty
    // piece, and an empty message gives one empty piece.
    lines.push_back(current);
    return lines;
}

ovxMessageDialog::ovxMessageDialog(ovxGenericGUI* editor, int style, const wxString& message)
    : m_message(message)
{
    // On the editor's stack before the window exists.
    m_modal.set(this, editor);

    m_iconName = "mb_exclamation";
    if (style & wxICON_QUESTION)
        m_iconName = "mb_question";
    // Tested after the question flag, so the error icon wins when a style carries both.
    if (style & wxICON_HAND)
        m_iconName = "mb_error";
    ovxBitmap icon(g_installationPath + "/skins/" + m_iconName + ".png", wxBITMAP_TYPE_ANY);
    ovxBitmap background(g_installationPath + "/skins/mb_background.jpg", wxBITMAP_TYPE_ANY);
    // A missing icon counts as zero width, and the text moves left accordingly.
    const int iconWidth = icon.IsOk() ? icon.GetWidth() : 0;

    // The text at double size, measured with the platform's multi-line extent.
    ovxFontBunch fonts("");
    const std::vector<wxString> lines = splitLines(message);
    int tw = 0, th = 0;
    {
        // A memory DC needs a bitmap selected before it can measure text; one pixel is enough
        // because nothing is drawn.
        ovxBitmap scratch(1, 1);
        ovxMemoryDC dc(scratch);
        dc.SetFont(*fonts.getFont(kFontSize, false));
        wxCoord w = 0, h = 0;
        dc.GetMultiLineTextExtent(message, &w, &h);
        tw = w;
        th = h;
    }
    // In final pixels: 20 left of the icon, 20 between icon and text, 40 to the right. An icon 48
    // wide with text measured at 400 x 56 gives W = 48 + 200 + 80 = 328 and H = 28 + 70 = 98.
    const int W = iconWidth + tw / 2 + 80;
    const int H = th / 2 + 70;

    auto canvas = std::make_shared<ovxBitmap>(2 * W, 2 * H);
    // Centred across and aligned to the bottom edge; a picture wider than the canvas gets a
    // negative x and loses both sides equally.
    if (background.IsOk())
        canvas->alphaBlit(&background, canvas->GetWidth() / 2 - background.GetWidth() / 2,
                          canvas->GetHeight() - background.GetHeight(), 1.0f);
    else
        canvas->tintRect(wxColour(255, 255, 255), 0, 0, 10000, 10000, 1.0f);
    {
        // The scope destroys the DC, and so releases the canvas, before halveFrom reads it.
        ovxMemoryDC dc(*canvas);
        dc.SetFont(*fonts.getFont(kFontSize, false));
        dc.SetTextForeground(wxColour(0, 0, 0));
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const int x = 2 * iconWidth + 80;
        for (size_t k = 0; k < lines.size(); ++k)
        {
            // The third line (k = 2) is drawn at row 96 of the canvas, which is row 48 of the
            // finished face.
            const int y = 40 + kFontSize * static_cast<int>(k);
            m_lineRows.push_back(y);
            if (!lines[k].empty())
                dc.DrawText(lines[k], x, y);
        }
    }

    m_pImage = std::make_shared<ovxBitmap>(W, H);
    // Halving smooths the text. The border and the icon come afterwards, so their coordinates are
    // already final pixels.
    m_pImage->halveFrom(canvas);
    m_pImage->drawShadow(wxRect(0, 0, W, H), -128);
    m_pImage->drawShadow(wxRect(1, 1, W - 2, H - 2), -64);
    m_pImage->drawShadow(wxRect(2, 2, W - 4, H - 4), -32);
    if (icon.IsOk())
        m_pImage->alphaBlit(&icon, 20, 20, 1.0f);
    m_pImageForButtons = m_pImage;

    // Keeps the buttons' command events from travelling on to the editor, which is this dialog's
    // parent.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    Create(editor, wxID_ANY, wxString(), wxDefaultPosition, wxSize(W, H), wxBORDER_NONE, "dialog");
    SetClientSize(W, H);

    // Left slot: Ok or Yes (Yes wins); right slot: Cancel or No (No wins).
    wxString labels[2];
    int ids[2] = {0, 0};
    int filled = 0;
    if (style & (wxOK | wxYES))
    {
        const bool yes = (style & wxYES) != 0;
        labels[filled] = yes ? "Yes" : "Ok";
        ids[filled] = yes ? XRCID("IDS_WXYES") : XRCID("IDS_WXOK");
        m_iCodes[filled] = yes ? wxYES : wxOK;
        ++filled;
    }
    // Without an Ok or Yes before it this button takes slot 0, and Enter and Escape then both give
    // its code.
    if (style & (wxCANCEL | wxNO))
    {
        const bool no = (style & wxNO) != 0;
        labels[filled] = no ? "No" : "Cancel";
        ids[filled] = no ? XRCID("IDS_WXNO") : XRCID("IDS_WXCANCEL");
        m_iCodes[filled] = no ? wxNO : wxCANCEL;
        ++filled;
    }
    // Indexed by button count, then slot. One button 80 wide is centred; two leave a gap of 20
    // around the middle.
    const int xs[2][2] = {{W / 2 - 40, 0}, {W / 2 - 90, W / 2 + 10}};
    for (int slot = 0; slot < filled; ++slot)
    {
        // Owned by the dialog as its child window, so m_pButtons must not be deleted.
        auto* button = new ovxStaticText(this, ids[slot], wxPoint(xs[filled - 1][slot], H - 32),
                                         wxSize(kButtonWidth, kButtonHeight), wxNO_BORDER, wxDefaultValidator,
                                         "control");
        button->setAdditionalIDInt(ids[slot]);
        button->setLabel(labels[slot]);
        ovxBitmapPtr* const before = button->parentBackground;
        // The button gets the address of the dialog's member, not a copy of the image pointer.
        button->parentBackground = &m_pImageForButtons;
        button->OnBackgroundChanged();
        if (before != button->parentBackground)
            button->refresh(false);
        button->hoverFrame = true;
        button->hue = 0.0f;
        button->saturation = 0.0f;
        button->lightness = 0.1f;
        button->OnApplyHslModifiers();
        button->textOffsetX = 0;
        button->textOffsetY = 4;
        button->SetForegroundColour(wxColour(255, 255, 255));
        m_pButtons[slot] = button;
    }

    CentreOnParent(wxBOTH);
    Refresh();
    Update();
}

ovxMessageDialog::~ovxMessageDialog() = default;

void ovxMessageDialog::OnPaint(wxPaintEvent&)
{
    // A paint handler has to create the paint DC even when there is no image to draw, or the
    // window stays marked as needing paint.
    wxPaintDC dc(this);
    if (m_pImage && m_pImage->IsOk())
        dc.DrawBitmap(m_pImage->asWxBitmap(), 0, 0, false);
}

// Consumes the press without Skip, so a click beside the buttons does nothing.
void ovxMessageDialog::OnLeftDown(wxMouseEvent&)
{
}

void ovxMessageDialog::OnButtonOk(wxCommandEvent&)
{
    EndModal(wxOK);
}

void ovxMessageDialog::OnButtonCancel(wxCommandEvent&)
{
    EndModal(wxCANCEL);
}

void ovxMessageDialog::OnButtonYes(wxCommandEvent&)
{
    EndModal(wxYES);
}

void ovxMessageDialog::OnButtonNo(wxCommandEvent&)
{
    EndModal(wxNO);
}

void ovxMessageDialog::OnCharHook(wxKeyEvent& event)
{
    // The keyboard answers like the buttons: Enter the left one, Escape the right one (the only one
    // when there is one). A box without buttons keeps the keys from closing it with a foreign code.
    const int key = event.GetKeyCode();
    // Slots fill from the left and the flag values are non-zero, so the codes alone tell how many
    // buttons there are.
    const int filled = m_iCodes[1] ? 2 : (m_iCodes[0] ? 1 : 0);
    if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && filled > 0)
        EndModal(m_iCodes[0]);
    else if (key == WXK_ESCAPE && filled > 0)
        EndModal(m_iCodes[filled - 1]);
    else if (key != WXK_ESCAPE)
        event.Skip();
}
