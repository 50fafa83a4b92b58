// Text and ini files ("options.ini", "performance.ini", the skins' ini files) as the text-file
// reader takes them, and "options.ini" through the engine's option functions.
//
// Promises checked: a file the program rewrites reads back with the encoding it was written in
// and the same lines; a key set reads back with its value; an option written reads back as written
// (unless a line of that key stands above the "[options]" header: the reader lets such a
// hand-placed line win, and a write leaves it alone).

#include "ovxFuzzSupport.h"

#include "ovxOptions.h"
#include "ovxTextFile.h"

#include <vector>

namespace
{
std::vector<wxString> linesOf(ovxTextFile& file)
{
    std::vector<wxString> lines;
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        lines.push_back(file.GetLine(i));
    return lines;
}

std::vector<int> typesOf(ovxTextFile& file)
{
    std::vector<int> types;
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        types.push_back(static_cast<int>(file.GetLineType(i)));
    return types;
}

// Opens the file again as a reader that comes to it fresh.
void checkReadsBackAsWritten(ovxTextFile& written, const wxString& path)
{
    ovxTextFile again(path);
    OVX_FUZZ_CHECK(again.Open());
    OVX_FUZZ_CHECK(again.getEncoding() == written.getEncoding());
    OVX_FUZZ_CHECK(linesOf(again) == linesOf(written));
    OVX_FUZZ_CHECK(typesOf(again) == typesOf(written));
}

void textFile(const wxString& path)
{
    ovxTextFile file(path);
    if (!file.Open())
        return;
    wxString key, value;
    for (int i = 0; i < static_cast<int>(file.GetLineCount()); ++i)
        file.splitKeyValue(i, key, value);
    file.getValue("qualitymode", "");
    int number = 0;
    file.getIntValue("unit_height", &number);
    file.getSectionValue("options", "log", value, true);

    OVX_FUZZ_CHECK(file.setSectionValue("fuzz", "written key", "written value", false));
    checkReadsBackAsWritten(file, path);
    ovxTextFile again(path);
    OVX_FUZZ_CHECK(again.Open());
    OVX_FUZZ_CHECK(again.getSectionValue("fuzz", "written key", value, false) && value == "written value");

    OVX_FUZZ_CHECK(file.setSectionValue("fuzz", "written key", "", true));
    checkReadsBackAsWritten(file, path);
}

// True when a line of this key stands above the "[options]" header (above every line when there is
// no header): a hand-placed override that the reader honours and a write leaves alone.
bool overriddenAboveTheHeader(ovxTextFile* file, const wxString& key)
{
    wxString lineKey, value;
    for (int i = 0; i < static_cast<int>(file->GetLineCount()); ++i)
    {
        if (file->GetLine(static_cast<size_t>(i)).IsSameAs("[options]", false))
            return false;
        if (file->splitKeyValue(i, lineKey, value) && lineKey == key)
            return true;
    }
    return false;
}

void optionsFile(const wxString& folder)
{
    ovxTextFile* file = ovxOpenOptionsFile(folder, false);
    ovxReadBoolOption(file, "qualitymode", false);
    ovxReadIntOption(file, "bank write permission from id", 64);
    ovxReadOption(file, "skin", "default");
    const bool heightOverridden = overriddenAboveTheHeader(file, "unit_height");
    const bool qualityOverridden = overriddenAboveTheHeader(file, "qualitymode");
    ovxCloseOptionsFile(file);

    file = ovxOpenOptionsFile(folder, true);
    ovxWriteIntOption(file, "unit_height", 7);
    ovxWriteBoolOption(file, "qualitymode", true);
    ovxCloseOptionsFile(file);
    file = ovxOpenOptionsFile(folder, false);
    OVX_FUZZ_CHECK(heightOverridden || ovxReadIntOption(file, "unit_height", -1) == 7);
    OVX_FUZZ_CHECK(qualityOverridden || ovxReadBoolOption(file, "qualitymode", false));
    ovxCloseOptionsFile(file);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace& fuzz = ovxFuzzPlace::get();
    textFile(fuzz.write("fuzz.ini", data, size));
    fuzz.write("options.ini", data, size);
    optionsFile(fuzz.folder());
    return 0;
}
