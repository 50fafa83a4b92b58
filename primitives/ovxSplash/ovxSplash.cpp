#include "ovxSplash.h"

#include "ovxBitmap.h"
#include "ovxFontBunch.h"
#include "ovxMemoryDC.h"
#include "ovxMessage.h"
#include "ovxTrace.h"

#include <wx/dcclient.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <cmath>
#include <vector>

ovxSplash* g_pOvxSplash = nullptr;

wxBEGIN_EVENT_TABLE(ovxSplash, wxFrame)
    EVT_PAINT(ovxSplash::OnPaint)
    EVT_CLOSE(ovxSplash::OnClose)
    EVT_TIMER(OVX_SPLASH_TIMER_ID, ovxSplash::OnTimer)
    EVT_ERASE_BACKGROUND(ovxSplash::OnEraseBackground)
    EVT_ACTIVATE(ovxSplash::OnActivate)
    EVT_LEFT_DOWN(ovxSplash::OnLeftDown)
wxEND_EVENT_TABLE()

namespace
{
constexpr std::size_t kMaxLines = 32;
constexpr const char* kCharacterSample = "abcdABCD,.Pp+-Ii";

// Every splash window that is still showing (the host's splash and an about box may be open at once).
std::vector<ovxSplash*>& openSplashes()
{
    static std::vector<ovxSplash*> open;
    return open;
}

// A modal dialog is what the user has to answer now, and a window that keeps itself in front of
// everything would hide it: every splash steps aside before the dialog shows. Registered while a
// splash is open.
class ovxSplashModalHook : public wxModalDialogHook
{
protected:
    int Enter(wxDialog*) override
    {
        ovxSplash::closeAll();
        return wxID_NONE;
    }
};

ovxSplashModalHook& modalHook()
{
    static ovxSplashModalHook hook;
    return hook;
}
} // namespace

ovxSplash::ovxSplash(wxWindow* parent, const wxString& imageFile, int reveal, int close)
    : wxFrame(parent, wxID_ANY, "Splash", wxDefaultPosition, wxDefaultSize,
              wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR, "frame"),
      parentWindow(parent), revealTime(reveal), textColour(*wxBLACK), closeTime(close)
{
    g_pOvxSplash = this;
    if (openSplashes().empty())
        modalHook().Register();
    openSplashes().push_back(this);
    fontBunch = new ovxFontBunch(wxString());

    image = new ovxBitmap(imageFile, wxBITMAP_TYPE_ANY);
    if (!image->IsOk())
    {
        release();
        Destroy();
    }
    textColour = textColourFor(*image);
    width = image->IsOk() ? image->GetWidth() : 0;
    height = image->IsOk() ? image->GetHeight() : 0;
    backBuffer = new ovxBitmap(width, height);

    // The mean width of a character of the 12-pixel light font, for word wrapping.
    {
        wxBitmap scratch(1, 1, 24);
        wxMemoryDC dc(scratch);
        dc.SetFont(*fontBunch->getFont(12, false));
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(kCharacterSample, &w, &h);
        charWidth = w * 0.0625f;
    }

    if (width > 0 && height > 0)   // the toolkit takes no empty window
        SetClientSize(width, height);
    CentreOnScreen(wxBOTH);

    closeRequested = false;
    stopWatch = new wxStopWatch;
    stopWatch->Start();
    timer = new wxTimer(this, OVX_SPLASH_TIMER_ID);
    if (timer->Start(100, wxTIMER_CONTINUOUS))
        OVX_TRACE(OVX_LOG_STATUS, "Started timer");
    else
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not start timer");
        release();
        Destroy();
    }

    // A splash that could not open goes at the next idle time without being shown.
    if (m_bReleased)
        return;
    Show();
    Raise();
    Refresh(true);
    Update();
}

ovxSplash::~ovxSplash()
{
    // A splash that goes early still reveals the main frame (unless that is going as well).
    if (revealTime >= 0 && parentWindow != nullptr && !parentWindow->IsBeingDeleted())
        parentWindow->Show();
    release();
    if (timer)
        timer->Stop();
    delete timer;
    delete stopWatch;
    delete image;
    delete backBuffer;
    delete fontBunch;
    OVX_TRACE(OVX_LOG_STATUS, "Splash dtor");
}

void ovxSplash::release()
{
    // Only this window's own registration: another splash (the about box beside the host's
    // splash) keeps its own.
    if (g_pOvxSplash == this)
        g_pOvxSplash = nullptr;
    m_bReleased = true;
    auto& open = openSplashes();
    const auto at = std::find(open.begin(), open.end(), this);
    if (at == open.end())
        return;
    open.erase(at);
    if (open.empty())
        modalHook().Unregister();
}

void ovxSplash::close()
{
    if (m_bReleased)
        return;
    release();
    Hide();
    Destroy();
}

bool ovxSplash::isFrontSplash() const
{
    const auto& open = openSplashes();
    return !open.empty() && open.back() == this;
}

void ovxSplash::closeAll()
{
    const std::vector<ovxSplash*> open = openSplashes();
    for (ovxSplash* splash : open)
    {
        // The frame it was to reveal comes now, under the dialog, as it would at the reveal time.
        if (splash->revealTime >= 0 && splash->parentWindow && !splash->parentWindow->IsBeingDeleted())
            splash->parentWindow->Show();
        splash->revealTime = -1;
        if (splash->timer)
            splash->timer->Stop();
        splash->release();
        splash->Hide();
        splash->Destroy();
    }
}

