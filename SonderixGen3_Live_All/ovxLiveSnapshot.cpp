#include "ovxLiveSnapshot.h"

#include "Sn_miscNativeAccess.h"
#include "ovxFile.h"
#include "ovxPref.h"
#include "ovxPresetManager.h"
#include "ovxSafeWrite.h"
#include "ovxTrace.h"

#include <wx/filefn.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr const char* kSource = "SonderixGen3_Live_All/main";

// The engine's chunk, or nothing when it has none to give.
bool takeChunk(Sn_miscNativeAccess* engine, std::vector<uint8_t>& out)
{
    unsigned char* chunk = nullptr;
    int size = 0;
    const bool ok = engine->getPreset(&chunk, &size);
    std::unique_ptr<unsigned char[]> owned(chunk);
    out.clear();
    if (!ok || size < 0 || (size > 0 && !chunk))
        return false;
    out.assign(chunk, chunk + size);
    return true;
}

constexpr const char* kBankPref = "live preset bank";
constexpr const char* kProgramPref = "live preset program";

// A chain restored whole that a bank holds as it is (a program chosen before the last close and
// not changed since) is that program again: its bank and program become current, and the lists
// show them as they did then. The bank and program current at the close are looked at first, as
// the same chain may stand in several banks; else the engine's bank, then the others in order.
void takeProgramOf(Sn_miscNativeAccess* engine, const std::vector<uint8_t>& chain, int closedBank, int closedProgram)
{
    ovxPresetManager* manager = engine->getPresetManager();
    int bank = -1, program = -1;
    const int firstBank = closedBank >= 0 ? closedBank : engine->getCurrentBankID();
    if (!manager || chain.empty() ||
        !manager->findPresetWithContent(chain.data(), static_cast<int32_t>(chain.size()), firstBank, closedProgram,
                                        bank, program))
        return;
    if (bank != engine->getCurrentBankID() && !engine->selectBank(bank))
        return;
    trace(kSource, __LINE__, OVX_LOG_STATUS, "The snapshot is program %d of bank %d", program, bank);
    engine->loadProgram(program);
}
}  // namespace

bool ovxLiveSnapshot::restore(Sn_miscNativeAccess* engine)
{
    OVX_SCOPE("MyApp::restoreSnapshot");
    m_bRestoreFailed = false;
    m_chainAfterFailure.clear();
    if (!engine || m_strPath.empty() || !wxFileExists(m_strPath))
        return false;
    ovxFile file(m_strPath, OVX_FILE_READ);
    if (!file.IsOpened())
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Could not open %s", (const char*)m_strPath.utf8_str());
        return false;
    }
    int length = 0;
    std::unique_ptr<uint8_t[]> buffer(file.readAll(&length));
    file.Close();
    bool restored = false;
    bool whole = false;
    if (!buffer || length <= 0)
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Snapshot %s could not be read whole; not restored",
              (const char*)m_strPath.utf8_str());
    else if (!engine->setPreset(buffer.get(), length, false))
        trace(kSource, __LINE__, OVX_LOG_WARNING, "The engine refused the snapshot %s", (const char*)m_strPath.utf8_str());
    else
        restored = true;
    std::vector<uint8_t> chain;
    const bool haveChain = takeChunk(engine, chain);
    if (restored)
    {
        // The engine took the chain, but perhaps not all of it: a module of a newer version's
        // settings reset to its defaults, one this program does not know dropped. Then the
        // chunk it gives back is not the file's, and the file holds more than the engine.
        whole = haveChain && chain.size() == static_cast<std::size_t>(length) &&
                std::equal(chain.begin(), chain.end(), buffer.get());
        if (!whole)
            trace(kSource, __LINE__, OVX_LOG_WARNING, "The snapshot %s was taken only in part",
                  (const char*)m_strPath.utf8_str());
        else if (m_pPreferences)
            takeProgramOf(engine, chain, m_pPreferences->getInt(kBankPref, -1), m_pPreferences->getInt(kProgramPref, -1));
        else
            takeProgramOf(engine, chain, -1, -1);
    }
    if (!whole)
    {
        m_bRestoreFailed = true;
        m_chainAfterFailure = std::move(chain);
    }
    return restored;
}

bool ovxLiveSnapshot::save(Sn_miscNativeAccess* engine)
{
    OVX_SCOPE("MyApp::saveSnapshot");
    if (!engine || m_strPath.empty())
        return false;
    if (m_pPreferences)
    {
        m_pPreferences->setInt(kBankPref, engine->getCurrentBankID());
        m_pPreferences->setInt(kProgramPref, engine->getCurrentProgramIndex());
    }
    std::vector<uint8_t> chunk;
    if (!takeChunk(engine, chunk))
        return false;
    if (m_bRestoreFailed)
    {
        if (chunk == m_chainAfterFailure)
        {
            trace(kSource, __LINE__, OVX_LOG_WARNING, "Chain unchanged since the snapshot was not taken whole; %s kept",
                  (const char*)m_strPath.utf8_str());
            return false;
        }
        // Through a temporary file: a disk that fills during the copy leaves the earlier copy whole.
        if (wxFileExists(m_strPath) && !ovxCopyFileSafely(m_strPath, m_strPath + ".old"))
            return false;
    }
    if (!ovxWriteFileSafely(m_strPath, chunk.data(), chunk.size()))
    {
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Could not write %s", (const char*)m_strPath.utf8_str());
        return false;
    }
    m_bRestoreFailed = false;
    return true;
}
