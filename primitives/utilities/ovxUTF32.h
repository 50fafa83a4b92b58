#pragma once
// Names in stored records: fixed-size fields of big-endian UTF-32 code units, zero-terminated,
// zero-padded; the last 4 bytes of a field are always zero, so `size` bytes hold (size - 4) / 4
// characters. Field sizes in use: 20, 128, 256, 512, 1024, 2048. Any thread; no allocation
// besides the returned string.

#include <wx/string.h>

// Zero-fills `size` bytes of the field, then stores as many whole characters of `text` as fit
// in front of the 4-byte terminator. A size below 4 stores nothing.
void ovxStringToUTF32BE(const wxString& text, void* field, int size);

// Decodes up to the first zero unit, never past `size` bytes (a field without a terminator
// ends at its last whole unit). A null field gives an empty string; code units that are no
// Unicode character become U+FFFD.
wxString ovxStringFromUTF32BE(const void* field, int size);