wxColour ovxSplash::textColourFor(ovxBitmap& picture)
{
    const int w = picture.GetWidth();
    const int h = picture.GetHeight();
    int sum[3] = {0, 0, 0};
    for (int k = 0; k < 80; k += 10)
    {
        const int x = w > 0 ? std::clamp(k + w / 2 + 50, 0, w - 1) : 0;
        const int y = h > 0 ? std::clamp(k + h / 2 + 50, 0, h - 1) : 0;
        const wxColour c = picture.getAverageColour(x, y, 1);
        sum[0] += c.Red();
        sum[1] += c.Green();
        sum[2] += c.Blue();
    }
    const int mean[3] = {sum[0] / 8, sum[1] / 8, sum[2] / 8};
    const int t = (mean[0] + mean[1] + mean[2]) / 3;
    const int v = t >= 155 ? (255 - t) / 2 : (t >= 106 ? 0 : 255 - t / 2);
    auto component = [&](int m) { return static_cast<unsigned char>(std::clamp(m - t + v, 0, 255)); };
    return wxColour(component(mean[0]), component(mean[1]), component(mean[2]));
}

int ovxSplash::wrapLength(int pictureWidth, float characterWidth)
{
    const double c = (pictureWidth * 0.85 - 10.0) / static_cast<double>(characterWidth);
    // A very narrow picture (or no measured width) still wraps with progress.
    if (!(c >= 1.0))
        return 1;
    return c >= 1e6 ? 1000000 : static_cast<int>(c);
}

std::vector<wxString> ovxSplash::wrapText(const wxString& text, int c)
{
    std::vector<wxString> pieces;
    c = std::max(c, 1);
    wxString rest = text;
    while (!rest.empty())
    {
        wxString piece;
        if (rest.length() < static_cast<std::size_t>(c) + 10)
            piece = rest;
        else
        {
            piece = rest.Left(c);
            // Cut before the last blank; a blank only at the start counts as none.
            const std::size_t blank = piece.rfind(' ');
            if (blank != wxString::npos && blank > 0)
                piece = piece.Left(blank);
        }
        pieces.push_back(piece);
        rest = rest.Mid(piece.length());
    }
    return pieces;
}

wxString ovxSplash::applyMarkup(const wxString& line, int* size, bool* bold)
{
    struct Token
    {
        const char* text;
        int sizeChange;
        bool bold;
    };
    static const Token tokens[] = {{"(BOLD)", 0, true}, {"(+1)", 1, false}, {"(+2)", 2, false},
                                   {"(-1)", -1, false}, {"(-2)", -2, false}};
    wxString text = line;
    *size = 12;
    *bold = false;
    for (const Token& token : tokens)
    {
        if (text.Replace(token.text, "") > 0)
        {
            *size += token.sizeChange;
            *bold = *bold || token.bold;
        }
    }
    return text;
}

void ovxSplash::addText(const wxString& text)
{
    if (lines.size() >= kMaxLines)
        lines.RemoveAt(0);
    if (width <= 0 || !(charWidth > 0.0f))
        lines.Add(text);
    else
        for (const wxString& piece : wrapText(text, wrapLength(width, charWidth)))
            lines.Add(piece);
    showLines();
}

void ovxSplash::replaceLastText(const wxString& text)
{
    if (!lines.empty())
        lines.RemoveAt(lines.size() - 1);
    lines.Add(text);
    showLines();
}

void ovxSplash::showLines()
{
    Raise();
    Refresh(true);
    Update();
}

void ovxSplash::composeBackBuffer()
{
    if (!backBuffer->isReady() || width <= 0 || height <= 0)
        return;
    // The picture, opaque: the window shows nothing through it.
    backBuffer->copyRectFrom(image, 0, 0, width, height, 0, 0);
    backBuffer->setAlpha(1.0f);
    ovxMemoryDC dc(*backBuffer);
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(*wxBLACK_PEN);
    dc.DrawRectangle(0, 0, width, height);
    dc.SetBackgroundMode(wxTRANSPARENT);
    dc.SetTextForeground(textColour);
    int y = height - 5;
    for (std::size_t i = lines.size(); i-- > 0;)
    {
        int size = 12;
        bool bold = false;
        const wxString text = applyMarkup(lines[i], &size, &bold);
        dc.SetFont(*fontBunch->getFont(size, bold));
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(text, &w, &h);
        y -= h;
        if (y <= 0)
            break;
        dc.DrawText(text, width - w - 10, y);
    }
}

void ovxSplash::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this);
    composeBackBuffer();
    if (backBuffer->IsOk() && width > 0 && height > 0)
        dc.DrawBitmap(backBuffer->asWxBitmap(), 0, 0, false);
}

void ovxSplash::OnClose(wxCloseEvent& event)
{
    event.Skip();
}

void ovxSplash::OnEraseBackground(wxEraseEvent&)
{
}

void ovxSplash::OnTimer(wxTimerEvent&)
{
    tick(stopWatch->Time());
}

void ovxSplash::tick(long elapsedMs)
{
    if (m_bReleased)
    {
        OVX_TRACE(OVX_LOG_VERBOSE, "g_pOvxSplash == NULL");
        return;
    }
    if (!ovxMessage::isDialogOpen() && isFrontSplash())
        Raise();
    if (elapsedMs > closeTime)
        closeRequested = true;
    if (revealTime >= 0 && elapsedMs >= revealTime)
    {
        if (parentWindow)
            parentWindow->Show();
        revealTime = -1;
    }
    if (closeRequested)
    {
        timer->Stop();
        release();
        Destroy();
    }
}

void ovxSplash::OnActivate(wxActivateEvent& event)
{
    // A splash on its way out stays out: raising it would show it again.
    if (!event.GetActive() && !m_bReleased && isFrontSplash())
        Raise();
    event.Skip();
}

void ovxSplash::OnLeftDown(wxMouseEvent&)
{
    close();
}
