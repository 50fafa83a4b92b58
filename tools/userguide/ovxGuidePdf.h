#pragma once
// Sets a parsed guide on A4 pages and writes it as PDF through cairo, with text through pango in
// the skin's DejaVu fonts (ovxSkinFontsInit must have run). The title page comes first, chapters
// start on a new page, a heading is never left alone at the foot of a page, table rows are never
// split and a table's header comes again on each page it runs onto. The file carries a fixed
// creation date, so the same guide and pictures give the same bytes on every run.

#include "ovxGuideDocument.h"

#include <string>
#include <vector>

struct ovxGuidePdfOptions
{
    std::string pictureDir;                           // where !picture files are found
    std::string creationDate = "2026-01-01T00:00:00";  // written as the file's creation date
};

struct ovxGuidePageMap
{
    int pageCount = 0;
    std::vector<int> headingPages;   // the page (from 1) of each heading, in the guide's order
    std::vector<int> blockPages;     // the page each block of the guide starts on
};

// Lays the guide out without drawing; throws ovxGuideError on what cannot be set (a missing or
// unreadable picture, a table row taller than a page).
ovxGuidePageMap ovxLayOutGuide(const ovxGuideDocument& doc, const ovxGuidePdfOptions& options);

// Lays the guide out and writes the PDF; answers the page map. Throws ovxGuideError.
ovxGuidePageMap ovxWriteGuidePdf(const ovxGuideDocument& doc, const ovxGuidePdfOptions& options,
                                 const std::string& pdfPath);
