// ovxSkinGallery --data <installation folder> --families <file> --face <picture> --out <sheet.png>
//                [--panels <file> --faces <sheet.png>] [--tweak <sheet.png>]
//
// Creates every control of the skin (as the skin compiler listed its image families) from XRC, in
// several states (values, disabled, pressed, hover, open lists, the value tip and the MIDI-learn
// menu), and lays their composed images on one sheet, so the look can be reviewed as a picture.
// With --panels (the panel list the skin compiler writes) it also lays every panel of the skin on a
// second sheet: each face picture with the controls its description places, at their XRC defaults.
// Needs a display (Xvfb will do). Exits with 1 when a control or a panel does not load from the skin.
#include "ovxDropDown.h"
#include "ovxFilmStripControl.h"
#include "ovxFilmStripControl2.h"
#include "ovxGraph.h"
#include "ovxKnob.h"
#include "ovxMemoryDC.h"
#include "ovxNeedleDisplay.h"
#include "ovxPaths.h"
#include "ovxPerspectiveButton.h"
#include "ovxPopupMenu.h"
#include "ovxPushButton.h"
#include "ovxSimpleProgress.h"
#include "ovxSkinOverlay.h"
#include "ovxSlider.h"
#include "ovxStaticBitmap.h"
#include "ovxStaticText.h"
#include "ovxTextDisplay.h"
#include "ovxTipWindow.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xh_panel.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// One line of the families list. The first seven fields are read for each kind; the needle figures
// follow for kind "needle" alone and stay 0 for the others.
struct Family
{
    std::string kind;
    // labelBand and topBand are heights in pixels that a film strip family leaves for its
    // captions. A value of 0 means no such caption, and filmStrips() then leaves the label out of
    // the XRC.
    int type = 0, width = 0, height = 0, labelBand = 0, topBand = 0;
    // Chooses the class a film strip is created with: ovxFilmStripControl2 when true,
    // ovxFilmStripControl when false.
    bool second = false;
    double needleX = 0, needleY = 0, needleLength = 0, minAngle = 0, maxAngle = 0;
};

// The same colours that create() writes into the XRC as #ebe4d1 (this one) and #0d0e10 (kWell).
// Change them in both places, or captions and controls will no longer match.
const wxColour kInk(235, 228, 209);
const wxColour kDim(157, 151, 138);
const wxColour kWell(13, 14, 16);


// Composes a control over a face: it takes the face as its background and learns its place as the
// toolkit would report it (the controls that look at their position need it).
void composeOver(ovxControl* c, ovxBitmapPtr* face)
{
    // The control keeps the address of the shared pointer, not a copy of it. The variable behind
    // face therefore has to outlive the control's use of it, or the field must be set back to null
    // first, as facesSheet() does.
    c->parentBackground = face;
    c->OnBackgroundChanged();
    // Sent by hand through ProcessEvent, which handles it before returning, so the position is
    // known by the time the image is composed. No event loop runs in this program to deliver one
    // later.
    wxMoveEvent moved(c->GetPosition(), c->GetId());
    moved.SetEventObject(c);
    c->GetEventHandler()->ProcessEvent(moved);
    c->dirty = true;
    c->composeBackBuffer();
}

class Gallery
{
public:
    // The panel becomes the parent of all controls made by create(), and the sheet is where their
    // images end up. The caller keeps its own share of the sheet and saves it after the gallery is
    // gone.
    Gallery(wxPanel* panel, ovxBitmapPtr sheet) : m_panel(panel), m_sheet(std::move(sheet))
    {
        // Copied while the sheet still holds nothing but the face, so captions and neighbouring
        // controls do not turn up in a control's background. It reads m_sheet because the
        // parameter has already been moved from.
        m_background = std::make_shared<ovxBitmap>(*m_sheet);
    }

    // Counts the calls of fail(). A failure does not stop the run; it turns into exit code 1 at
    // the end, after the sheet has been written.
    int failures() const { return m_failures; }
    // How far down the sheet anything was placed.
    int usedHeight() const { return m_y + m_rowHeight + 12; }

    // ---- layout ----

    void section(const wxString& title)
    {
        // Closes the row in progress first, so that the title goes below the tallest item placed
        // so far.
        newRow();
        // Six extra pixels separate a section from the one above. The first section starts at y 10
        // and skips them, so its title is at 10 and its first row at 28.
        if (m_y > 10)
            m_y += 6;
        caption(title, 16, m_y, true);
        m_y += 18;
        m_x = 16;
    }
    // Safe to call twice in a row: with nothing placed since the last call m_rowHeight is 0, and
    // only the x position is reset.
    void newRow()
    {
        // The row height already includes the 14 pixels that place() adds. A knob 48 high is
        // placed with 60, makes the row 74 high, and the next row starts 82 pixels further down.
        if (m_rowHeight > 0)
            m_y += m_rowHeight + 8;
        m_x = 16;
        m_rowHeight = 0;
    }
    // The top-left corner for an item of this size (with room for its note below).
    wxPoint place(int w, int h)
    {
        // The wrap is decided before the item is placed. On a sheet 1400 wide the limit is 1384,
        // so an item 48 wide at x 1340 would end at 1388 and goes to a new row. An item wider than
        // the whole row still gets a place at x 16 and runs past the margin.
        if (m_x + w > m_sheet->GetWidth() - 16)
            newRow();
        const wxPoint at(m_x, m_y);
        m_x += w + 14;
        // The tallest item decides the row height, so items of mixed heights can share a row
        // without the next one overlapping them.
        m_rowHeight = std::max(m_rowHeight, h + 14);
        return at;
    }
    // Widens the space after the last item without testing for the edge; the next place() call
    // does the wrapping.
    void gap(int w) { m_x += w; }

    void caption(const wxString& text, int x, int y, bool bold = false, const wxColour& colour = kInk)
    {
        // Font and colour are properties of the sheet and stay as the last caller left them, so
        // both are set anew for each caption.
        m_sheet->fontSize = bold ? 12 : 11;
        m_sheet->fontBold = bold;
        // The text is drawn twice: a black copy at 0.6 opacity one pixel down and to the right,
        // then the coloured one on top. The shadow keeps it readable on a light face.
        m_sheet->textColour = *wxBLACK;
        m_sheet->drawText(text, x + 1, y + 1, 0.6f);
        m_sheet->textColour = colour;
        m_sheet->drawText(text, x, y, 1.0f);
    }
    void note(const wxString& text, const wxPoint& at, int w, int h)
    {
        int tw = 0, th = 0;
        // Has to be the font that caption() uses for text that is not bold, because the width
        // measured here decides where the text starts.
        m_sheet->fontSize = 11;
        m_sheet->fontBold = false;
        m_sheet->getTextExtent(text, &tw, &th);
        // Centres the note under the item. A note wider than its item starts at the left edge
        // instead: for a width of 48 and a text of 60, 24 - 30 gives -6, which becomes 0.
        caption(text, at.x + std::max(0, w / 2 - tw / 2), at.y + h + 1, false, kDim);
    }

