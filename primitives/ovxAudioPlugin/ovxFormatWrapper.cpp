/*
 * Passes interface calls on to the engines held in the wrapper's two tables. selectEngine copies
 * one table entry into m_pCurrentEngine, and the queries, chain edits, editor calls and audio
 * blocks go through that pointer. Preparation, stream settings and the skip calls go through
 * forEachEngine instead, which walks both tables and does not look at the current pointer. An
 * engine must be current before a forwarder to it is called; the two audio block operations are
 * the exception, as they test the pointer and return. Results come back as the engine gave them.
 */
#include "ovxFormatWrapper.h"

#include "ovxTrace.h"

// Copies the pointer and does not remember the index, so a later change to the table entry leaves
// the current engine as it was until the next call. The outcome can be null: an index outside 0 to
// 127, a kind other than 0 or 1 and an empty slot each leave no engine current. selectEngine(2, 1)
// takes m_mixdownEngines[2]; selectEngine(128, 0) gives null.
void ovxFormatWrapper::selectEngine(int index, int kind)
{
    ovxScopeTrace scope("primitives/ovxAudioPlugin/ovxFormatWrapper", __LINE__, "ovxFormatWrapper::selectEngine");
    // Tested before the kind so that neither table is read beyond its ends; 127 is the last index
    // accepted.
    if (index < 0 || index >= OVX_WRAPPER_ENGINE_SLOTS)
        m_pCurrentEngine = nullptr;
    else if (kind == 0)
        m_pCurrentEngine = m_realtimeEngines[index];
    else if (kind == 1)
        m_pCurrentEngine = m_mixdownEngines[index];
    else
        m_pCurrentEngine = nullptr;
}

// Runs visit on the calling thread, one engine after the other. It returns nothing, so callers
// that need a result collect it in a captured variable. Gaps are allowed: the loop covers all 128
// slots and does not stop at an empty one. An engine entered in two slots is visited twice.
void ovxFormatWrapper::forEachEngine(const std::function<void(Sn_miscNativeAccess*)>& visit)
{
    for (int i = 0; i < OVX_WRAPPER_ENGINE_SLOTS; ++i)
    {
        // The two tables are tested separately, so an index may hold a mix-down engine without a
        // real-time one, or the reverse.
        if (m_realtimeEngines[i])
            visit(m_realtimeEngines[i]);
        if (m_mixdownEngines[i])
            visit(m_mixdownEngines[i]);
    }
}

// The interface operations the wrapper passes on, in interface order: to the current engine, to every
// engine (preparation and stream settings), or to the first engine of each table.

ovxEditorSize ovxFormatWrapper::getEditorSize()
{
    return m_pCurrentEngine->getEditorSize();
}

ovxEditorAccess* ovxFormatWrapper::getEditor()
{
    return m_pCurrentEngine->getEditor();
}

void ovxFormatWrapper::clearEditor()
{
    m_pCurrentEngine->clearEditor();
}

bool ovxFormatWrapper::setBool(int id, bool value)
{
    return m_pCurrentEngine->setBool(id, value);
}

bool ovxFormatWrapper::setInt(int id, int value)
{
    return m_pCurrentEngine->setInt(id, value);
}

bool ovxFormatWrapper::setFloat(int id, float value)
{
    return m_pCurrentEngine->setFloat(id, value);
}

// The wrapper hands the pointer on and writes no value itself; the returned bool is the engine's
// own answer.
bool ovxFormatWrapper::getBool(int id, bool* value)
{
    return m_pCurrentEngine->getBool(id, value);
}

bool ovxFormatWrapper::getInt(int id, int* value)
{
    return m_pCurrentEngine->getInt(id, value);
}

bool ovxFormatWrapper::getFloat(int id, float* value)
{
    return m_pCurrentEngine->getFloat(id, value);
}

ovxModulePanelAccess* ovxFormatWrapper::getChainHeader()
{
    return m_pCurrentEngine->getChainHeader();
}

