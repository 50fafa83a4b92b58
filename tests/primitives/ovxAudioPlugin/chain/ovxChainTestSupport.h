// Test support for the chain, the parameter map, MIDI and automation: the shared test engine over a
// catalogue of recording test modules (plus the three routing modules), a recording host, editor
// and panels, and a trace capture. The installation folder comes from ovxTestInstallation.
#pragma once

#include "../engine/ovxTestModules.h"
#include "ovxFormatWrapper.h"
#include "ovxSplitter.h"
#include "ovxTrace.h"
#include "ovxcGenericNative.h"

#include "ovxPaths.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

// ---- trace capture --------------------------------------------------------------------------------

using TraceCapture = ovxTraceCapture;

// ---- recording collaborators -------------------------------------------------------------------------

// Everything the engine tells its host.
struct HostCall
{
    std::string what; // "begin", "end", "float", "int", "bool"
    int index;
    // A "bool" call fills value alone and "begin"/"end" fill none of the three, so a test's
    // expected entry can leave the rest at 0. The defaulted comparison is exact: a recorded 0.1f
    // is widened to double and does not equal the literal 0.1.
    double value = 0, min = 0, max = 0;
    bool operator==(const HostCall&) const = default;
};

// Appends the calls of every kind to one list, so a test can check that a value arrived between
// its "begin" and its "end".
class RecordingHost : public ovxFormatWrapperLive
{
public:
    void setParameterAutomated(int i, bool v) override { calls.push_back({"bool", i, v ? 1.0 : 0.0}); }
    void setParameterAutomated(int i, int v, int lo, int hi) override
    {
        // The casts are required: turning a non-constant int into a double inside braces is a
        // narrowing conversion and would not compile. The float overload needs none, since float
        // to double loses nothing.
        calls.push_back({"int", i, double(v), double(lo), double(hi)});
    }
    void setParameterAutomated(int i, float v, float lo, float hi) override
    {
        calls.push_back({"float", i, v, lo, hi});
    }
    void beginParameterEdit(int i) override { calls.push_back({"begin", i}); }
    void endParameterEdit(int i) override { calls.push_back({"end", i}); }
    std::vector<HostCall> calls;
};

// Counts requests and does nothing else. destroyPanel() frees nothing, so a panel can be a plain
// member or local variable and its counters stay readable afterwards.
class RecordingPanel : public ovxModulePanelAccess
{
public:
    void reflectGUI(bool immediately) override { immediately ? ++reflectsNow : ++reflectsPosted; }
    wxWindow* getWindow() override { return nullptr; }
    void destroyPanel() override { ++destroyed; }
    void doEnableDisableAllControls(bool) override { ++enableDisable; }
    void forgetModule() override { ++forgotten; }
    int reflectsNow = 0, reflectsPosted = 0, destroyed = 0, enableDisable = 0, forgotten = 0;
};

class RecordingEditor : public ovxEditorAccess
{
public:
    wxWindow* getWindow() override { return nullptr; }
    // The header is a member, so the pointer handed out is valid only as long as this editor.
    ovxModulePanelAccess* getChainHeader() override { return &header; }
    void OnRefreshGUI() override {}
    void refreshModuleConfiguration(bool synchronous) override { synchronous ? ++rebuildsNow : ++rebuildsPosted; }
    void queueLoadDefaultCabinet(Sn_miscCoreAccess* module, const wxString& file) override
    {
        cabinetRequests.push_back({module, file.utf8_string()});
    }
    void postRefreshDropDowns() override {}
    void generateDocumentation(ovxModulePanelAccess*, int) override {}
    void showModuleTweak(ovxModulePanelAccess*, const wxString&) override {}
    void showAbout(wxWindow*, const wxString&, const std::vector<wxString>&) override {}
    void destroyEditor() override {}

    RecordingPanel header;
    int rebuildsNow = 0, rebuildsPosted = 0;
    // The module pointer is stored as given, without ownership; compare it, but dereference it
    // only while the module still exists.
    std::vector<std::pair<Sn_miscCoreAccess*, std::string>> cabinetRequests;
};

// ---- test modules -----------------------------------------------------------------------------------