    // ---- controls ----

    template <typename T>
    T* create(const wxString& xrcClass, const wxString& properties, const wxPoint& at, int w, int h)
    {
        // The name serves both as the document's name and as the object's name inside it. The
        // counter makes it unique, so loading and unloading one control cannot touch another's
        // document.
        const wxString name = wxString::Format("IDS_GALLERY_%d", ++m_counter);
        // The properties go into the XML as they are, so callers must pass well-formed elements.
        // They are an argument and not part of the format, so a percent sign in them survives this
        // call.
        const wxString text =
            wxString::Format("<?xml version=\"1.0\"?><resource xmlns=\"http://www.wxwidgets.org/wxxrc\" "
                             "version=\"2.5.3.0\"><object class=\"%s\" name=\"%s\"><pos>%d,%d</pos>"
                             "<size>%d,%d</size><style>wxNO_BORDER</style><fg>#ebe4d1</fg>"
                             "<bg>#0d0e10</bg>%s</object></resource>",
                             xrcClass, name, at.x, at.y, w, h, properties);
        wxStringInputStream in(text);
        // Made with new because LoadDocument takes ownership of the document it is given.
        auto* doc = new wxXmlDocument;
        if (!doc->Load(in) || !wxXmlResource::Get()->LoadDocument(doc, name))
        {
            fail(xrcClass + " could not be read");
            return nullptr;
        }
        wxObject* object;
        {
            // Silences the toolkit's own messages during loading. A control that is not created is
            // reported by fail() below, and logging returns at the end of this block.
            wxLogNull quiet;
            // Looks for a handler registered for xrcClass, so run() must have added the handlers
            // before. The new control is a child of m_panel, which owns it; callers must not
            // delete it.
            object = wxXmlResource::Get()->LoadObject(m_panel, name, xrcClass);
        }
        // The control exists by now and no longer needs its description. Unloading keeps the
        // resource from collecting one small document per control.
        wxXmlResource::Get()->Unload(name);
        // Gives null both when nothing was created and when the object is of another class, so one
        // test covers the two cases.
        T* control = dynamic_cast<T*>(object);
        if (!control)
            fail(xrcClass + " was not created");
        return control;
    }

    // Composes a control over the face and lays its image on the sheet.
    bool show(ovxControl* c, const wxString& what)
    {
        // A null control was already counted by create(). Returning quietly keeps it from being
        // counted twice and lets callers pass the result of create() straight in.
        if (!c)
            return false;
        composeOver(c, &m_background);
        // Tested after composing, so that either missing skin images or a missing composed image
        // counts as a failure, and nothing is blitted from a null buffer.
        if (!c->imagesLoaded || !c->backBuffer)
        {
            fail(what + " did not load from the skin");
            return false;
        }
        // Uses the control's own position, which is the point create() wrote into the XRC.
        stamp(*c->backBuffer, c->GetPosition());
        return true;
    }
    void stamp(const ovxBitmap& image, const wxPoint& at) { m_sheet->alphaBlit(&image, at.x, at.y, 1.0f); }

    void fail(const wxString& message)
    {
        std::fprintf(stderr, "ovxSkinGallery: %s\n", message.utf8_str().data());
        ++m_failures;
    }

    // These members are public because the routines below work on the gallery from outside;
    // perspective() asks m_sheet for its width.
    wxPanel* m_panel;
    ovxBitmapPtr m_sheet;
    ovxBitmapPtr m_background;   // the face as the controls copy it

private:
    // The place of the next item, the height of the current row, the number of controls attempted,
    // and the failures. The starting values are the left margin of 16 and the top margin of 10.
    int m_x = 16, m_y = 10, m_rowHeight = 0, m_counter = 0, m_failures = 0;
};

// Hands every line of a list the skin compiler wrote to `take`, as a stream in the C locale.
template <typename Fn>
void forEachListLine(const std::string& path, Fn take)
{
    // A file that cannot be opened yields no lines at all. The readers then return an empty list,
    // which their callers report as an error.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
    {
        std::istringstream s(line);
        // With the classic locale a figure such as 0.5 is read with a decimal point, whatever
        // locale the process runs in.
        s.imbue(std::locale::classic());
        take(s);
    }
}

std::vector<Family> readFamilies(const std::string& path)
{
    std::vector<Family> out;
    forEachListLine(path, [&](std::istringstream& s) {
        Family f;
        int second = 0;
        // A line that lacks one of the seven common fields, a blank one included, is dropped
        // without a message.
        if (!(s >> f.kind >> f.type >> f.width >> f.height >> f.labelBand >> f.topBand >> second))
            return;
        f.second = second != 0;
        // Not checked: a needle line without these figures is still kept, with the missing ones at
        // 0.
        if (f.kind == "needle")
            s >> f.needleX >> f.needleY >> f.needleLength >> f.minAngle >> f.maxAngle;
        out.push_back(f);
    });
    // By kind, then by type number.
    std::stable_sort(out.begin(), out.end(),
                     [](const Family& a, const Family& b)
                     { return a.kind != b.kind ? a.kind < b.kind : a.type < b.type; });
    return out;
}