bool ovxFormatWrapper::loadEmptyPreset()
{
    return m_pCurrentEngine->loadEmptyPreset();
}

bool ovxFormatWrapper::supportsModuleTweak()
{
    return m_pCurrentEngine->supportsModuleTweak();
}

bool ovxFormatWrapper::openModuleTweak(ovxModulePanelAccess* panel)
{
    return m_pCurrentEngine->openModuleTweak(panel);
}

int ovxFormatWrapper::getModuleIndex(Sn_miscCoreAccess* module)
{
    return m_pCurrentEngine->getModuleIndex(module);
}

// Like the insert, delete and replace operations below, this reaches the current engine alone. The
// wrapper does not repeat a chain edit on the other engines in its tables, so a caller that wants
// it there has to select each of them in turn.
int ovxFormatWrapper::moveModule(int from, int to)
{
    return m_pCurrentEngine->moveModule(from, to);
}

void ovxFormatWrapper::insertModuleLast(int catalogueIndex)
{
    m_pCurrentEngine->insertModuleLast(catalogueIndex);
}

void ovxFormatWrapper::deleteModule(Sn_miscCoreAccess* module)
{
    m_pCurrentEngine->deleteModule(module);
}

void ovxFormatWrapper::replaceModule(Sn_miscCoreAccess* module, int catalogueIndex)
{
    m_pCurrentEngine->replaceModule(module, catalogueIndex);
}

void ovxFormatWrapper::insertModuleAfter(Sn_miscCoreAccess* module, int catalogueIndex)
{
    m_pCurrentEngine->insertModuleAfter(module, catalogueIndex);
}

void ovxFormatWrapper::insertModuleBefore(Sn_miscCoreAccess* module, int catalogueIndex)
{
    m_pCurrentEngine->insertModuleBefore(module, catalogueIndex);
}

int ovxFormatWrapper::getModuleCount()
{
    return m_pCurrentEngine->getModuleCount();
}

// Returns true only when every engine visited reports success, and also when both tables are
// empty. If real-time 0 succeeds and mix-down 0 fails, real-time 1 is not asked and the answer is
// false; real-time 0 is not unprepared here, so that is left to the caller.
bool ovxFormatWrapper::prepareProcessing()
{
    bool result = true;
    forEachEngine([&](Sn_miscNativeAccess* engine) {
        // forEachEngine cannot be stopped early, so after a failure the remaining visits go on but
        // do nothing; this also keeps a later success from overwriting the false.
        if (result)
            result = engine->prepareProcessing();
    });
    return result;
}

// Combines the results in the same way as prepareProcessing; with no engine held it returns true.
bool ovxFormatWrapper::unprepareProcessing()
{
    bool result = true;
    forEachEngine([&](Sn_miscNativeAccess* engine) {
        if (result)
            result = engine->unprepareProcessing();
    });
    return result;
}

void ovxFormatWrapper::reserveHostFrames(int frames)
{
    forEachEngine([&](Sn_miscNativeAccess* engine) {
        // The reservation interface stands beside the engine interface, not in it, so the cast
        // goes across to a sibling base at run time. It yields null for an engine that does not
        // offer the reservation, and that engine is passed over.
        if (auto* reservation = dynamic_cast<ovxHostFramesReservation*>(engine))
            reservation->reserveHostFrames(frames);
    });
}

void ovxFormatWrapper::setOutputLimiter(bool on)
{
    forEachEngine([&](Sn_miscNativeAccess* engine) { engine->setOutputLimiter(on); });
}

void ovxFormatWrapper::setMidiLearnEnabled(bool on)
{
    forEachEngine([&](Sn_miscNativeAccess* engine) { engine->setMidiLearnEnabled(on); });
}

// Reads the current engine only, while setMidiLearnEnabled writes to every engine held.
bool ovxFormatWrapper::getMidiLearnEnabled()
{
    return m_pCurrentEngine->getMidiLearnEnabled();
}

