#pragma once
// The circuit simulator's text export of an AC analysis in polar dB form, read into curves of
// frequency and magnitude: one curve per run of data lines, named after the file and, under a
// step header, after the step's parameters. Any text is accepted: a data line that does not read
// as one, or whose numbers lie outside what a response can be, is skipped and counted.
//
// GUI thread or any other; allocates; no window.

#include <wx/string.h>

#include <cstddef>
#include <string>
#include <vector>

struct ovxSpiceCurve
{
    wxString name;
    std::vector<double> frequencies;   // Hz, finite and above 0, in file order
    std::vector<double> magnitudesDb;  // finite, within +-1000 dB
};

// The largest export file that is read: far more than any simulator writes for a response.
constexpr std::size_t kSpiceExportLargestBytes = std::size_t(64) << 20;

struct ovxSpiceExport
{
    std::vector<ovxSpiceCurve> curves;  // none when the text holds no point
    int skippedLines = 0;               // data lines that could not be read or were out of range
    bool tooLarge = false;              // the file is larger than kSpiceExportLargestBytes: not read
};

// The export held in text, its curves named after baseName.
ovxSpiceExport ovxParseSpiceExport(const std::string& text, const wxString& baseName);
// The export file at path; no curve when it cannot be read or is too large.
ovxSpiceExport ovxReadSpiceExport(const wxString& path);
