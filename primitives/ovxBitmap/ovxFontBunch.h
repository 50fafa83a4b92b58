#pragma once
// The fonts of one face in every pixel size from 1 to 127, light and bold, each created on first
// use and kept until the bunch is destroyed. GUI thread only.
//
//   ovxFontBunch fonts("");                 // empty: the default GUI font's face
//   dc.SetFont(*fonts.getFont(12, false));  // the bunch keeps ownership

#include <wx/font.h>
#include <wx/string.h>

class ovxFontBunch
{
public:
    explicit ovxFontBunch(const wxString& face);
    virtual ~ovxFontBunch();
    ovxFontBunch(const ovxFontBunch&) = delete;
    ovxFontBunch& operator=(const ovxFontBunch&) = delete;

    // The font of that pixel height and weight; sizes outside 1..127 are taken as the nearest of
    // them. Never null; never delete it.
    wxFont* getFont(int size, bool bold);

    const wxString& getFaceName() const { return faceName; }
    int getFamily() const { return family; }
    int getStyle() const { return style; }
    int getWeight() const { return weight; }

private:
    wxFont* fonts[128][2] = {};
    int family;
    int style;
    int weight;
    wxString faceName;
};
