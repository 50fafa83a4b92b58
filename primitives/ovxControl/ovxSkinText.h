#pragma once
// Texts that come from skins: numbers read as the C locale writes them, and value texts through
// printf formats. A format reaches the formatter only when
// its conversions are exactly the arguments given (one float, then optionally one string for the
// unit); any other format is never used as a format, so a "%s" or "%n" in a skin or in a name can
// read or write nothing.
//
//   ovxFormatValueTip("%.1f dB", 3.14)                -> "3.1 dB"
//   ovxFormatValueText("%.02f %s", 0.5, "ms")         -> "0.50 ms"
//   ovxFormatValueTip(ovxLiteralFormat(name), 0.0)    -> name as it stands

#include <wx/string.h>

#include <string>

// The conversions of a printf format, one letter each: 'f' a floating conversion (%f, %e, %E, %g,
// %G), 's' a plain string, '?' anything else (also %F, %a, %A, '*', '$', a lone '%' at the end).
// "%%" is no conversion.
std::string ovxFormatConversions(const wxString& format);

// The value through a format of at most one floating conversion; any other format is shown as its
// own text.
wxString ovxFormatValueTip(const wxString& format, double value);

// The value and the unit through a format of no conversion, one floating conversion, or one
// floating conversion followed by one "%s"; any other format gives the default "%.02f %s".
wxString ovxFormatValueText(const wxString& format, double value, const wxString& unit);

// A format that shows the text unchanged: every '%' doubled.
wxString ovxLiteralFormat(const wxString& text);

// Reads the number at the start of the text (after blanks) the way the C library's text-to-double
// conversion does in the C locale, whatever locale the program runs in: '.' is the decimal point,
// and a text without a number, or with one that is not finite, gives false. On success *end (when
// given) is the index just after the number.
bool ovxReadNumber(const wxString& text, double* value, std::size_t* end = nullptr);

// The text rules of XRC: '_' becomes '&' and "__" one '_'; a backslash followed by n, t, r or a
// second backslash becomes a new line, a tab, a carriage return or one backslash; any other
// backslash stays as it is (also one at the very end, where the toolkit's own reader would read
// past the text).
wxString ovxXrcText(const wxString& raw);
