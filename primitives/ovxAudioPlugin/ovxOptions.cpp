#include "ovxOptions.h"

#include "ovxPaths.h"
#include "ovxTextFile.h"
#include "ovxTrace.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <climits>
#include <mutex>

#define OVX_OPTIONS_TRACE(level, ...)                                                                                  \
    trace("primitives/ovxAudioPlugin/ovxcGenericNative", __LINE__, (level), __VA_ARGS__)

namespace
{
const wxString kSection = "options";
const wxString kHeader = "[options]";

// Serialises every access to the file within the process, so a read-modify-write is never
// interleaved with another one.
std::mutex& optionsFileLock()
{
    static std::mutex lock;
    return lock;
}

// Reloads the handle's lines from disk so that a write starts from what other writers left there.
// False when the file exists but cannot be read: writing then would destroy its content.
bool reloadFromDisk(ovxTextFile& file)
{
    const wxString& path = file.GetName();
    if (!wxFileExists(path))
    {
        file.Clear();
        file.setEncoding(OVX_TEXT_UTF16LE); // what a file made by the engine is written in
        return true;
    }
    if (wxFileName::GetSize(path) == 0)
    {
        // An empty file tells nothing about its encoding: keep the handle's.
        file.Clear();
        return true;
    }
    file.Close();
    return file.Open();
}

// A line added after a line without line end would join it on disk.
void endLineBefore(ovxTextFile& file, size_t index)
{
    if (index == 0 || file.GetLineType(index - 1) != wxTextFileType_None)
        return;
    const wxString text = file.GetLine(index - 1);
    file.RemoveLine(index - 1);
    file.InsertLine(text, index - 1, wxTextFileType_Dos);
}

int findHeader(ovxTextFile& file)
{
    for (size_t i = 0; i < file.GetLineCount(); ++i)
        if (file.GetLine(i).IsSameAs(kHeader, false))
            return static_cast<int>(i);
    return -1;
}
} // namespace

wxString ovxOptionsFilePath(const wxString& dataFolder)
{
    // No data folder, no file: never a path at the root of the file system.
    return ovxJoinPath(dataFolder, "options.ini");
}

ovxTextFile* ovxOpenOptionsFile(const wxString& dataFolder, bool create)
{
    const wxString path = ovxOptionsFilePath(dataFolder);
    std::lock_guard<std::mutex> lock(optionsFileLock());
    auto* file = new ovxTextFile(path);
    if (!create)
    {
        if (wxFileExists(path))
            file->Open();
        return file;
    }
    file->setEncoding(OVX_TEXT_UTF16LE); // kept unless an existing file says otherwise
    if (!file->Open())
    {
        OVX_OPTIONS_TRACE(OVX_LOG_WARNING, "Could not open %s. Will try to create",
                          static_cast<const char*>(path.utf8_str()));
        if (!file->Create())
            OVX_OPTIONS_TRACE(OVX_LOG_ERROR, "Could not create %s", static_cast<const char*>(path.utf8_str()));
    }
    return file;
}

void ovxCloseOptionsFile(ovxTextFile* file)
{
    delete file;
}

wxString ovxReadOption(ovxTextFile* file, const wxString& key, const wxString& defaultValue)
{
    return file ? file->getValue(key, defaultValue) : defaultValue;
}

bool ovxReadBoolOption(ovxTextFile* file, const wxString& key, bool defaultValue)
{
    const wxString value = ovxReadOption(file, key, "nan");
    if (value == "nan")
        return defaultValue;
    return value.IsSameAs("true", false) || value.IsSameAs("yes", false) || value.IsSameAs("on", false);
}

int ovxReadIntOption(ovxTextFile* file, const wxString& key, int defaultValue)
{
    const wxString value = ovxReadOption(file, key, "nan");
    if (value == "nan")
        return defaultValue;
    long long number = 0;
    for (wxUniChar c : value)
    {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + (c - '0');
        if (number > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int>(number);
}

void ovxWriteOption(ovxTextFile* file, const wxString& key, const wxString& value)
{
    if (!file)
        return;
    std::lock_guard<std::mutex> lock(optionsFileLock());
    if (!reloadFromDisk(*file))
    {
        OVX_OPTIONS_TRACE(OVX_LOG_ERROR, "Could not read %s; option %s not written",
                          static_cast<const char*>(file->GetName().utf8_str()),
                          static_cast<const char*>(key.utf8_str()));
        return;
    }

    const wxString line = wxString::Format("%s = %s", key, value);
    const int header = findHeader(*file);
    if (header >= 0)
    {
        OVX_OPTIONS_TRACE(OVX_LOG_VERBOSE, "Found section %s", static_cast<const char*>(kSection.utf8_str()));
        const size_t inserted = static_cast<size_t>(header) + 1;
        endLineBefore(*file, inserted);
        file->InsertLine(line, inserted, wxTextFileType_Dos);
        // The newest line of a key stands first; the first older one below it goes, in any section.
        for (size_t i = inserted + 1; i < file->GetLineCount(); ++i)
        {
            wxString lineKey, lineValue;
            if (file->splitKeyValue(static_cast<int>(i), lineKey, lineValue) && lineKey == key)
            {
                file->RemoveLine(i);
                break;
            }
        }
    }
    else
    {
        OVX_OPTIONS_TRACE(OVX_LOG_VERBOSE, "Inserting Section %s", static_cast<const char*>(kHeader.utf8_str()));
        endLineBefore(*file, file->GetLineCount());
        file->AddLine(kHeader, wxTextFileType_Dos);
        file->AddLine(line, wxTextFileType_Dos);
    }
    // A failed write leaves the old file whole; ovxTextFile reports it.
    file->Write(wxTextFileType_None);
}

void ovxWriteBoolOption(ovxTextFile* file, const wxString& key, bool value)
{
    ovxWriteOption(file, key, value ? "true" : "false");
}

void ovxWriteIntOption(ovxTextFile* file, const wxString& key, int value)
{
    ovxWriteOption(file, key, wxString::Format("%d", value));
}

bool ovxGetBoolOption(const wxString& dataFolder, const wxString& key, bool defaultValue)
{
    ovxTextFile* file = ovxOpenOptionsFile(dataFolder, false);
    const bool value = ovxReadBoolOption(file, key, defaultValue);
    ovxCloseOptionsFile(file);
    return value;
}

void ovxSetBoolOption(const wxString& dataFolder, const wxString& key, bool value)
{
    ovxTextFile* file = ovxOpenOptionsFile(dataFolder, true);
    ovxWriteBoolOption(file, key, value);
    ovxCloseOptionsFile(file);
}

int ovxGetIntOption(const wxString& dataFolder, const wxString& key, int defaultValue)
{
    ovxTextFile* file = ovxOpenOptionsFile(dataFolder, false);
    const int value = ovxReadIntOption(file, key, defaultValue);
    ovxCloseOptionsFile(file);
    return value;
}
