#include "ovxFontBunch.h"

#include <wx/fontenum.h>
#include <wx/settings.h>

#include <algorithm>

ovxFontBunch::ovxFontBunch(const wxString& face)
    : family(wxFONTFAMILY_DEFAULT), style(wxFONTSTYLE_NORMAL), weight(wxFONTWEIGHT_LIGHT), faceName(face)
{
    // A face that is not installed (or none asked for) becomes the default GUI font's face. The
    // toolkit takes any name for a font, so the installed faces are asked as well.
    const wxFont probe(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_LIGHT, false, face,
                       wxFONTENCODING_DEFAULT);
    if (face.empty() || !probe.IsOk() || probe.GetFaceName() != face || !wxFontEnumerator::IsValidFacename(face))
    {
        const wxFont gui = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
        faceName = gui.GetFaceName();
        family = gui.GetFamily();
        style = gui.GetStyle();
        weight = gui.GetWeight();
    }
}

ovxFontBunch::~ovxFontBunch()
{
    for (auto& sizes : fonts)
        for (wxFont*& font : sizes)
        {
            delete font;
            font = nullptr;
        }
}

wxFont* ovxFontBunch::getFont(int size, bool bold)
{
    // A pixel size of 0 makes no font; sizes beyond the table would index past it.
    size = std::clamp(size, 1, 127);
    wxFont*& slot = fonts[size][bold ? 1 : 0];
    if (slot == nullptr)
        slot = wxFont::New(wxSize(0, size), wxFONTFAMILY_DEFAULT,
                           wxFONTFLAG_ANTIALIASED | (bold ? wxFONTFLAG_BOLD : wxFONTFLAG_LIGHT), faceName);
    return slot;
}