// What the modules of every engine did, in order ("prepare plain", "midi plain 144 60 0", ...).
inline std::vector<std::string>& moduleLog()
{
    // One log for the whole process, shared by all engines and carried over from test to test, so
    // clear it before comparing its full contents.
    static std::vector<std::string> log;
    return log;
}

// While set, the modules log nothing (logging allocates, which allocation checks must not see).
inline bool& moduleLogMuted()
{
    static bool muted = false;
    return muted;
}

enum TestModuleKind
{
    kPlain, // "plain": float 0, 24, 202-free; bool 4; int 14
    kAmp,   // "amp": like plain, names a default cabinet
    kMono,  // "mono": one channel only
    kGain,  // "gain": multiplies its block by parameter 0 (default 1)
};

// The keys seeded in the constructor decide which parameters exist. An id found in none of the
// three maps, such as 202, is refused with false by both setParameter and getParameter.
template <typename tFLOAT, int tQUALITYMODE, int tKIND>
class TestModule : public ovxcModuleCore<tFLOAT, tQUALITYMODE>
{
public:
    using Buffer = typename ovxcModuleCore<tFLOAT, tQUALITYMODE>::Buffer;
    explicit TestModule(Sn_miscNativeAccess* engine) : ovxcModuleCore<tFLOAT, tQUALITYMODE>(engine)
    {
        floats[0] = tKIND == kGain ? 1.0f : 0.0f;
        floats[24] = 0.0f;
        bools[4] = false;
        ints[14] = 0;
    }
    static ovxcModuleCore<tFLOAT, tQUALITYMODE>* create(ovxcGenericNative<tFLOAT, tQUALITYMODE>* engine)
    {
        return new TestModule(engine);
    }
    // Static because testRecord() needs the name for the catalogue before any module has been
    // created.
    static const char* name()
    {
        switch (tKIND)
        {
        case kAmp: return "amp";
        case kMono: return "mono";
        case kGain: return "gain";
        default: return "plain";
        }
    }
    const char* moduleName() override { return name(); }
    int moduleCategory() override { return 1; }
    int maxChannels() override { return tKIND == kMono ? 1 : 2; }
    wxString getDefaultCabinetFile() override { return tKIND == kAmp ? "Default 4x12.ewav" : ""; }
    void OnPrepare() override { moduleLog().push_back(std::string("prepare ") + name()); }
    void OnUnprepare() override { moduleLog().push_back(std::string("unprepare ") + name()); }
    void OnMidiMessage(int s, int a, int b) override
    {
        // Tested before the text is built, because the concatenation allocates as well as the
        // push_back.
        if (!moduleLogMuted())
            moduleLog().push_back(std::string("midi ") + name() + " " + std::to_string(s) + " " + std::to_string(a) +
                                  " " + std::to_string(b));
    }
    bool setPresetBlock(const unsigned char*, int) override { return true; }
    int presetDataSize() override { return 4; }
    // The array length must match presetDataSize(). It is a fresh zeroed array on each call, and
    // the module keeps no pointer to it.
    unsigned char* OnGetPreset() override { return new unsigned char[4]{}; }
    // The id alone picks which argument counts: setParameter(4, 0.7f, 3, true) stores true in
    // bools[4] and ignores 0.7 and 3. The count() checks matter because operator[] on a map would
    // create the missing parameter.
    bool setParameter(int id, float f, int i, bool b) override
    {
        if (floats.count(id))
        {
            floats[id] = f;
            return true;
        }
        if (bools.count(id))
        {
            bools[id] = b;
            return true;
        }
        if (ints.count(id))
        {
            ints[id] = i;
            return true;
        }
        return false;
    }
    // Writes only through the pointer that fits the id's type and leaves the other two untouched.
    // For an unknown id nothing is written, so check the result before using a value.
    bool getParameter(int id, float* f, int* i, bool* b) override
    {
        if (floats.count(id))
        {
            *f = floats[id];
            return true;
        }
        if (bools.count(id))
        {
            *b = bools[id];
            return true;
        }
        if (ints.count(id))
        {
            *i = ints[id];
            return true;
        }
        return false;
    }
    // Works in place: with parameter 0 at 0.5, a sample of 0.25 becomes 0.125. The other kinds
    // leave the block as it came. Key 0 exists from construction, so the map lookup in the loop
    // never inserts or allocates.
    void processBlock(Buffer* buffers, int frames, int channels) override
    {
        if (tKIND != kGain)
            return;
        for (int c = 0; c < channels; ++c)
            for (int n = 0; n < frames; ++n)
                buffers[c][n] *= tFLOAT(floats[0]);
    }

