/*
 * Turns skin text into numbers, labels and formatted values, while the caller alone decides which
 * arguments a format may consume. ovxFormatConversions reduces a format to a string of kinds, and
 * the two value formatters call wxString::Format only when that string matches the arguments they
 * hold. ovxReadNumber and ovxXrcText work apart from this, on plain property text. No function
 * keeps state between calls.
 */
#include "ovxSkinText.h"

#include <charconv>
#include <cmath>

namespace
{
bool isFlag(wxUniChar c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isDigit(wxUniChar c)
{
    return c >= '0' && c <= '9';
}
} // namespace

// Follows printf order after each '%': flags, width, precision, an optional 'l', then the letter.
// "%-6.2f dB %s" gives "fs"; "%*d" gives "?", because '*' is not accepted as a width and is taken
// as the letter.
std::string ovxFormatConversions(const wxString& format)
{
    std::string kinds;
    const std::size_t n = format.length();
    for (std::size_t i = 0; i < n; ++i)
    {
        if (format[i] != '%')
            continue;
        // Skips the second '%' as well, so that it cannot start a conversion: "100%%f" gives no
        // kinds.
        if (i + 1 < n && format[i + 1] == '%')
        {
            ++i;
            continue;
        }
        std::size_t k = i + 1;
        while (k < n && isFlag(format[k]))
            ++k;
        while (k < n && isDigit(format[k]))
            ++k;
        if (k < n && format[k] == '.')
        {
            ++k;
            while (k < n && isDigit(format[k]))
                ++k;
        }
        bool longModifier = false;
        // 'l' changes nothing for a floating conversion, so "%lf" counts as 'f', but "%ls" asks
        // for a wide string and becomes '?'. A second 'l' is not skipped and also ends as '?'.
        if (k < n && format[k] == 'l')
        {
            longModifier = true;
            ++k;
        }
        // A conversion cut off by the end, as in "50 %", must still leave a mark, or the format
        // would pass as one without conversions.
        if (k >= n)
        {
            kinds += '?';
            break;
        }
        // The toolkit's own check of a format's arguments knows neither %F nor %a and %A: it reads
        // on past them, takes what follows for their argument and stops the program.
        const wxUniChar c = format[k];
        if (c == 'f' || c == 'e' || c == 'E' || c == 'g' || c == 'G')
            kinds += 'f';
        else if (c == 's' && !longModifier)
            kinds += 's';
        else
            kinds += '?';
        i = k;
    }
    return kinds;
}

wxString ovxFormatValueTip(const wxString& format, double value)
{
    const std::string kinds = ovxFormatConversions(format);
    // Still goes through Format, which turns each "%%" into one '%'; text from ovxLiteralFormat
    // relies on this.
    if (kinds.empty())
        return wxString::Format(format);
    if (kinds == "f")
        return wxString::Format(format, value);
    return format;
}

wxString ovxFormatValueText(const wxString& format, double value, const wxString& unit)
{
    const std::string kinds = ovxFormatConversions(format);
    if (kinds.empty())
        return wxString::Format(format);
    if (kinds == "f")
        return wxString::Format(format, value);
    if (kinds == "fs")
        return wxString::Format(format, value, unit);
    return wxString::Format("%.02f %s", value, unit);
}

wxString ovxLiteralFormat(const wxString& text)
{
    wxString escaped(text);
    escaped.Replace("%", "%%");
    return escaped;
}

bool ovxReadNumber(const wxString& text, double* value, std::size_t* end)
{
    const wxScopedCharBuffer bytes = text.utf8_str();
    const char* begin = bytes.data();
    const char* last = begin + bytes.length();
    const char* p = begin;
    while (p < last && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v'))
        ++p;
    // from_chars takes no leading '+'; the C conversion does.
    const char* number = p;
    // The '+' stays when a '-' follows, so that "+-5" fails as it does in C; skipping it would
    // read -5.
    if (p < last && *p == '+' && p + 1 < last && *(p + 1) != '-')
        ++number;
    double parsed = 0.0;
    const std::from_chars_result result = std::from_chars(number, last, parsed, std::chars_format::general);
    // from_chars also accepts "inf" and "nan", hence the second test. *value is untouched on
    // failure.
    if (result.ec != std::errc() || !std::isfinite(parsed))
        return false;
    *value = parsed;
    // Converts the bytes consumed into a wxString index, counting the skipped blanks: "  12 dB"
    // gives 4.
    if (end)
        *end = wxString::FromUTF8(begin, static_cast<std::size_t>(result.ptr - begin)).length();
    return true;
}

wxString ovxXrcText(const wxString& raw)
{
    wxString text;
    text.reserve(raw.length());
    for (auto it = raw.begin(); it != raw.end(); ++it)
    {
        const wxUniChar c = *it;
        auto next = it + 1;
        if (c == '_')
        {
            // Pairs are taken from the left, so "___" becomes "_&".
            if (next != raw.end() && *next == '_')
            {
                text << '_';
                ++it;
            }
            else
                text << '&';
        }
        else if (c == '\\' && next != raw.end())
        {
            const wxUniChar e = *next;
            if (e == 'n')
                text << '\n';
            else if (e == 't')
                text << '\t';
            else if (e == 'r')
                text << '\r';
            else if (e == '\\')
                text << '\\';
            else
            {
                // Only the backslash is written; the next character gets its own pass, so a
                // backslash before a single '_' gives a backslash and '&'.
                text << '\\';
                continue;
            }
            ++it;
        }
        else
            text << c;
    }
    return text;
}