void ovxFormatWrapper::measureModulePerformance()
{
    m_pCurrentEngine->measureModulePerformance();
}

wxString ovxFormatWrapper::getLibraryCredits()
{
    return m_pCurrentEngine->getLibraryCredits();
}

wxString ovxFormatWrapper::getContributorCredits()
{
    return m_pCurrentEngine->getContributorCredits();
}

// Goes to every engine held, current or not, as does dontSkipProcessing, so a change of the
// current engine between the two calls leaves no engine without its second call.
void ovxFormatWrapper::doSkipProcessing(bool quickFadeIn, bool fadeInFromZero)
{
    forEachEngine([&](Sn_miscNativeAccess* engine) { engine->doSkipProcessing(quickFadeIn, fadeInFromZero); });
}

void ovxFormatWrapper::dontSkipProcessing()
{
    forEachEngine([&](Sn_miscNativeAccess* engine) { engine->dontSkipProcessing(); });
}

ovxModuleCoreList* ovxFormatWrapper::getModuleCoreList()
{
    return m_pCurrentEngine->getModuleCoreList();
}

ovxModuleCategoryList* ovxFormatWrapper::getModuleCategories()
{
    return m_pCurrentEngine->getModuleCategories();
}

int ovxFormatWrapper::getModuleRoutingKind(int index)
{
    return m_pCurrentEngine->getModuleRoutingKind(index);
}

int ovxFormatWrapper::getStockModuleCategory(const wxString& moduleName)
{
    return m_pCurrentEngine->getStockModuleCategory(moduleName);
}

// The lock is that of the engine current at this call. Ask again after selectEngine instead of
// keeping the pointer, or the lock held may be that of the engine used before.
ovxCriticalSection* ovxFormatWrapper::getEngineLock()
{
    return m_pCurrentEngine->getEngineLock();
}

unsigned ovxFormatWrapper::getChainTakeOuts()
{
    return m_pCurrentEngine->getChainTakeOuts();
}

void ovxFormatWrapper::setParamMapEntry(int moduleIndex, int parameterId, int statusType, int data1)
{
    m_pCurrentEngine->setParamMapEntry(moduleIndex, parameterId, statusType, data1);
}

bool ovxFormatWrapper::openMidiMapDialog(wxWindow* parent, int modulePosition, int parameterId)
{
    return m_pCurrentEngine->openMidiMapDialog(parent, modulePosition, parameterId);
}

wxString ovxFormatWrapper::getWindowTitle()
{
    return m_pCurrentEngine->getWindowTitle();
}

float ovxFormatWrapper::getInputLevel()
{
    return m_pCurrentEngine->getInputLevel();
}

float ovxFormatWrapper::getInputGainLevel()
{
    return m_pCurrentEngine->getInputGainLevel();
}

float ovxFormatWrapper::getOutputLevel()
{
    return m_pCurrentEngine->getOutputLevel();
}

float ovxFormatWrapper::getLimiterActivity()
{
    return m_pCurrentEngine->getLimiterActivity();
}

wxString ovxFormatWrapper::getUserGuideFileName()
{
    return m_pCurrentEngine->getUserGuideFileName();
}

void ovxFormatWrapper::OnOpenAbout(wxWindow* parent)
{
    m_pCurrentEngine->OnOpenAbout(parent);
}

bool ovxFormatWrapper::selectBank(int bankId)
{
    return m_pCurrentEngine->selectBank(bankId);
}

bool ovxFormatWrapper::loadProgram(int programIndex)
{
    return m_pCurrentEngine->loadProgram(programIndex);
}

char* ovxFormatWrapper::getProgramName(char* buffer)
{
    return m_pCurrentEngine->getProgramName(buffer);
}

wxString ovxFormatWrapper::getProgramNameString()
{
    return m_pCurrentEngine->getProgramNameString();
}

void ovxFormatWrapper::setProgramName(const char* name)
{
    m_pCurrentEngine->setProgramName(name);
}

