#pragma once
// Text that reaches the program as bytes from outside: a hosted plug-in's names and value texts,
// a name field of a stored record, a text chunk of a file, a message built from such names.
// Any thread; allocates only the string it returns.

#include <wx/string.h>

#include <cstddef>
#include <string>

// True when the bytes are well-formed UTF-8: every sequence the shortest form of a Unicode scalar
// value (none of the surrogates, nothing above U+10FFFF), none cut short.
bool ovxIsWellFormedUtf8(const char* bytes, std::size_t size);

// A text cut to its first `size` bytes (a fixed buffer, a formatted text held to a length): the
// length without the first bytes of a character the cut split, where the bytes before them are
// well-formed UTF-8. A text that is not UTF-8 keeps every byte.
std::size_t ovxLengthCutAtCharacter(const char* bytes, std::size_t size);
// The buffer of `size` bytes a printf-style call formatted into, with its result `written`: a text
// the call cut ends before a character the cut split (as ovxLengthCutAtCharacter).
void ovxEndCutTextAtCharacter(char* text, std::size_t size, int written);
// Copies the text's first `size` bytes into destination (room for limit + 1 bytes), at most `limit`
// of them and cut before a character that does not fit whole, and terminates it there.
void ovxCopyCutAtCharacter(char* destination, const char* text, std::size_t size, std::size_t limit);

// The bytes up to the first zero byte (or all of them) as text: UTF-8 where they are well-formed
// UTF-8, Latin-1 where they are not (names from old files and from plug-ins need not be UTF-8).
// Every byte gives a character, and every character of the result can be written as UTF-8 again.
wxString ovxTextFromBytes(const char* bytes, std::size_t size);
wxString ovxTextFromBytes(const std::string& bytes);
// A zero-terminated text; null gives an empty string.
wxString ovxTextFromBytes(const char* text);