std::string value(float v)
{
    // Six significant digits at most and no trailing zeros: a third becomes 0.333333 and 1.0
    // becomes 1. That also fits easily into the 32 characters.
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// ---- one routine per kind ----

void knobs(Gallery& g, const std::vector<Family>& all)
{
    g.section("Knobs: lowest, a third, two thirds, highest, disabled");
    for (const Family& f : all)
    {
        if (f.kind != "knob")
            continue;
        // The same five states as for the film strips: i from 0 to 3 gives 0, 0.333, 0.667 and 1,
        // and i = 4 is a disabled control at the middle of its range.
        for (int i = 0; i < 5; ++i)
        {
            const float v = i == 4 ? 0.5f : i / 3.0f;
            // The 12 extra pixels are the room for the note. The place is taken before the control
            // is created, so a control that fails leaves a visible hole in its row.
            const wxPoint at = g.place(f.width, f.height + 12);
            auto* k = g.create<ovxKnob>("ovxKnob",
                                        wxString::Format("<fMin>0</fMin><fMax>1</fMax><fValue>%s</fValue>"
                                                         "<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type>",
                                                         value(v), f.type),
                                        at, f.width, f.height);
            if (!k)
                continue;
            // Set before show(), since the image laid on the sheet is composed there and a later
            // change would not appear in it.
            k->Enable(i != 4);
            if (g.show(k, wxString::Format("knob %d", f.type)) && i == 0)
                g.note(wxString::Format("knob %d", f.type), at, f.width, f.height);
        }
        g.gap(20);
    }
}

void filmStrips(Gallery& g, const std::vector<Family>& all)
{
    g.section("Film strips: lowest, a third, two thirds, highest, disabled (labels and scales drawn by the controls)");
    for (const Family& f : all)
    {
        if (f.kind != "filmstrip")
            continue;
        for (int i = 0; i < 5; ++i)
        {
            const float v = i == 4 ? 0.5f : i / 3.0f;
            const wxPoint at = g.place(f.width, f.height + 12);
            const wxString common = wxString::Format("<fMin>0</fMin><fMax>1</fMax><fValue>%s</fValue>"
                                                     "<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type>",
                                                     value(v), f.type);
            ovxControl* c;
            // The two classes take their captions through different XRC elements, so the label
            // part is built separately for each and added to the common part.
            if (f.second)
            {
                wxString labels;
                // The top text is set two pixels smaller than its band: a band of 14 gives a label
                // size of 12. The bottom label below is passed without a size.
                if (f.topBand)
                    labels += wxString::Format("<TopLabel>DRIVE</TopLabel><LabelSize>%d</LabelSize>", f.topBand - 2);
                if (f.labelBand)
                    labels += "<BottomLabel>LOW CUT</BottomLabel>";
                c = g.create<ovxFilmStripControl2>("ovxFilmStripControl2", common + labels, at, f.width, f.height);
            }
            else
            {
                // Here the label size is the full height of the band, without the two pixels taken
                // off for the other class.
                const wxString label =
                    f.labelBand ? wxString::Format("<Label>GAIN</Label><LabelSize>%d</LabelSize>", f.labelBand)
                                : wxString();
                c = g.create<ovxFilmStripControl>("ovxFilmStripControl", common + label, at, f.width, f.height);
            }
            if (!c)
                continue;
            c->Enable(i != 4);
            if (g.show(c, wxString::Format("film strip %d", f.type)) && i == 0)
                g.note(wxString::Format("strip %d", f.type), at, f.width, f.height);
        }
        g.gap(20);
    }
}

void buttons(Gallery& g, const std::vector<Family>& all)
{
    g.section("Buttons: off, on (lit or pressed), disabled, mouse over");
    for (const Family& f : all)
    {
        if (f.kind != "button")
            continue;
        for (int i = 0; i < 4; ++i)
        {
            const wxPoint at = g.place(f.width, f.height + 12);
            auto* b = g.create<ovxPushButton>("ovxPushButton",
                                              wxString::Format("<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type>"
                                                               "<HOVERING_SQUARE>1</HOVERING_SQUARE>",
                                                               f.type),
                                              at, f.width, f.height);
            if (!b)
                continue;
            // Of the four buttons just the second is on and just the third is disabled. The fourth
            // is created like the first and gets its hover look further down.
            b->setValue(i == 1, false);
            b->Enable(i != 2);
            if (!g.show(b, wxString::Format("button %d", f.type)))
                continue;
            if (i == 3)
            {
                // No mouse is over the button, so the hover frame is drawn by hand on a copy of
                // the composed image. The copy is then laid over the plain button that show() has
                // just put there.
                ovxBitmap hovered(*b->backBuffer);
                ovxInvertDottedFrame(hovered, wxRect(0, 0, f.width, f.height));
                g.stamp(hovered, at);
            }
            if (i == 0)
                g.note(wxString::Format("%d", f.type), at, f.width, f.height);
        }
        g.gap(18);
    }
}

void perspective(Gallery& g, const std::vector<Family>& all)
{
    g.section(
        "Perspective buttons on shape 100 across the panel: each type off and on, from the left edge to the right");
    g.newRow();
    // Pointers into the caller's list, valid because that list is not changed while they are in
    // use.
    std::vector<const Family*> types;
    for (const Family& f : all)
        if (f.kind == "perspective")
            types.push_back(&f);
    if (types.empty())
        return;
    const int W = g.m_sheet->GetWidth();
    const int places = 9;
    // One call reserves the whole block, two lines of 22 pixels per type, and the buttons are then
    // positioned by hand inside it. Three types give a height of 132. W - 40 is 1360, which just
    // fits into one row of a 1400 sheet.
    const wxPoint row = g.place(W - 40, 2 * 22 * static_cast<int>(types.size()));
    int line = 0;
    for (const Family* f : types)
    {
        for (int on = 0; on < 2; ++on)
        {
            const int y = row.y + line * 22;
            g.caption(wxString::Format("%d %s", f->type, on ? "on" : "off"), 16, y + 2, false, kDim);
            for (int k = 0; k < places; ++k)
            {
                // Spreads nine buttons from x 80 to x W - 50. For W = 1400 they start at 80, 238,
                // 397 and so on up to 1350. Multiplying before dividing keeps the rounding from
                // adding up along the row.
                const int x = 80 + k * (W - 130) / (places - 1);
                auto* b =
                    g.create<ovxPerspectiveButton>("ovxPerspectiveButton",
                                                   wxString::Format("<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type>"
                                                                    "<ShapeID>100</ShapeID>",
                                                                    f->type),
                                                   wxPoint(x, y), f->width, f->height);
                if (!b)
                    continue;
                b->setValue(on != 0, false);
                g.show(b, wxString::Format("perspective button %d", f->type));
            }
            // Moves on once per state, so line runs over all types and states together and y never
            // repeats.
            ++line;
        }
    }
}

void sliders(Gallery& g, const std::vector<Family>& all)
{
    g.section("Sliders: upright and lying, low and high, with label and value");
    for (const Family& f : all)
    {
        if (f.kind != "slider")
            continue;
        for (int i = 0; i < 2; ++i)
        {
            const float v = i ? 0.8f : 0.2f;
            const wxPoint at = g.place(60, 120);
            // The doubled percent sign is needed because this text is itself a format: the control
            // receives %.1f. In popups() the properties are a plain literal, and a single sign is
            // right there.
            auto* s = g.create<ovxSlider>(
                "ovxSlider",
                wxString::Format("<IsVertical>1</IsVertical><fMin>0</fMin><fMax>10</fMax>"
                                 "<fValue>%s</fValue><BITMAP_PATH>skins</BITMAP_PATH>"
                                 "<Type>%d</Type><Label>LEVEL</Label><ValuePrintf>%%.1f</ValuePrintf>",
                                 value(10 * v), f.type),
                at, 60, 120);
            g.show(s, wxString::Format("slider %d", f.type));
        }
        for (int i = 0; i < 2; ++i)
        {
            const float v = i ? 0.8f : 0.2f;
            // The lying slider takes its height from the family plus 12 pixels, whereas the
            // upright one has a fixed size of 60 by 120.
            const int h = f.height + 12;
            const wxPoint at = g.place(180, h + 14);
            // The range of 0 to 16 with v at 0.2 and 0.8 sets values of 3.2 and 12.8, which the
            // pattern %.0f prints as 3 and 13.
            auto* s = g.create<ovxSlider>("ovxSlider",
                                          wxString::Format("<IsVertical>0</IsVertical><fMin>0</fMin><fMax>16</fMax>"
                                                           "<fValue>%s</fValue><BITMAP_PATH>skins</BITMAP_PATH>"
                                                           "<Type>%d</Type><Label>Module height</Label>"
                                                           "<ValuePrintf>%%.0f units</ValuePrintf>",
                                                           value(16 * v), f.type),
                                          at, 180, h);
            if (g.show(s, wxString::Format("slider %d", f.type)) && i == 0)
                g.note(wxString::Format("slider %d", f.type), at, 180, h);
        }
        g.gap(10);
    }
}

void meters(Gallery& g, const std::vector<Family>& all)
{
    g.section("Level bars and needle meters: low, high, disabled");
    for (const Family& f : all)
    {
        if (f.kind != "progress")
            continue;
        for (int i = 0; i < 3; ++i)
        {
            // The first and the third bar share the value 0.35, so the disabled look can be
            // compared directly with the enabled one.
            const float v = i == 1 ? 0.85f : 0.35f;
            const wxPoint at = g.place(f.width, f.height + 12);
            auto* p = g.create<ovxSimpleProgress>("ovxSimpleProgress",
                                                  wxString::Format("<fMin>0</fMin><fMax>1</fMax><fValue>%s</fValue>"
                                                                   "<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type>",
                                                                   value(v), f.type),
                                                  at, f.width, f.height);
            if (!p)
                continue;
            p->Enable(i != 2);
            if (g.show(p, wxString::Format("level bar %d", f.type)) && i == 0)
                g.note(wxString::Format("bar %d", f.type), at, f.width, f.height);
        }
        g.gap(14);
    }
    // The needle meters start a row of their own, below the last level bar.
    g.newRow();
    for (const Family& f : all)
    {
        if (f.kind != "needle")
            continue;
        for (int i = 0; i < 2; ++i)
        {
            const wxPoint at = g.place(f.width, f.height + 12);
            // The needle's position, length and angles come from the families list, so they can
            // differ from picture to picture.
            auto* n = g.create<ovxNeedleDisplay>(
                "ovxNeedleDisplay",
                wxString::Format("<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type><fMin>0</fMin><fMax>1</fMax>"
                                 "<needlex>%s</needlex><needley>%s</needley><needlelength>%s</needlelength>"
                                 "<fMinAngle>%s</fMinAngle><fMaxAngle>%s</fMaxAngle>",
                                 f.type, value(f.needleX), value(f.needleY), value(f.needleLength), value(f.minAngle),
                                 value(f.maxAngle)),
                at, f.width, f.height);
            if (!n)
                continue;
            // The XRC above carries no value, so it is set here, before show() composes the meter.
            n->setValue(i ? 0.9f : 0.3f);
            if (g.show(n, wxString::Format("needle meter %d", f.type)) && i == 0)
                g.note(wxString::Format("needle %d", f.type), at, f.width, f.height);
        }
    }
}

void displays(Gallery& g, const std::vector<Family>& all)
{
    g.section("Text displays, static texts and pictures");
    for (const Family& f : all)
    {
        if (f.kind != "textdisplay")
            continue;
        const wxPoint at = g.place(f.width, f.height + 12);
        // The number of rows follows from the height: 10 pixels are taken off and each row counts
        // 11, rounded down. A display 54 high gets 4 rows, the number of texts set below.
        auto* d =
            g.create<ovxTextDisplay>("ovxTextDisplay",
                                     wxString::Format("<BITMAP_PATH>skins</BITMAP_PATH><TYPE>%d</TYPE><ROWS>%d</ROWS>",
                                                      f.type, (f.height - 10) / 11),
                                     at, f.width, f.height);
        if (!d)
            continue;
        const char* rows[] = {"Delay 375.0 ms", "Feedback 42 %", "Tap: 160 bpm", "Mix 30 %"};
        for (int r = 0; r < 4; ++r)
            d->setText(rows[r], r);
        // Composed and checked here instead of in show(): the test is on the display's own
        // background picture, and no face is handed to it.
        d->composeBackBuffer();
        if (!d->background || !d->backBuffer)
        {
            g.fail(wxString::Format("text display %d did not load from the skin", f.type));
            continue;
        }
        g.stamp(*d->backBuffer, at);
        g.note(wxString::Format("display %d", f.type), at, f.width, f.height);
    }
    // Three texts of the same size: a plain one, a disabled one and one too long for its 150
    // pixels. The note of the first is centred over 450 pixels, so it serves all three.
    for (int i = 0; i < 3; ++i)
    {
        const wxPoint at = g.place(150, 30);
        auto* t = g.create<ovxStaticText>(
            "ovxStaticText",
            i == 2 ? "<SETLABEL>A longer label that shrinks</SETLABEL>" : "<SETLABEL>PRESENCE</SETLABEL>", at, 150, 18);
        if (!t)
            continue;
        t->Enable(i != 1);
        if (g.show(t, "static text") && i == 0)
            g.note("static text, disabled, shrunk", at, 450, 18);
    }
    const char* pictures[] = {"skins/deletemodule.png", "skins/move_here.png", "skins/no_logo.jpg"};
    for (const char* file : pictures)
    {
        const wxPoint at = g.place(96, 80);
        auto* p = g.create<ovxStaticBitmap>("ovxStaticBitmap", wxString::Format("<BitmapFile>%s</BitmapFile>", file),
                                            at, 96, 64);
        // A picture that does not load is reported under its file name, and the next one still
        // gets its own place.
        g.show(p, file);
    }
}

void dropDowns(Gallery& g, const std::vector<Family>& all)
{
    g.section("Drop-down lists: empty, selected, editable with its id box, disabled, and an open list");
    // Remembers the first list with a selection that was shown without failure; it supplies the
    // content of the open list at the end. The panel keeps it alive until then.
    ovxDropDown* first = nullptr;
    wxPoint firstAt;
    for (const Family& f : all)
    {
        if (f.kind != "dropdown")
            continue;
        for (int i = 0; i < 4; ++i)
        {
            const wxPoint at = g.place(f.width, f.height + 12);
            auto* d = g.create<ovxDropDown>("ovxDropDown",
                                            wxString::Format("<BITMAP_PATH>skins</BITMAP_PATH><Type>%d</Type>%s",
                                                             f.type, i == 2 ? "<Editable>1</Editable>" : ""),
                                            at, f.width, f.height);
            if (!d)
                continue;
            // The first list stays empty. The others get 24 entries with ids 1 to 24, and the flag
            // is true for k = 6 alone, the entry "Program 07 - Clean arpeggio".
            if (i > 0)
                for (int k = 0; k < 24; ++k)
                    d->addItem(wxString::Format("Program %02d - %s", k + 1, k % 2 ? "Crunch rhythm" : "Clean arpeggio"),
                               k + 1, k == 6);
            d->Enable(i != 3);
            if (g.show(d, wxString::Format("drop-down %d", f.type)) && i == 1 && !first)
            {
                first = d;
                firstAt = at;
            }
        }
        g.newRow();
    }
    if (!first)
        return;
    // The open list, composed as it paints itself.
    auto* popup = new ovxDropDownExpanded2;
    // The popup takes its content from the closed list, so this must come before composeList(). It
    // is not shown on the screen; its buffer is all that is needed.
    popup->setup(first);
    popup->composeList();
    if (popup->listBuffer)
    {
        // The selected row inverted and the pointer over another row, as the list paints itself.
        popup->hoverRow = popup->selectedRow + 2;
        // Selection and pointer are painted into a copy, which leaves the popup's own buffer as it
        // was composed.
        ovxBitmap shown(*popup->listBuffer);
        popup->paintInto(shown);
        const wxPoint at = g.place(shown.GetWidth(), shown.GetHeight());
        g.stamp(shown, at);
    }
    popup->Destroy();
}

void graphs(Gallery& g)
{
    g.section("Graph: two curves, markers, axis units and a zoom rectangle being dragged");
    const wxPoint at = g.place(520, 320);
    auto* graph = g.create<ovxGraph>("ovxGraph", "<BITMAP_PATH>skins</BITMAP_PATH><TYPE>0</TYPE>", at, 520, 320);
    if (!graph)
        return;
    graph->SetSize(520, 320);
    // The handler is called directly, because no event loop is running that would bring the size
    // to the graph before it is composed.
    wxSizeEvent size(wxSize(520, 320));
    graph->OnSize(size);
    // The last argument is the index of the axis set: 0 carries the level curve in dB, 1 the phase
    // curve. Both get the same frequency range, so the curves line up.
    graph->setRangeX(20.0f, 20000.0f, 0);
    graph->setAlinearityX(5.0f, 0);
    graph->setRangeY(-36.0f, 12.0f, 0);
    graph->setRangeY(-180.0f, 180.0f, 1);
    graph->setRangeX(20.0f, 20000.0f, 1);
    graph->setAlinearityX(5.0f, 1);
    graph->setUnitX("Hz", 0);
    graph->setUnitY("dB", 0);
    graph->setUnitY("Phase", 1);
    std::vector<float> level(1024), phase(1024);
    for (std::size_t i = 0; i < level.size(); ++i)
    {
        // Evenly spaced frequencies, about 19.5 Hz apart, from 20 to just under 20000, since i
        // stops one short of the size.
        const double f = 20.0 + 19980.0 * i / level.size();
        // A bell of 6 dB around 800 Hz on a logarithmic scale, minus a slow fall towards the top.
        // At 800 Hz it gives 6 - 0.77, about 5.2 dB, and near 20 kHz about -8.4, well inside the
        // range of -36 to 12.
        level[i] =
            static_cast<float>(6.0 * std::exp(-std::pow(std::log(f / 800.0), 2)) - 12.0 * std::log10(1 + f / 5000.0));
        phase[i] = static_cast<float>(90.0 * std::sin(std::log(f)));
    }
    // The colours have to agree with the marker texts below, which call the level red and the
    // phase blue.
    graph->setCurve(level.data(), 1024, 0, 0, wxColour(200, 40, 20), 0);
    graph->setCurve(phase.data(), 1024, 0, 1, wxColour(30, 60, 200), 1);
    graph->addMarker(800.0f, 6.0f, "Resonance 800 Hz", false, 0);
    graph->addMarker(0.0f, 0.0f, "Level (red)", false, -1);
    graph->addMarker(0.0f, 0.0f, "Phase (blue)", false, -1);
    if (!g.show(graph, "graph"))
        return;
    // The dotted rectangle goes on a copy, stamped over the plain graph that show() has already
    // laid there.
    ovxBitmap zoom(*graph->backBuffer);
    ovxInvertDottedFrame(zoom, wxRect(120, 80, 160, 120));
    g.stamp(zoom, at);
}

void popups(Gallery& g)
{
    g.section("Right click on a MIDI-aware control while MIDI learn is on, and the value tip beside the mouse");
    const wxPoint at = g.place(48, 48);
    auto* k = g.create<ovxKnob>("ovxKnob",
                                "<fMin>-12</fMin><fMax>12</fMax><fValue>3.5</fValue><BITMAP_PATH>skins</BITMAP_PATH>"
                                "<Type>2</Type><midiAware>1</midiAware><ovxToolTip>Gain: %.1f dB</ovxToolTip>",
                                at, 48, 48);
    if (!g.show(k, "knob 2"))
        return;
    // The menu as the skinned popup will show it: its items on the dark face.
    wxMenu* shown = nullptr;
    // Instead of opening the menu, the presenter just hands over its pointer. It refers to the
    // local variable shown, so the previous presenter has to be put back before this function
    // returns.
    const ovxPopupMenu::Presenter previous = ovxPopupMenu::setPresenter([&](wxWindow*, wxMenu* menu) { shown = menu; });
    // Must be on before the click is sent, as the menu belongs to MIDI learn. The click goes to
    // the middle of the 48 pixel knob.
    k->midiLearnEnabled = true;
    wxMouseEvent right(wxEVT_RIGHT_DOWN);
    right.SetPosition(wxPoint(24, 24));
    k->GetEventHandler()->ProcessEvent(right);
    ovxPopupMenu::setPresenter(previous);
    // Covers both a menu that never arrived and one with an unexpected number of items. Deleting a
    // null pointer does nothing, so both can leave the same way.
    if (!shown || shown->GetMenuItemCount() != 2)
    {
        g.fail("the MIDI learn menu did not open");
        delete shown;
        return;
    }
    // Each item takes 20 pixels and the border 8 in all, so two items make the picture 48 high,
    // with the texts at y 6 and 26.
    const int mw = 150, mh = 8 + 20 * static_cast<int>(shown->GetMenuItemCount());
    ovxBitmap menu(mw, mh);
    // The rectangle is far larger than the picture, so the tint covers all of it.
    menu.tintRect(kWell, 0, 0, 10000, 10000, 1.0f);
    menu.drawShadow(wxRect(0, 0, mw, mh), -96);
    menu.fontSize = 12;
    menu.textColour = kInk;
    for (std::size_t i = 0; i < shown->GetMenuItemCount(); ++i)
        menu.drawText(shown->FindItemByPosition(i)->GetItemLabelText(), 12, 6 + 20 * static_cast<int>(i), 1.0f);
    // The menu came through the presenter and nothing else here releases it. Its labels are
    // already drawn, so it can go.
    delete shown;
    g.stamp(menu, wxPoint(at.x + 40, at.y + 20));
    // The value tip for the same knob.
    k->mouseX = 24;
    k->mouseY = 24;
    k->showValueTip();
    // With no tip window, or a window without an image, the tip is left off the sheet and not
    // counted as a failure.
    if (const ovxTipWindow* tip = ovxControl::valueTipWindow())
        if (tip->getBitmap())
            g.stamp(*tip->getBitmap(), wxPoint(at.x + 210, at.y + 20));
    ovxControl::hideValueTip();
    // Nothing is drawn at this place. The call reserves the room beside the knob that the menu and
    // the tip have taken, so the row is high enough for the menu, which ends 68 pixels below its
    // top.
    g.place(360, 60);
}

// ---- the panels' faces ----

struct PanelFace
{
    // The name is used in messages and captions, xrcName finds the panel in the XRC file, and
    // background is a picture file in the skins folder or the word "none".
    std::string name, xrcName, background;
    int width = 0, height = 0;
    // False when the face shares its XRC panel with another one. Then just the controls it names
    // are drawn, and none at all if it names none.
    bool ownsObject = true;
    // XRC names of the controls. An underscore stands for one without a name and is not looked up.
    std::vector<std::string> controls;
};

std::vector<PanelFace> readPanels(const std::string& path)
{
    std::vector<PanelFace> out;
    forEachListLine(path, [&](std::istringstream& s) {
        std::string what;
        s >> what;
        // Two kinds of lines matter: "panel" opens a record, and "control" adds a name to the
        // record opened last. Anything else is ignored.
        if (what == "panel")
        {
            PanelFace p;
            int owns = 1;
            // All six fields must be present for the panel to be kept.
            if (s >> p.name >> p.xrcName >> p.background >> p.width >> p.height >> owns)
            {
                p.ownsObject = owns != 0;
                out.push_back(p);
            }
        }
        else if (what == "control" && !out.empty())
        {
            std::string name;
            if (s >> name)
                out.back().controls.push_back(name);
        }
    });
    return out;
}

// Every panel with a face picture, two columns of faces with their controls composed on them.
int facesSheet(const std::string& data, const std::string& panelsPath, const std::string& out)
{
    // Panels without a picture or with a size of 0 are left out, and the rest keep the order of
    // the list.
    std::vector<PanelFace> panels;
    for (const PanelFace& p : readPanels(panelsPath))
        if (p.background != "none" && p.width > 0 && p.height > 0)
            panels.push_back(p);
    if (panels.empty())
    {
        std::fprintf(stderr, "ovxSkinGallery: no panels in %s\n", panelsPath.c_str());
        return 1;
    }
    int failures = 0;
    auto fail = [&](const std::string& message) {
        std::fprintf(stderr, "ovxSkinGallery: %s\n", message.c_str());
        ++failures;
    };
    // Adds to the control handlers that run() has already registered, so this function depends on
    // being called from there. Without this one the panels could not be created.
    wxXmlResource::Get()->AddHandler(new wxPanelXmlHandler);
    const wxString xrcFile = wxString(data) + "/skins/SonderixGen3.xrc";
    if (!wxXmlResource::Get()->Load(xrcFile))
    {
        fail("cannot load " + std::string(xrcFile.utf8_str()));
        return 1;
    }
    const int margin = 16, caption = 20, columns = 2;
    // Both columns are as wide as the widest panel, which keeps the second one from overlapping
    // the first.
    int columnWidth = 0;
    for (const PanelFace& p : panels)
        columnWidth = std::max(columnWidth, p.width);
    // Each column is filled down in turn, the panels in the order described.
    std::vector<int> columnHeight(columns, 10);
    std::vector<std::pair<int, wxPoint>> placed;
    int total = 0;
    for (const PanelFace& p : panels)
        total += p.height + caption + margin;
    int column = 0;
    for (std::size_t i = 0; i < panels.size(); ++i)
    {
        // Moves to the next column once the current one has passed half of the total; the last
        // column takes whatever remains. Three panels 300 high count 336 each, 1008 in all: the
        // first column stands at 346, then at 682, which is over 504, so the third panel opens the
        // second column.
        if (column + 1 < columns && columnHeight[column] > total / columns)
            ++column;
        placed.push_back({column, wxPoint(margin + column * (columnWidth + margin), columnHeight[column])});
        columnHeight[column] += panels[i].height + caption + margin;
    }
    const int W = margin + columns * (columnWidth + margin);
    // The heights come from the panel list, while the faces are drawn at their pictures' own
    // sizes. The two must agree, or a face will run into the next caption.
    const int H = *std::max_element(columnHeight.begin(), columnHeight.end());
    auto sheet = std::make_shared<ovxBitmap>(W, H);
    sheet->fill(kWell, true);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "faces", wxPoint(0, 0), wxSize(columnWidth, 400));
    frame->Show();
    for (std::size_t i = 0; i < panels.size(); ++i)
    {
        const PanelFace& p = panels[i];
        // placed has one entry per panel in the same order, so the index fits both lists.
        const wxPoint at = placed[i].second;
        sheet->fontSize = 12;
        sheet->fontBold = true;
        sheet->textColour = kInk;
        sheet->drawText(wxString::Format("%s   (%s, %s)", p.name, p.xrcName, p.background), at.x, at.y, 1.0f);
        // A local shared pointer whose address the controls receive. It is declared before host so
        // that it still exists when host is destroyed.
        auto face = std::make_shared<ovxBitmap>(wxString(data) + "/skins/" + p.background, wxBITMAP_TYPE_ANY);
        if (!face->IsOk())
        {
            fail(p.name + ": its face " + p.background + " does not load");
            continue;
        }
        // A face that places no controls of its own (the routing panels' faces) is shown alone.
        if (!p.ownsObject && p.controls.empty())
        {
            sheet->copyRectFrom(face.get(), at.x, at.y + caption, face->GetWidth(), face->GetHeight(), 0, 0);
            continue;
        }
        auto* host = new wxPanel;
        const bool loaded = wxXmlResource::Get()->LoadPanel(host, frame, p.xrcName);
        if (!loaded)
        {
            fail(p.name + ": no XRC panel " + p.xrcName);
            delete host;
            continue;
        }
        // The controls are collected on a copy. The face itself stays bare, so a control takes its
        // background from the picture and not from another control's image.
        auto composed = std::make_shared<ovxBitmap>(*face);
        std::set<int> wanted;
        for (const std::string& name : p.controls)
        {
            if (name == "_")
                continue;
            // GetXRCID returns an id for an unknown name too, so a missing control shows up as a
            // null window and not as an error of the lookup.
            wxWindow* w = host->FindWindow(wxXmlResource::GetXRCID(name));
            // The cast also fails for a null pointer, so one test catches both a missing window
            // and one of another class; w then decides the wording.
            if (!dynamic_cast<ovxControl*>(w))
                fail(p.name + ": " + name + (w ? " is not a skinned control" : " is not in its XRC panel"));
            else
                wanted.insert(w->GetId());
        }
        // A face of its own shows every control of its object (unnamed labels and pictures too); a
        // face that shares another panel's object shows the controls it names.
        for (wxWindow* child : host->GetChildren())
        {
            auto* c = dynamic_cast<ovxControl*>(child);
            if (!c || (!p.ownsObject && !wanted.count(c->GetId())))
                continue;
            composeOver(c, &face);
            // A control that did not compose is reported and skipped, and the others on the panel
            // are still drawn.
            if (!c->backBuffer)
            {
                fail(p.name + ": a control did not compose");
                continue;
            }
            composed->alphaBlit(c->backBuffer.get(), c->GetPosition().x, c->GetPosition().y, 1.0f);
        }
        // The controls hold the address of face, which ends with this pass of the loop. The link
        // is cut on all of them, composed or not, before the host and its children are destroyed.
        for (wxWindow* child : host->GetChildren())
            if (auto* c = dynamic_cast<ovxControl*>(child))
                c->parentBackground = nullptr;
        host->Destroy();
        sheet->copyRectFrom(composed.get(), at.x, at.y + caption, composed->GetWidth(), composed->GetHeight(), 0, 0);
    }
    frame->Destroy();
    // Destroy() on a frame merely schedules its deletion. As no event loop runs, the pending work
    // is done here, so the windows go before the function returns.
    wxTheApp->ProcessPendingEvents();
    if (!sheet->toImage().SaveFile(out, wxBITMAP_TYPE_PNG))
    {
        std::fprintf(stderr, "ovxSkinGallery: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("ovxSkinGallery: %zu panels, sheet written to %s\n", panels.size(), out.c_str());
    // The sheet is written even when something failed, so the result can still be looked at; the
    // failures show in the return value.
    return failures ? 1 : 0;
}

// ---- the tweak board's pictures ----

// Every "tweak_*.png" of the skin on the board's own picture (or its green when that is missing),
// in name order, eight a row, each with its file name under it.
int tweakSheet(const std::string& data, const std::string& out)
{
    wxArrayString files;
    wxDir::GetAllFiles(wxString(data) + "/skins", &files, "tweak_*.png", wxDIR_FILES);
    // All files come from one folder, so sorting the full paths puts them in order of their names.
    files.Sort();
    const int columns = 8, cellW = 96, cellH = 96;
    // Rounds up: 8 files need one row, 9 files give (9 + 7) / 8 = 2.
    const int rows = (static_cast<int>(files.size()) + columns - 1) / columns;
    // At least one row, so that the bitmap has a height even when no file was found.
    const int W = columns * cellW, H = std::max(1, rows) * cellH;
    ovxBitmap sheet(W, H);
    sheet.fill(wxColour(28, 74, 46), true);
    ovxBitmap board(wxString(data) + "/skins/circuitboard.jpg", wxBITMAP_TYPE_ANY);
    // Repeats the picture over the sheet and clips it at the right and lower edges. isReady() is
    // tested first because the steps come from the picture's size, and a size of 0 would never end
    // the loop.
    for (int y = 0; board.isReady() && y < H; y += board.GetHeight())
        for (int x = 0; x < W; x += board.GetWidth())
            sheet.copyRectFrom(&board, x, y, std::min(board.GetWidth(), W - x), std::min(board.GetHeight(), H - y), 0,
                               0);
    sheet.textColour = wxColour(235, 228, 209);
    int failures = 0;
    for (size_t i = 0; i < files.size(); ++i)
    {
        // The centre of the cell; the vertical one is raised by 8 pixels to leave room for the
        // name. Picture 9 is in column 1 of row 1, so its centre is at 144, 136.
        const int cx = static_cast<int>(i % columns) * cellW + cellW / 2;
        const int cy = static_cast<int>(i / columns) * cellH + cellH / 2 - 8;
        ovxBitmap picture(files[i], wxBITMAP_TYPE_PNG);
        if (!picture.isReady())
        {
            // Counts as a failure and leaves the cell empty, so the other pictures keep their
            // places.
            ++failures;
            continue;
        }
        sheet.alphaBlit(&picture, cx - picture.GetWidth() / 2, cy - picture.GetHeight() / 2, 1.0f);
        // Drops the six characters of "tweak_", which the search pattern guarantees:
        // tweak_knob.png is labelled "knob".
        const wxString name = wxFileName(files[i]).GetName().Mid(6);
        // Centres the name by estimate, at 6 pixels a letter, and does not measure it.
        sheet.drawText(name, cx - static_cast<int>(name.length()) * 3, cy + 36, 1.0f);
    }
    if (!sheet.toImage().SaveFile(out, wxBITMAP_TYPE_PNG))
    {
        std::fprintf(stderr, "ovxSkinGallery: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("ovxSkinGallery: %zu tweak pictures, sheet written to %s\n", files.size(), out.c_str());
    // Finding no pictures at all also counts as a failure, although a sheet with the bare board
    // has been written.
    return failures || files.empty() ? 1 : 0;
}

int run(int argc, char** argv)
{
    std::string data, familiesPath, facePath, out, panelsPath, facesOut, tweakOut;
    // Options come in pairs of name and value. A last option without a value is ignored, and an
    // unknown one is skipped together with its value.
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string a = argv[i];
        if (a == "--data")
            data = argv[i + 1];
        else if (a == "--families")
            familiesPath = argv[i + 1];
        else if (a == "--face")
            facePath = argv[i + 1];
        else if (a == "--out")
            out = argv[i + 1];
        else if (a == "--panels")
            panelsPath = argv[i + 1];
        else if (a == "--faces")
            facesOut = argv[i + 1];
        else if (a == "--tweak")
            tweakOut = argv[i + 1];
    }
    // The face is not among the required options, because the sheet falls back to a plain colour
    // without it. Wrong usage returns 2, which sets it apart from the 1 of a failed run.
    if (data.empty() || familiesPath.empty() || out.empty())
    {
        std::fprintf(stderr, "usage: ovxSkinGallery --data <dir> --families <file> --face <picture> --out <png>\n");
        return 2;
    }
    const std::vector<Family> families = readFamilies(familiesPath);
    if (families.empty())
    {
        std::fprintf(stderr, "ovxSkinGallery: no families in %s\n", familiesPath.c_str());
        return 1;
    }
    // Set before the first control is created.
    g_installationPath = data;
    // Messages of the toolkit go to stderr: a log window would wait for someone to close it.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    // Needed before any picture is read or written, the face and the PNG sheets included.
    wxInitAllImageHandlers();
    // One handler for each class that the routines above create; a class without one makes
    // create() fail. The resource object takes ownership of them. A new kind of control needs its
    // handler added here.
    for (wxXmlResourceHandler* h : std::initializer_list<wxXmlResourceHandler*>{
             new ovxKnobXmlHandler, new ovxFilmStripControlXmlHandler, new ovxFilmStripControl2XmlHandler,
             new ovxPushButtonXmlHandler, new ovxPerspectiveButtonXmlHandler, new ovxSliderXmlHandler,
             new ovxSimpleProgressXmlHandler, new ovxNeedleDisplayXmlHandler, new ovxTextDisplayXmlHandler,
             new ovxStaticTextXmlHandler, new ovxStaticBitmapXmlHandler, new ovxDropDownXmlHandler,
             new ovxGraphXmlHandler})
        wxXmlResource::Get()->AddHandler(h);

    // Laid out on a tall sheet, cut to the height used at the end.
    const int W = 1400, H = 4000;
    auto sheet = std::make_shared<ovxBitmap>(W, H);
    ovxBitmap face(wxString(facePath), wxBITMAP_TYPE_ANY);
    // The picture is copied at its own size from the top left corner, cut to whichever is smaller,
    // picture or sheet.
    if (face.IsOk())
        sheet->copyRectFrom(&face, 0, 0, std::min(W, face.GetWidth()), std::min(H, face.GetHeight()), 0, 0);
    else
        sheet->fill(wxColour(38, 39, 43), true);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "gallery", wxPoint(0, 0), wxSize(W, H));
    frame->SetClientSize(W, H);
    auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(W, H));
    frame->Show();
    // Declared outside the block because the gallery that knows them ends with it, while the image
    // is cut and the exit code is chosen afterwards.
    int failures, usedHeight;
    {
        Gallery g(panel, sheet);
        knobs(g, families);
        filmStrips(g, families);
        buttons(g, families);
        perspective(g, families);
        sliders(g, families);
        meters(g, families);
        displays(g, families);
        dropDowns(g, families);
        graphs(g);
        popups(g);
        failures = g.failures();
        usedHeight = g.usedHeight();
    }
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();

    const wxImage whole = sheet->toImage();
    // The height is limited to H because GetSubImage needs a rectangle inside the image. Sections
    // that run past 4000 pixels are therefore not in the file.
    if (!whole.GetSubImage(wxRect(0, 0, W, std::min(H, usedHeight))).SaveFile(out, wxBITMAP_TYPE_PNG))
    {
        std::fprintf(stderr, "ovxSkinGallery: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("ovxSkinGallery: %zu families, sheet written to %s\n", families.size(), out.c_str());
    // Needs both options; with one of them alone the faces are skipped silently. The main sheet is
    // already saved by now, and a failure here ends the run before the tweak sheet.
    if (!panelsPath.empty() && !facesOut.empty() && facesSheet(data, panelsPath, facesOut) != 0)
        return 1;
    if (!tweakOut.empty() && tweakSheet(data, tweakOut) != 0)
        return 1;
    return failures ? 1 : 0;
}
}   // namespace

int main(int argc, char** argv)
{
    // There is no application macro here, so the instance has to be set before wxEntryStart(),
    // which would otherwise have no wxApp to initialise.
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "ovxSkinGallery: no display (run it under Xvfb)\n");
        return 1;
    }
    // The main loop is never entered: run() does all its work directly, which is why the routines
    // above send their events by hand.
    const int result = run(argc, argv);
    // Comes after run() has returned, so that its bitmaps and images are released while the
    // toolkit is still up.
    wxEntryCleanup();
    return result;
}
