#include "ovxCNumbers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace
{
// Made once; never freed, as a thread may still be using it at the process's end.
locale_t cLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
}  // namespace

double ovxStrtodC(const char* text, char** end)
{
    const locale_t c = cLocale();
    return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

float ovxStrtofC(const char* text, char** end)
{
    const locale_t c = cLocale();
    return c ? strtof_l(text, end, c) : std::strtof(text, end);
}

wxString ovxFormatC(const char* format, ...)
{
    const locale_t c = cLocale();
    const locale_t previous = c ? uselocale(c) : static_cast<locale_t>(0);
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    char small[128];
    const int length = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    wxString text;
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof small)
        text = wxString::FromUTF8(small, static_cast<std::size_t>(length));
    else if (length > 0)
    {
        std::vector<char> large(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(large.data(), large.size(), format, again);
        text = wxString::FromUTF8(large.data(), static_cast<std::size_t>(length));
    }
    va_end(again);
    if (c)
        uselocale(previous);
    return text;
}
