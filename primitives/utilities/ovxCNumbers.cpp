/*
 * Reads numbers through one shared C locale object, and by the current locale where that object
 * could not be made.
 */
#include "ovxCNumbers.h"

#include <cstdlib>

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

double ovxStrtodTyped(const char* text, char** end)
{
    char* cEnd = nullptr;
    const double c = ovxStrtodC(text, &cEnd);
    char* localEnd = nullptr;
    const double local = std::strtod(text, &localEnd);
    // On a tie the C reading wins. Where the comma is the decimal mark, "0.25" ends after one
    // character locally but after four here.
    const bool takeLocal = localEnd > cEnd;
    if (end)
        *end = takeLocal ? localEnd : cEnd;
    return takeLocal ? local : c;
}

ovxCLocaleScope::ovxCLocaleScope()
{
    if (const locale_t c = cLocale())
        m_previous = uselocale(c);
}

ovxCLocaleScope::~ovxCLocaleScope()
{
    // Null when the constructor switched nothing.
    if (m_previous)
        uselocale(m_previous);
}
