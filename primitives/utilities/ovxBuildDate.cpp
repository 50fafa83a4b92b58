/*
 * Turns the compiler's __DATE__ text into a two-digit year.month.day string.
 */
#include "ovxBuildDate.h"

#include <cstdlib>
#include <cstring>

wxString ovxBuildDateShort()
{
    static const char* const months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* date = __DATE__;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(date, months[m], 3) == 0)
            month = m + 1;
    // __DATE__ pads a one-digit day with a space, which atoi skips, so the offsets hold.
    const int day = std::atoi(date + 4);
    const int year = std::atoi(date + 7);
    return wxString::Format("%02d.%02d.%02d", year % 100, month, day);
}
