#pragma once
// The hosted plug-in list and the search folders, as the plug-in manager keeps them between runs:
// "vst_plugins.ini" (one entry per library file a scan found, with what its test learnt) and
// "vst_paths.ini" (the user's search folders), and the scan that keeps the first in step with the
// library files below the folders. Texts are kept as the bytes the file system uses (UTF-8 as a
// rule); the files hold those bytes unchanged. GUI thread only: blocking file I/O.

#include "ovxVSThost.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One library file of the list. The id is the plug-in's unique id, or a mark: 0 the entry gave no
// effect record, -1 its test crashed or hung (`hung` tells which), -2 the file is no loadable VST
// library.
struct ovxVSTPluginEntry
{
    std::string name;
    std::string path;
    int32_t id = 0;
    bool enabled = false;
    // For an entry of -1: its test did not finish in time and was ended, where it died otherwise.
    // The file holds it as "<n>_fault = hung" (or "= crashed") beside the entry's other keys; an
    // entry of -1 without that key (a list of an older writer) reads as crashed.
    bool hung = false;
    // The file as its test found it (ovxVSTPluginList::fileStamp), "<n>_stamp" in the file; empty
    // for an entry of an older writer. A file whose stamp has changed since (a plug-in updated or
    // replaced in place) is tested again before it is used: its test no longer speaks for it.
    std::string stamp{};
    bool operator==(const ovxVSTPluginEntry&) const = default;
    // The name the manager shows: the recorded one, else the file's (an entry without an effect
    // record, or of a file that is no plug-in, has no name of its own).
    std::string shownName() const;
};

inline constexpr int32_t OVX_VST_ID_CRASHED = -1;
inline constexpr int32_t OVX_VST_ID_NOT_LOADABLE = -2;

class ovxVSTPluginList
{
public:
    // Keys 0 to 15 of "vst_paths.ini": a 17th folder is refused.
    static constexpr int kMaxSearchPaths = 16;
    static constexpr int kListVersion = 2;

    std::vector<std::string> m_searchPaths;
    std::vector<ovxVSTPluginEntry> m_plugins;
    int32_t m_iStoredCrc = 0;
    // The search folders as "vst_paths.ini" held them when they were read or last saved here: a
    // save writes the changes made since into the file as another writer may have left it.
    std::vector<std::string> m_storedSearchPaths;

    // The files in the installation folder; empty when no installation folder is known (then
    // nothing is read or written).
    static std::string pluginListFile();
    static std::string pathsFile();

    // Replaces the list and the stored checksum with the file's content. False when the file
    // cannot be read (the list is then empty). `version` receives the file's "Version" (0 if none).
    bool loadPluginList(const std::string& file, int* version = nullptr);
    // Writes the list through a temporary file that replaces the old one; false (traced) on failure.
    bool savePluginList(const std::string& file) const;
    // Records what tests found (entries by path) in the list file as it is now, read again under
    // the folder's lock: its other entries and its checksum stay as another manager or program may
    // have left them, and an entry it lacks goes at its end; a file that cannot be read takes this
    // list. `stored` (when given) receives the list as written. False (traced) when the write failed.
    bool storeEntries(const std::string& file, const std::vector<ovxVSTPluginEntry>& tested,
                      ovxVSTPluginList* stored = nullptr) const;
    // The file's bytes for a list and checksum.
    static std::string formatPluginList(const std::vector<ovxVSTPluginEntry>& plugins, int32_t crc);

    // The folders of section "Paths", keys 0 to 15, up to the first missing key.
    bool loadPaths(const std::string& file);
    // Writes the first 16 folders once, keeping every other line of the file. The file is read
    // again under the folder's lock, and the folders added and deleted here since they were read
    // go into the folders it holds then (another manager's or program's changes stay); the list
    // then holds the folders written.
    bool savePaths(const std::string& file);
    // Adds a folder: false for the 17th, for one already listed, or for one holding a line end.
    bool addSearchPath(const std::string& folder);

    // The folders Linux hosts search: LXVST_PATH and VST_PATH (colon-separated), ~/.lxvst,
    // ~/.vst, then /usr/lib and /usr/local/lib's lxvst and vst folders.
    static std::vector<std::string> defaultSearchPaths();
    // The user's folders first, then the defaults, each once.
    std::vector<std::string> searchFolders() const;

    // Called with each folder the walk enters, before it is listed; false stops the walk. A
    // folder of many thousands (a home folder, or a link into the system's) takes seconds to walk.
    using WalkFunction = std::function<bool(const std::string& folder)>;
    // Every "*.so" file below the folders (sub-folders first, names in byte order), each folder
    // entered once even when reached twice through links or overlapping folders. Paths holding a
    // line end are skipped: the list file could not hold them. `stopped` (when given) tells whether
    // `walking` stopped the walk, which then found only part of the files.
    static std::vector<std::string> findLibraries(const std::vector<std::string>& folders,
                                                  const WalkFunction& walking = {}, bool* stopped = nullptr);
    // The position-weighted byte sum the list file stores as "CRC".
    static int32_t pathChecksum(const std::vector<std::string>& paths);

    // The first entry with that path (exactly), or with that id; null when none.
    const ovxVSTPluginEntry* findEntryByPath(const std::string& path) const;
    const ovxVSTPluginEntry* findEntryById(int32_t id) const;
    // The path of a plug-in by id for loading: empty for a mark (0, -1, -2) and for an unknown id.
    std::string getPathForId(int32_t id) const;

    using QueryFunction = std::function<ovxVstQueryOutcome(const std::string& path, int32_t& id, std::string& name)>;
    // Called before each new file is tested; false stops the scan (what is done stays recorded).
    using ProgressFunction = std::function<bool(const std::string& path, int index, int count)>;
    struct ScanResult
    {
        bool changed = false;     // the found files differ from the list's
        int queried = 0;          // files tested
        bool stopped = false;     // stopped by the progress function, or the test program is missing
        bool listNotSaved = false;   // a write of the list file failed (the list in memory holds all)
    };
    // Brings the list in step with the files below `folders`: known paths keep their entries, new
    // ones, and known ones whose file was replaced since its test, are tested with `query`. The list file is written after every tested file, so that a
    // scan that is stopped, or a program that dies, resumes where it was. A deep scan tests every
    // file again, changed or not. A walk that `walking` stops changes nothing: the files it did not
    // reach are not gone.
    ScanResult scanForPlugins(const std::vector<std::string>& folders, const std::string& file,
                              const QueryFunction& query = ovxVSThost::queryFileIsolated,
                              const ProgressFunction& progress = {}, bool deep = false,
                              const WalkFunction& walking = {});

    // A name as the list stores it: control characters become blanks, and it is cut to
    // OVX_VST_MAX_NAME bytes as every name of a plug-in is (ovxVSThost::cutName).
    static std::string cleanName(const std::string& name);
    // What an entry records of a test's outcome: the id and name the test filled in, enabled for a
    // plug-in, hung for a test that did not finish, the file's stamp; the name cleaned.
    static void recordOutcome(ovxVSTPluginEntry& entry, ovxVstQueryOutcome outcome);
    // The file's size and modification time, as a text; empty when it cannot be read.
    static std::string fileStamp(const std::string& path);
    // The entry's file is no longer the one its test found (its stamp differs); false for an entry
    // without a stamp, and for a file that is gone (its load fails on its own).
    static bool changedSinceTest(const ovxVSTPluginEntry& entry);
};
