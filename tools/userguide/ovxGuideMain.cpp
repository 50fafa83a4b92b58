// ovxUserGuide --fonts <dir> --pictures <dir> [--include <dir>]... --out <pdf> <guide>
//
// Sets the guide (with its includes) as a PDF. The file is written beside its final name and moved
// there only when it is whole, so a failed run leaves no half-written guide behind.
#include "ovxGuideDocument.h"
#include "ovxGuidePdf.h"
#include "ovxSkinCanvas.h"
#include "ovxSkinDescription.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string fonts, out, source;
    std::vector<std::string> includes;
    ovxGuidePdfOptions options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&](std::string& into)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "ovxUserGuide: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            into = argv[++i];
        };
        if (a == "--fonts")
            value(fonts);
        else if (a == "--pictures")
            value(options.pictureDir);
        else if (a == "--include")
            value(includes.emplace_back());
        else if (a == "--out")
            value(out);
        else if (!source.empty() || a.rfind("--", 0) == 0)
        {
            source.clear();
            break;
        }
        else
            source = a;
    }
    if (fonts.empty() || out.empty() || source.empty())
    {
        std::fprintf(stderr, "usage: ovxUserGuide --fonts <dir> --pictures <dir> [--include <dir>]... --out <pdf> "
                             "<guide>\n");
        return 2;
    }
    const std::string part = out + ".part";
    try
    {
        ovxSkinFontsInit(fonts);
        const ovxGuideDocument doc = ovxReadGuide(source, includes);
        const ovxGuidePageMap map = ovxWriteGuidePdf(doc, options, part);
        std::filesystem::rename(part, out);
        std::printf("ovxUserGuide: %s, %d pages\n", out.c_str(), map.pageCount);
    }
    catch (const std::exception& e)
    {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        std::fprintf(stderr, "ovxUserGuide: %s\n", e.what());
        return 1;
    }
    return 0;
}
