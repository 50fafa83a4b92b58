// ovxSkinCompiler --fonts <dir> --out <skins folder> [--xrc <file name>] [--stamp <file>]
//                 [--families <file>] [--panels <file>] <description>...
//
// Compiles the skin descriptions into the skins folder. The stamp file lists what was written;
// files that an earlier run wrote and this one does not are removed, so a type taken out of a
// description does not linger in the data folder. The families file lists every image family with
// its size, one a line ("kind type width height labelband topband second"; needles add their
// pivot, length and angles), for the gallery. The panels file lists every panel ("panel name
// xrc-object background width height owns-object") followed by its controls ("control name").
#include "ovxSkinCompiler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::string fonts, out, xrc, stamp, families, panels;
    std::vector<std::string> descriptions;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        auto value = [&](std::string& into)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "ovxSkinCompiler: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            into = argv[++i];
        };
        if (a == "--fonts")
            value(fonts);
        else if (a == "--out")
            value(out);
        else if (a == "--xrc")
            value(xrc);
        else if (a == "--stamp")
            value(stamp);
        else if (a == "--families")
            value(families);
        else if (a == "--panels")
            value(panels);
        else
            descriptions.push_back(a);
    }
    if (fonts.empty() || out.empty() || descriptions.empty())
    {
        std::fprintf(
            stderr,
            "usage: ovxSkinCompiler --fonts <dir> --out <dir> [--xrc <name>] [--stamp <file>] <description>...\n");
        return 2;
    }
    try
    {
        ovxSkinFontsInit(fonts);
        ovxSkinCompiler compiler(out);
        for (const std::string& d : descriptions)
            compiler.addDescription(parseSkinFile(d));
        compiler.compile(xrc);

        if (!stamp.empty())
        {
            std::set<std::string> now(compiler.written().begin(), compiler.written().end());
            std::ifstream old(stamp);
            std::string line;
            while (std::getline(old, line))
                if (!line.empty() && !now.count(line) && line.find('/') == std::string::npos)
                    std::filesystem::remove(out + "/" + line);
            old.close();
            std::ofstream s(stamp, std::ios::trunc);
            for (const std::string& w : compiler.written())
                s << w << "\n";
            if (!s)
                throw ovxSkinError("cannot write " + stamp);
        }
        if (!families.empty())
        {
            std::ofstream f(families, std::ios::trunc);
            for (const auto& [key, fam] : compiler.families())
            {
                f << fam.kind << " " << fam.type << " " << fam.width << " " << fam.height << " " << fam.labelBand << " "
                  << fam.topBand << " " << (fam.secondStrip ? 1 : 0);
                if (fam.kind == "needle")
                    f << " " << fam.needleX << " " << fam.needleY << " " << fam.needleLength << " " << fam.minAngle << " "
                      << fam.maxAngle;
                f << "\n";
            }
            if (!f)
                throw ovxSkinError("cannot write " + families);
        }
        if (!panels.empty())
        {
            std::ofstream f(panels, std::ios::trunc);
            for (const ovxSkinPanel& p : compiler.panels())
            {
                f << "panel " << p.name << " " << p.xrcName << " " << p.background << " " << p.width << " " << p.height
                  << " " << (p.ownsXrcObject ? 1 : 0) << "\n";
                for (const std::string& c : p.controls)
                    f << "control " << c << "\n";
            }
            if (!f)
                throw ovxSkinError("cannot write " + panels);
        }
        std::printf("ovxSkinCompiler: %zu files in %s\n", compiler.written().size(), out.c_str());
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "ovxSkinCompiler: %s\n", e.what());
        return 1;
    }
    return 0;
}