    std::map<int, float> floats;
    std::map<int, bool> bools;
    std::map<int, int> ints;
};

// The catalogue record of a test module kind.
template <int K>
MODULE_CORE_INFO testRecord()
{
    // The two factories fit the float engine with quality mode 0 and the double engine with
    // quality mode 1. A TestEngine of another combination would need its own.
    return MODULE_CORE_INFO(TestModule<float, 0, K>::name(), 1, &TestModule<float, 0, K>::create,
                            &TestModule<double, 1, K>::create, true);
}

// The shared test engine with this folder's catalogue, recording the programs it is asked to load.
template <typename tFLOAT, int tQUALITYMODE>
class TestEngine : public ovxTestEngine<tFLOAT, tQUALITYMODE>
{
public:
    using Base = ovxcGenericNative<tFLOAT, tQUALITYMODE>;
    using Module = typename Base::Module;

    // While the base class is being constructed, virtual calls do not reach this class's override,
    // so the list is loaded again here.
    explicit TestEngine(ovxFormatWrapper* host) : ovxTestEngine<tFLOAT, tQUALITYMODE>(host) { LoadModuleCoreList(); }

    bool loadProgram(int program) override
    {
        loadedPrograms.push_back(program);
        return true;
    }
    void LoadModuleCoreList() override
    {
        auto& list = this->m_moduleCoreList;
        // Drops whatever the list already held, so calling this again does not duplicate records.
        // Order matters from here on: plain, amp, mono and gain take positions 0 to 3.
        list.clear();
        list.push_back(testRecord<kPlain>());
        list.push_back(testRecord<kAmp>());
        list.push_back(testRecord<kMono>());
        list.push_back(testRecord<kGain>());
        utl_splitter_register(list);
        list.push_back(testRecord<kGain>());
        // Only the record is renamed. A module created from it still answers "gain" to
        // moduleName() and still multiplies its block, so tests can tell the two "plain" records
        // apart.
        list.back().name = "plain"; // a second record of that name, made of another class
    }

    void attachEditor(ovxEditorAccess* editor) { this->m_pGUI = editor; }
    void setAutomationEnabled(bool on) { this->m_bAutomationEnabled = on; }
    STOCK_PARAMETER& stock(int id) { return this->m_stockParameters[id]; }
    int stockIndex(const char* name) { return this->getStockIndex(name); }
    // Appends a module of a catalogue entry through the engine's own insertion step.
    Module* append(const char* name)
    {
        // The name must be in the catalogue and the insertion must succeed, because the next line
        // simply returns whatever module is last; on an empty chain back() is undefined.
        this->insertModuleLast(this->getStockIndex(name));
        return this->modules().back();
    }
    std::vector<std::string> names()
    {
        std::vector<std::string> out;
        // Chain order, with the names the modules give themselves rather than those of their
        // catalogue records.
        for (Module* m : this->modules())
            out.push_back(m->moduleName());
        return out;
    }

    std::vector<int> loadedPrograms;
};

// Everything left in a stream.
inline std::string readAll(FILE* stream)
{
    std::string out;
    char buffer[4096];
    size_t n;
    // A null stream gives an empty string. A 10000-byte file arrives as 4096, 4096 and 1808 bytes,
    // then 0 ends the loop; appending by length keeps embedded zero bytes. The stream is left open
    // for the caller.
    while (stream && (n = std::fread(buffer, 1, sizeof buffer, stream)) > 0)
        out.append(buffer, n);
    return out;
}

// Reads a whole file as bytes.
inline std::string fileBytes(const wxString& path)
{
    // Binary mode prevents newline translation. A file that cannot be opened gives the same empty
    // string as an empty file.
    FILE* f = std::fopen(path.utf8_str(), "rb");
    std::string out = readAll(f);
    if (f)
        std::fclose(f);
    return out;
}

// Replaces existing contents. It returns void because ASSERT_TRUE needs that; a failed open marks
// the test failed but leaves only this function, so the caller runs on.
inline void writeFile(const wxString& path, const std::string& bytes)
{
    FILE* f = std::fopen(path.utf8_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}
