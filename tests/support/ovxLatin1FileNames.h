// File names in ISO 8859-1 for the whole process while the object lives, as the toolkit keeps them
// where the user's locale holds its text in that encoding (de_DE, ISO-8859-1): there a name with
// "ö" is the one byte 0xF6 on disk, where UTF-8 gives two. Every file call of the toolkit, and every
// path the program turns into bytes its way, follows; no locale need be installed for it.
//
//   ovxLatin1FileNames latin1;
//   wxFileName::Mkdir(wxString::FromUTF8(root + "/Gr\xC3\xB6\xC3\x9F" "e"));   // "Gr\xF6\xDF" "e" on disk
#pragma once

#include <wx/strconv.h>

class ovxLatin1FileNames
{
public:
    ovxLatin1FileNames() : m_previous(wxConvFileName) { wxConvFileName = &m_latin1; }
    ~ovxLatin1FileNames() { wxConvFileName = m_previous; }
    ovxLatin1FileNames(const ovxLatin1FileNames&) = delete;
    ovxLatin1FileNames& operator=(const ovxLatin1FileNames&) = delete;

private:
    wxCSConv m_latin1{wxFONTENCODING_ISO8859_1};
    wxMBConv* m_previous;
};
