#pragma once
// Numbers in texts of a fixed form (a simulator's export, a file of ours, code to copy) as the C
// locale writes and reads them, '.' the decimal point, whatever locale the process runs in: a
// host may put its whole process, the plug-in with it, in a locale of its user's with a decimal
// comma. Any thread.

#include <wx/string.h>

#include <locale.h>

// The C library's strtod and strtof, by the rules of the C locale.
double ovxStrtodC(const char* text, char** end);
float ovxStrtofC(const char* text, char** end);

// A number a user typed: by the C locale's rules, or by those of the locale the calling thread runs
// in where they take more of the text, so that "0,25" typed where the locale writes a decimal comma
// is 0.25 and not 0, and "0.25" stays 0.25 there.
double ovxStrtodTyped(const char* text, char** end);

// The calling thread formats and reads numbers by the C locale's rules while this lives.
class ovxCLocaleScope
{
public:
    ovxCLocaleScope();
    ~ovxCLocaleScope();
    ovxCLocaleScope(const ovxCLocaleScope&) = delete;
    ovxCLocaleScope& operator=(const ovxCLocaleScope&) = delete;

private:
    locale_t m_previous = static_cast<locale_t>(0);
};

// wxString::Format by the rules of the C locale.
template <typename... tARGS>
wxString ovxFormatC(const wxFormatString& format, tARGS... args)
{
    const ovxCLocaleScope c;
    return wxString::Format(format, args...);
}
