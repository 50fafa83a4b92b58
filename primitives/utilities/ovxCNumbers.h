#pragma once
// Numbers in texts of a fixed form (a simulator's export, a file of ours, code to copy) as the C
// locale writes and reads them, '.' the decimal point, whatever locale the process runs in: a
// host may put its whole process, the plug-in with it, in a locale of its user's with a decimal
// comma. Any thread.

#include <wx/string.h>

// The C library's strtod and strtof, by the rules of the C locale.
double ovxStrtodC(const char* text, char** end);
float ovxStrtofC(const char* text, char** end);

// printf-style formatting by the rules of the C locale.
wxString ovxFormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
