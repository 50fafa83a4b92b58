/*
 * Reads a simulator's text export into frequency and magnitude curves. The file reader gathers the
 * bytes under a size limit and hands them to the parser, which takes one line at a time: text ends
 * the current curve and may rename the next, a good point extends it, a bad point is counted. The
 * phase is not read.
 */
#include "ovxSpiceExport.h"

#include "ovxCNumbers.h"

#include <wx/filename.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
constexpr double kLargestMagnitudeDb = 1000.0;
const char kStepHeader[] = "Step Information: ";
const char kRunMarker[] = "(Run: ";

// The leading number of text by the C library's rules ('.' the decimal point); false when there is
// none.
bool leadingNumber(const std::string& text, double& value)
{
    const char* start = text.c_str();
    char* end = nullptr;
    value = ovxStrtodC(start, &end);
    return end != start;
}

std::string trimmed(const std::string& text)
{
    size_t first = 0, last = text.size();
    // The cast matters: isspace is undefined for the negative values that bytes above 127 take
    // where char is signed.
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

// "frequency<TAB>(magnitude dB,phase°)": the magnitude between the opening parenthesis and the
// "dB" that must follow it.
bool readMagnitude(const std::string& line, double& magnitude)
{
    const size_t open = line.find('(');
    if (open == std::string::npos)
        return false;
    const std::string rest = line.substr(open + 1);
    const char* start = rest.c_str();
    char* end = nullptr;
    magnitude = ovxStrtodC(start, &end);
    if (end == start)
        return false;
    while (*end == ' ')
        ++end;
    // For "(-3.01dB,-45)" the number stops at 'd' and gives -3.01. end[1] is read only after
    // end[0] matched a letter, so at the latest it is the terminating null.
    return (end[0] == 'd' || end[0] == 'D') && (end[1] == 'B' || end[1] == 'b');
}
}  // namespace

ovxSpiceExport ovxParseSpiceExport(const std::string& text, const wxString& baseName)
{
    ovxSpiceExport result;
    wxString name = baseName;
    bool inCurve = false;
    size_t at = 0;
    while (at < text.size())
    {
        // Lines end at CR LF, LF or CR.
        size_t end = at;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const std::string line = text.substr(at, end - at);
        // In "a\r\nb" the first line ends at 1 and the next starts at 3. A last line without an
        // ending puts `at` past the size, which ends the loop.
        at = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);

        double frequency = 0.0;
        // A frequency of exactly 0 counts as text too: it ends the curve and is not counted as
        // skipped.
        if (!leadingNumber(line, frequency) || frequency == 0.0)
        {
            // A header or any other text: the next point starts a new curve.
            inCurve = false;
            if (line.compare(0, sizeof kStepHeader - 1, kStepHeader) == 0)
            {
                const size_t run = line.find(kRunMarker, sizeof kStepHeader - 1);
                if (run != std::string::npos)
                {
                    // "Step Information: R=1k (Run: 1/3)" gives the step "R=1k" and, for base name
                    // "amp", the curve name "amp (R=1k)". Without the run marker the previous name
                    // stays.
                    const std::string step = trimmed(line.substr(sizeof kStepHeader - 1, run - (sizeof kStepHeader - 1)));
                    name = baseName + " (" + wxString::From8BitData(step.c_str()) + ")";
                }
            }
            continue;
        }
        double magnitude = 0.0;
        if (!std::isfinite(frequency) || frequency < 0.0 || !readMagnitude(line, magnitude) ||
            !std::isfinite(magnitude) || std::fabs(magnitude) > kLargestMagnitudeDb)
        {
            // The curve stays open here, so the points on both sides of a bad line end up in one
            // curve.
            ++result.skippedLines;
            continue;
        }
        if (!inCurve)
        {
            // Added at the first good point, so a header without data leaves no empty curve.
            result.curves.push_back({name, {}, {}});
            inCurve = true;
        }
        result.curves.back().frequencies.push_back(frequency);
        result.curves.back().magnitudesDb.push_back(magnitude);
    }
    return result;
}

ovxSpiceExport ovxReadSpiceExport(const wxString& path)
{
    std::ifstream in(static_cast<const char*>(path.fn_str()), std::ios::binary);
    if (!in)
        return {};
    // Read in pieces and never past the limit, whatever size the file claims or reaches meanwhile.
    std::string bytes;
    std::vector<char> piece(1 << 16);
    // The last, short piece makes read fail although it delivered bytes; gcount keeps them from
    // being lost.
    while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    {
        bytes.append(piece.data(), static_cast<size_t>(in.gcount()));
        if (bytes.size() > kSpiceExportLargestBytes)
        {
            ovxSpiceExport refused;
            refused.tooLarge = true;
            return refused;
        }
    }
    return ovxParseSpiceExport(bytes, wxFileName(path).GetName());
}
