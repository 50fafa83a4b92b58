#include "ovxVSTPluginList.h"

#include "ovxFolderLock.h"
#include "ovxPaths.h"
#include "ovxSafeWrite.h"
#include "ovxTextFile.h"
#include "ovxTrace.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace
{
wxString toWx(const std::string& path)
{
    return wxString::FromUTF8(path.data(), path.size());
}

// A text the reader decoded, back as the bytes the file held: an 8-bit file is taken byte for
// byte, so that file names in any encoding come back unchanged.
std::string bytesOf(const wxString& text, int encoding)
{
    if (encoding == OVX_TEXT_ANSI)
    {
        const wxCharBuffer bytes = text.To8BitData();
        return std::string(bytes.data(), bytes.length());
    }
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

// The run of digits at the start, in 32-bit arithmetic; with `sign`, a leading '-' negates.
int32_t readNumber(const std::string& text, bool sign)
{
    size_t i = 0;
    const bool negative = sign && !text.empty() && text[0] == '-';
    if (negative)
        ++i;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    return static_cast<int32_t>(negative ? 0u - value : value);
}

bool holdsLineEnd(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// False once `walking` stopped the walk.
bool walk(const std::string& folder, int depth, std::set<std::pair<dev_t, ino_t>>& seen, std::vector<std::string>& found,
          const ovxVSTPluginList::WalkFunction& walking)
{
    struct stat info{};
    if (depth > 32 || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)
        || !seen.insert({info.st_dev, info.st_ino}).second)
        return true;
    if (walking && !walking(folder))
        return false;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return true;
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
    {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());

    const std::string base = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
    std::vector<std::string> files;
    for (const std::string& name : names)
    {
        const std::string path = base + "/" + name;
        struct stat item{};
        if (stat(path.c_str(), &item) != 0)
            continue;
        if (S_ISDIR(item.st_mode))
        {
            if (!walk(path, depth + 1, seen, found, walking))
                return false;
        }
        else if (S_ISREG(item.st_mode) && name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0
                 && !holdsLineEnd(path))
            files.push_back(path);
    }
    found.insert(found.end(), files.begin(), files.end());
    return true;
}

// The reader trims blanks and drops one quote at each end: a folder that begins or ends with either
// is written inside quotes, so that it reads back as it is.
std::string quotedForReading(const std::string& folder)
{
    const auto edge = [](char c) { return c == '"' || c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    if (!folder.empty() && (edge(folder.front()) || edge(folder.back())))
        return '"' + folder + '"';
    return folder;
}

const ovxVSTPluginEntry* entryIn(const std::vector<ovxVSTPluginEntry>& entries, const std::string& path)
{
    for (const ovxVSTPluginEntry& entry : entries)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

std::vector<std::string> sortedPaths(std::vector<std::string> paths)
{
    std::sort(paths.begin(), paths.end());
    return paths;
}

bool holds(const std::vector<std::string>& folders, const std::string& folder)
{
    return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

// Both list files are shared by every instance in every process, and a writer reads one, changes
// it and writes it back whole: each holds the lock of the files' folder from its read to its
// write, so that no other writer's change falls between them.
class ListFilesLock
{
public:
    explicit ListFilesLock(const std::string& file) : m_lock(file.empty() ? wxString() : toWx(folderOf(file)))
    {
        if (m_lock.timedOut())
            OVX_TRACE(OVX_LOG_WARNING, "The folder of %s could not be locked", file.c_str());
    }

private:
    static std::string folderOf(const std::string& file)
    {
        const size_t slash = file.find_last_of('/');
        return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : file.substr(0, slash);
    }
    ovxFolderLock m_lock;
};

// Each entry in place of the entries of its path, or at the end when there are none.
void putEntries(std::vector<ovxVSTPluginEntry>& into, const std::vector<ovxVSTPluginEntry>& entries)
{
    for (const ovxVSTPluginEntry& entry : entries)
    {
        bool placed = false;
        for (ovxVSTPluginEntry& listed : into)
            if (listed.path == entry.path)
            {
                listed = entry;
                placed = true;
            }
        if (!placed)
            into.push_back(entry);
    }
}

// The entries of `current` (the list file as it is now), then those of `ours` that it lacks.
std::vector<ovxVSTPluginEntry> withOursAfter(std::vector<ovxVSTPluginEntry> current,
                                             const std::vector<ovxVSTPluginEntry>& ours)
{
    for (const ovxVSTPluginEntry& entry : ours)
        if (!entryIn(current, entry.path))
            current.push_back(entry);
    return current;
}

// The folders `current` holds (the file as another writer may have left it), with the changes
// made to `ours` since it was `read`: the folders deleted here go, and each one added here comes
// in behind the folder it follows here (first when none does). A folder the other writer deleted
// stays deleted.
std::vector<std::string> mergedFolders(const std::vector<std::string>& ours, const std::vector<std::string>& read,
                                       const std::vector<std::string>& current)
{
    std::vector<std::string> merged;
    for (const std::string& folder : current)
        if (!holds(read, folder) || holds(ours, folder))
            merged.push_back(folder);
    for (size_t i = 0; i < ours.size(); ++i)
    {
        if (holds(read, ours[i]) || holds(merged, ours[i]))
            continue;
        auto at = merged.begin();
        for (size_t j = i; j-- > 0;)
            if (const auto before = std::find(merged.begin(), merged.end(), ours[j]); before != merged.end())
            {
                at = before + 1;
                break;
            }
        merged.insert(at, ours[i]);
    }
    return merged;
}

// The folders of section "Paths", keys 0 to 15, up to the first missing key.
std::vector<std::string> foldersIn(ovxTextFile& text)
{
    std::vector<std::string> folders;
    for (int i = 0; i < ovxVSTPluginList::kMaxSearchPaths; ++i)
    {
        wxString folder;
        // A value that is only quotes names no folder: it ends the list like a missing key.
        if (!text.getSectionValue("Paths", wxString::Format("%d", i), folder, true) || folder.empty())
            break;
        folders.push_back(bytesOf(folder, text.getEncoding()));
    }
    return folders;
}
}

std::string ovxVSTPluginList::pluginListFile()
{
    if (g_installationDir.empty())
        return {};
    return std::string((g_installationDir + "/vst_plugins.ini").utf8_str());
}

std::string ovxVSTPluginList::pathsFile()
{
    if (g_installationDir.empty())
        return {};
    return std::string((g_installationDir + "/vst_paths.ini").utf8_str());
}

std::string ovxVSTPluginList::cleanName(const std::string& name)
{
    std::string clean = ovxVSThost::cutName(name);
    for (char& c : clean)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return clean;
}

void ovxVSTPluginList::recordOutcome(ovxVSTPluginEntry& entry, ovxVstQueryOutcome outcome)
{
    entry.name = cleanName(entry.name);
    entry.enabled = outcome == ovxVstQueryOutcome::plugin;
    entry.hung = entry.id == OVX_VST_ID_CRASHED && outcome == ovxVstQueryOutcome::hung;
    entry.stamp = fileStamp(entry.path);
}

std::string ovxVSTPluginList::fileStamp(const std::string& path)
{
    struct stat info{};
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(static_cast<long long>(info.st_size)) + " " + std::to_string(static_cast<long long>(info.st_mtim.tv_sec))
           + "." + std::to_string(static_cast<long long>(info.st_mtim.tv_nsec));
}

bool ovxVSTPluginList::changedSinceTest(const ovxVSTPluginEntry& entry)
{
    if (entry.stamp.empty())
        return false;
    const std::string now = fileStamp(entry.path);
    return !now.empty() && now != entry.stamp;
}

std::string ovxVSTPluginEntry::shownName() const
{
    return name.empty() ? ovxVSThost::cutName(ovxVSThost::fileBaseName(path)) : name;
}

// ---- "vst_plugins.ini" ----

bool ovxVSTPluginList::loadPluginList(const std::string& file, int* version)
{
    m_plugins.clear();
    m_iStoredCrc = 0;
    if (version)
        *version = 0;
    if (file.empty())
        return false;
    ovxTextFile text(toWx(file));
    if (!wxFileExists(text.GetName()) || !text.Open())
        return false;
    const int encoding = text.getEncoding();
    const auto value = [&](const wxString& key) { return bytesOf(text.getValue(key, ""), encoding); };

    if (version)
        *version = readNumber(value("Version"), true);
    for (int n = 0;; ++n)
    {
        const std::string id = value(wxString::Format("%d_id", n));
        if (id.empty())
            break;
        ovxVSTPluginEntry entry;
        entry.id = readNumber(id, false);
        entry.name = value(wxString::Format("%d_name", n));
        entry.path = value(wxString::Format("%d_path", n));
        entry.enabled = wxString::FromUTF8(value(wxString::Format("%d_enabled", n))).IsSameAs("yes", false);
        entry.hung = entry.id == OVX_VST_ID_CRASHED && value(wxString::Format("%d_fault", n)) == "hung";
        entry.stamp = value(wxString::Format("%d_stamp", n));
        m_plugins.push_back(std::move(entry));
    }
    m_iStoredCrc = readNumber(value("CRC"), true);
    return true;
}

std::string ovxVSTPluginList::formatPluginList(const std::vector<ovxVSTPluginEntry>& plugins, int32_t crc)
{
    std::string out;
    int n = 0;
    for (const ovxVSTPluginEntry& entry : plugins)
    {
        // A path that the file could not hold is not written: the entry would read back broken.
        if (holdsLineEnd(entry.path))
            continue;
        const std::string index = std::to_string(n++);
        out += index + "_id = " + std::to_string(static_cast<uint32_t>(entry.id)) + "\r\n";
        out += index + "_name = " + cleanName(entry.name) + "\r\n";
        out += index + "_path = " + entry.path + "\r\n";
        out += index + "_enabled = " + (entry.enabled ? "yes" : "no") + "\r\n";
        if (entry.id == OVX_VST_ID_CRASHED)
            out += index + "_fault = " + (entry.hung ? "hung" : "crashed") + "\r\n";
        if (!entry.stamp.empty() && !holdsLineEnd(entry.stamp))
            out += index + "_stamp = " + entry.stamp + "\r\n";
    }
    out += "CRC = " + std::to_string(crc) + "\r\n";
    out += "Version = " + std::to_string(kListVersion) + "\r\n";
    return out;
}

bool ovxVSTPluginList::storeEntries(const std::string& file, const std::vector<ovxVSTPluginEntry>& tested,
                                    ovxVSTPluginList* stored) const
{
    ovxVSTPluginList current;
    bool written = false;
    {
        const ListFilesLock lock(file);
        if (file.empty() || !current.loadPluginList(file))
        {
            current.m_plugins = m_plugins;
            current.m_iStoredCrc = m_iStoredCrc;
        }
        putEntries(current.m_plugins, tested);
        written = current.savePluginList(file);
    }
    if (stored)
        *stored = std::move(current);
    return written;
}

bool ovxVSTPluginList::savePluginList(const std::string& file) const
{
    if (file.empty())
    {
        OVX_TRACE(OVX_LOG_ERROR, "No installation folder is known: the plug-in list is not saved");
        return false;
    }
    const std::string bytes = formatPluginList(m_plugins, m_iStoredCrc);
    if (!ovxWriteFileSafely(toWx(file), bytes.data(), bytes.size()))
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not write %s", file.c_str());
        return false;
    }
    return true;
}

// ---- "vst_paths.ini" ----

bool ovxVSTPluginList::loadPaths(const std::string& file)
{
    m_searchPaths.clear();
    m_storedSearchPaths.clear();
    if (file.empty())
        return false;
    ovxTextFile text(toWx(file));
    if (!wxFileExists(text.GetName()) || !text.Open())
        return false;
    m_searchPaths = foldersIn(text);
    m_storedSearchPaths = m_searchPaths;
    return true;
}

bool ovxVSTPluginList::savePaths(const std::string& file)
{
    if (file.empty())
    {
        OVX_TRACE(OVX_LOG_ERROR, "No installation folder is known: the search paths are not saved");
        return false;
    }
    // Every line of the file stays but the keys 0 to 15 of section "Paths", whose new lines go
    // right below its header; the file is written once.
    const ListFilesLock lock(file);
    std::vector<std::string> lines;
    int encoding = OVX_TEXT_ANSI;
    ovxTextFile text(toWx(file));
    std::vector<std::string> folders = m_searchPaths;
    if (wxFileExists(text.GetName()))
    {
        if (!text.Open())
        {
            OVX_TRACE(OVX_LOG_ERROR, "Could not read %s: the search paths are not saved", file.c_str());
            return false;
        }
        encoding = text.getEncoding();
        // Another manager (another instance's, another program's) may have saved its changes
        // since ours were read: they stay, and ours go in beside them.
        folders = mergedFolders(m_searchPaths, m_storedSearchPaths, foldersIn(text));
    }
    if (static_cast<int>(folders.size()) > kMaxSearchPaths)
    {
        OVX_TRACE(OVX_LOG_WARNING, "%s would hold %d search paths: only the first %d are kept", file.c_str(),
                  static_cast<int>(folders.size()), kMaxSearchPaths);
        folders.resize(kMaxSearchPaths);
    }
    std::set<wxString> ourKeys;
    for (int i = 0; i < kMaxSearchPaths; ++i)
        ourKeys.insert(wxString::Format("%d", i));
    std::vector<std::string> ours;
    for (size_t i = 0; i < folders.size(); ++i)
        ours.push_back(std::to_string(i) + " = " + quotedForReading(folders[i]));

    bool inPaths = false;
    bool placed = false;
    for (size_t i = 0; i < text.GetLineCount(); ++i)
    {
        const wxString& line = text.GetLine(i);
        // Headers as the reader takes them: "[Paths]" with a blank after it heads another section.
        if (ovxTextFile::isAnySectionHeader(line))
        {
            inPaths = ovxTextFile::isSectionHeader(line, "Paths");
            lines.push_back(bytesOf(line, encoding));
            if (inPaths && !placed)
            {
                lines.insert(lines.end(), ours.begin(), ours.end());
                placed = true;
            }
            continue;
        }
        wxString key, value;
        if (inPaths && text.splitKeyValue(static_cast<int>(i), key, value) && ourKeys.count(key))
            continue;
        lines.push_back(bytesOf(line, encoding));
    }
    if (!placed)
    {
        lines.push_back("[Paths]");
        lines.insert(lines.end(), ours.begin(), ours.end());
    }
    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    if (!ovxTextFile::readsBackAs(bytes, OVX_TEXT_ANSI))
    {
        // The lines kept from the old file would make it read as another encoding: only ours stay.
        OVX_TRACE(OVX_LOG_WARNING, "%s holds lines that cannot be kept: only the search paths are written", file.c_str());
        bytes = "[Paths]\r\n";
        for (const std::string& line : ours)
            bytes += line + "\r\n";
    }
    if (!ovxWriteFileSafely(toWx(file), bytes.data(), bytes.size()))
    {
        OVX_TRACE(OVX_LOG_ERROR, "Could not write %s", file.c_str());
        return false;
    }
    m_searchPaths = folders;
    m_storedSearchPaths = std::move(folders);
    return true;
}

bool ovxVSTPluginList::addSearchPath(const std::string& folder)
{
    if (folder.empty() || holdsLineEnd(folder) || static_cast<int>(m_searchPaths.size()) >= kMaxSearchPaths
        || std::find(m_searchPaths.begin(), m_searchPaths.end(), folder) != m_searchPaths.end())
        return false;
    m_searchPaths.push_back(folder);
    return true;
}

// ---- folders and files ----

std::vector<std::string> ovxVSTPluginList::defaultSearchPaths()
{
    std::vector<std::string> folders;
    for (const char* variable : {"LXVST_PATH", "VST_PATH"})
        if (const char* list = std::getenv(variable))
        {
            std::string all = list;
            for (size_t start = 0; start <= all.size();)
            {
                const size_t colon = std::min(all.find(':', start), all.size());
                if (colon > start)
                    folders.push_back(all.substr(start, colon - start));
                start = colon + 1;
            }
        }
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
    {
        folders.push_back(std::string(home) + "/.lxvst");
        folders.push_back(std::string(home) + "/.vst");
    }
    for (const char* fixed : {"/usr/lib/lxvst", "/usr/lib/vst", "/usr/local/lib/lxvst", "/usr/local/lib/vst"})
        folders.push_back(fixed);
    return folders;
}

std::vector<std::string> ovxVSTPluginList::searchFolders() const
{
    std::vector<std::string> folders;
    for (const std::vector<std::string>& source : {m_searchPaths, defaultSearchPaths()})
        for (const std::string& folder : source)
            if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
                folders.push_back(folder);
    return folders;
}

std::vector<std::string> ovxVSTPluginList::findLibraries(const std::vector<std::string>& folders,
                                                         const WalkFunction& walking, bool* stopped)
{
    std::set<std::pair<dev_t, ino_t>> seen;
    std::vector<std::string> found;
    bool complete = true;
    for (size_t i = 0; i < folders.size() && complete; ++i)
        complete = walk(folders[i], 0, seen, found, walking);
    if (stopped)
        *stopped = !complete;
    return found;
}

int32_t ovxVSTPluginList::pathChecksum(const std::vector<std::string>& paths)
{
    uint32_t sum = 0;
    for (const std::string& path : paths)
        for (size_t k = 0; k < path.size(); ++k)
            sum += static_cast<uint32_t>(k) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(path[k])));
    return static_cast<int32_t>(sum);
}

const ovxVSTPluginEntry* ovxVSTPluginList::findEntryByPath(const std::string& path) const
{
    return entryIn(m_plugins, path);
}

const ovxVSTPluginEntry* ovxVSTPluginList::findEntryById(int32_t id) const
{
    for (const ovxVSTPluginEntry& entry : m_plugins)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

std::string ovxVSTPluginList::getPathForId(int32_t id) const
{
    // The marks are no plug-in's id: a preset naming one never loads a library known to crash.
    if (id == 0 || id == OVX_VST_ID_CRASHED || id == OVX_VST_ID_NOT_LOADABLE)
        return {};
    const ovxVSTPluginEntry* entry = findEntryById(id);
    return entry ? entry->path : std::string();
}

// ---- the scan ----

ovxVSTPluginList::ScanResult ovxVSTPluginList::scanForPlugins(const std::vector<std::string>& folders,
                                                              const std::string& file, const QueryFunction& query,
                                                              const ProgressFunction& progress, bool deep,
                                                              const WalkFunction& walking)
{
    OVX_SCOPE("VSTpluginsgui::scanForPlugins");
    ScanResult result;
    bool walkStopped = false;
    const std::vector<std::string> found = findLibraries(folders, walking, &walkStopped);
    if (walkStopped)
    {
        result.stopped = true;
        return result;
    }
    // Another manager or program may have listed files since this list was read: the scan goes on
    // from the file as it is now, so that what that one tested is not tested again. Entries of this
    // list that the file lacks (a write that failed) are kept.
    if (ovxVSTPluginList current; !file.empty() && current.loadPluginList(file))
    {
        m_plugins = withOursAfter(std::move(current.m_plugins), m_plugins);
        m_iStoredCrc = current.m_iStoredCrc;
    }
    const int32_t checksum = pathChecksum(found);
    std::vector<std::string> listed;
    for (const ovxVSTPluginEntry& entry : m_plugins)
        listed.push_back(entry.path);
    // The checksum alone misses a change that keeps the sum: the path sets are compared as well,
    // and a file replaced in place (an update of its plug-in) counts as new.
    result.changed = checksum != m_iStoredCrc || sortedPaths(found) != sortedPaths(listed)
                     || std::any_of(m_plugins.begin(), m_plugins.end(), changedSinceTest);
    // An older writer's entries record no file: they are stamped with the file as it is (their
    // test taken for it), so that a later replacement is noticed.
    const bool unstamped = std::any_of(m_plugins.begin(), m_plugins.end(), [](const ovxVSTPluginEntry& entry) {
        return entry.stamp.empty() && !fileStamp(entry.path).empty();
    });
    if (!result.changed && !deep && !unstamped)
        return result;

    std::vector<ovxVSTPluginEntry> built;
    std::set<std::string> tested;

    const int count = static_cast<int>(found.size());
    for (int i = 0; i < count && !result.stopped; ++i)
    {
        const std::string& path = found[static_cast<size_t>(i)];
        // Known files keep their entries, unless the scan asks every file again; a file found twice
        // (overlapping folders) is asked once.
        if (const ovxVSTPluginEntry* known = findEntryByPath(path); known && !deep && !changedSinceTest(*known))
        {
            built.push_back(*known);
            if (built.back().stamp.empty())
                built.back().stamp = fileStamp(path);
            continue;
        }
        if (const ovxVSTPluginEntry* asked = entryIn(built, path); asked && deep)
        {
            const ovxVSTPluginEntry again = *asked;
            built.push_back(again);
            continue;
        }
        if (progress && !progress(path, i, count))
        {
            result.stopped = true;
            break;
        }
        OVX_SCOPE("VSTpluginsgui::scanForPlugins");
        OVX_TRACE(OVX_LOG_STATUS, "Quering plug-in with file name %s.", path.c_str());
        ovxVSTPluginEntry entry;
        entry.path = path;
        const ovxVstQueryOutcome outcome = query(path, entry.id, entry.name);
        if (outcome == ovxVstQueryOutcome::noHelper || outcome == ovxVstQueryOutcome::stopped)
        {
            result.stopped = true;
            break;
        }
        ++result.queried;
        recordOutcome(entry, outcome);
        if (entry.enabled && (entry.id == 0 || entry.id == OVX_VST_ID_CRASHED || entry.id == OVX_VST_ID_NOT_LOADABLE))
            OVX_TRACE(OVX_LOG_WARNING, "%s reports the unique id %d, which the list uses as a mark: it cannot be "
                      "restored from a preset", path.c_str(), entry.id);
        OVX_TRACE(OVX_LOG_STATUS, "Scanned %s", entry.name.c_str());
        // Until the scan is through, the entries not reached yet stay in the file and its
        // checksum marks it unfinished, so the next scan goes on from here. What other writers
        // recorded meanwhile is read back with it.
        ovxVSTPluginList stored;
        if (!storeEntries(file, {entry}, &stored))
            result.listNotSaved = true;
        m_plugins = withOursAfter(std::move(stored.m_plugins), m_plugins);
        tested.insert(entry.path);
        built.push_back(std::move(entry));
    }
    if (result.stopped)
        return result;
    {
        // The entries this scan did not test take what the file holds for them now: another
        // writer may have tested them again since they were read.
        const ListFilesLock lock(file);
        if (ovxVSTPluginList current; !file.empty() && current.loadPluginList(file))
            for (ovxVSTPluginEntry& entry : built)
                if (const ovxVSTPluginEntry* theirs = entryIn(current.m_plugins, entry.path);
                    theirs && !tested.count(entry.path) && !changedSinceTest(*theirs))
                {
                    entry = *theirs;
                    if (entry.stamp.empty())
                        entry.stamp = fileStamp(entry.path);
                }
        m_plugins = std::move(built);
        m_iStoredCrc = checksum;
        if (!savePluginList(file))
            result.listNotSaved = true;
    }
    return result;
}