void ovxFormatWrapper::setProgramNameString(const wxString& name)
{
    m_pCurrentEngine->setProgramNameString(name);
}

// The request goes to the engine current now, while getEditor and clearEditor go to the one
// current at their own call. Keep the same engine selected for as long as its editor is open.
ovxEditorAccess* ovxFormatWrapper::createGUI(wxWindow* parent)
{
    return m_pCurrentEngine->createGUI(parent);
}

ovxModulePanelAccess* ovxFormatWrapper::getGUI(int index, wxWindow* parent)
{
    return m_pCurrentEngine->getGUI(index, parent);
}

int ovxFormatWrapper::getModuleHeightUnits()
{
    return m_pCurrentEngine->getModuleHeightUnits();
}

// With no engine current the buffer is left as it came in; it is not cleared.
void ovxFormatWrapper::processInterleaved(float* buffer, int frames, int channels)
{
    // A late audio callback after the engine was given back finds nothing to run.
    if (m_pCurrentEngine)
        m_pCurrentEngine->processInterleaved(buffer, frames, channels);
}

// With no engine current nothing is copied from inputs and outputs keeps what it held before.
void ovxFormatWrapper::processReplacing(float** inputs, float** outputs, int frames)
{
    // A late audio callback after the engine was given back finds nothing to run.
    if (m_pCurrentEngine)
        m_pCurrentEngine->processReplacing(inputs, outputs, frames);
}

int ovxFormatWrapper::getNumChannels()
{
    return m_pCurrentEngine->getNumChannels();
}

// The wrapper makes no copy of the text, so the returned pointer is the engine's own.
const char* ovxFormatWrapper::getVendorName()
{
    return m_pCurrentEngine->getVendorName();
}

const char* ovxFormatWrapper::getProductName()
{
    return m_pCurrentEngine->getProductName();
}

int ovxFormatWrapper::getAutomatableParameterCount()
{
    return m_pCurrentEngine->getAutomatableParameterCount();
}

float ovxFormatWrapper::getExternalSampleRate()
{
    return m_pCurrentEngine->getExternalSampleRate();
}

float ovxFormatWrapper::getSampleRate()
{
    return m_pCurrentEngine->getSampleRate();
}

// Setting every engine lets a later selectEngine switch to one that has already been given the
// rate. The wrapper stores no copy, so an engine entered in a table after this call has to be
// given the rate separately. getExternalSampleRate reads it back from the current engine alone.
void ovxFormatWrapper::setExternalSampleRate(float rate)
{
    forEachEngine([&](Sn_miscNativeAccess* engine) { engine->setExternalSampleRate(rate); });
}

// As with the sample rate, only engines in the tables at this moment receive the channel count.
void ovxFormatWrapper::setChannels(int channels)
{
    forEachEngine([&](Sn_miscNativeAccess* engine) { engine->setChannels(channels); });
}

int ovxFormatWrapper::getNumPrograms()
{
    return m_pCurrentEngine->getNumPrograms();
}

const char* ovxFormatWrapper::getProgramNameIndexed(int index)
{
    return m_pCurrentEngine->getProgramNameIndexed(index);
}

int ovxFormatWrapper::getCurrentProgram()
{
    return m_pCurrentEngine->getCurrentProgram();
}

bool ovxFormatWrapper::processMidiMessage(int status, int data1, int data2)
{
    return m_pCurrentEngine->processMidiMessage(status, data1, data2);
}

// Asks slot 0 of each table and no other slot, so it needs no current engine, and an empty slot 0
// is skipped. Engines at index 1 and above are not called.
void ovxFormatWrapper::removeModuleFromStock(const char* moduleName)
{
    if (m_realtimeEngines[0])
        m_realtimeEngines[0]->removeModuleFromStock(moduleName);
    if (m_mixdownEngines[0])
        m_mixdownEngines[0]->removeModuleFromStock(moduleName);
}
