// What the program operations tell the trace and the editor: the load estimate, the bank that
// does not exist, and the rebuild posted after a chunk read.
#include "ovxPresetTestSupport.h"
#include "ovxPresetTestEngine.h"

#include "../chain/ovxChainTestSupport.h"

namespace
{
class NoticeEngine : public PresetTestEngine<float, 0>
{
public:
    void attachEditor(ovxEditorAccess* editor) { this->m_pGUI = editor; }
};

Bytes programWithGainAndMono()
{
    NoticeEngine engine;
    engine.postCtor(-1, -1);
    engine.insertModuleLast(engine.stockIndex("test_mono"));
    engine.insertModuleLast(engine.stockIndex("test_gain"));
    unsigned char* chunk = nullptr;
    int size = 0;
    engine.getPreset(&chunk, &size);
    Bytes b(chunk, chunk + size);
    delete[] chunk;
    return b;
}
}  // namespace

TEST(EngineProgramNotices, LoadEstimateOfTheWorkedExample)
{
    ScratchInstallation install;
    ovxRecordingResponder boxes;
    // A mono module of 0.5 us per sample and a stereo one of 1.2 us, at 44100 Hz: 7.50 %.
    install.write("performance.ini", "test_mono mono=0.5\ntest_gain stereo=1.2\n");
    const Bytes program = programWithGainAndMono();
    install.putBank(64, bankImage("Mine", {{0, "Both", program}}));

    NoticeEngine engine;
    ovxTraceCapture traces;  // after construction, which settles the process's logging
    engine.setExternalSampleRate(44100.0f);
    engine.postCtor(-1, -1);
    ASSERT_EQ(engine.chain().size(), 2u);
    EXPECT_EQ(traces.count("Estimated CPU load for this preset is 7.50 %"), 1);
    EXPECT_EQ(traces.count("Setting program through id = 0"), 1);

    EXPECT_FALSE(engine.selectBank(300));
    EXPECT_EQ(traces.count("Bank 300 does not exist"), 1);
    EXPECT_TRUE(engine.loadProgram(-1));
    EXPECT_EQ(traces.count("loadProgram canceled; iPresetID == -1"), 1);

    // An empty slot gives the empty chain, whose estimate is 0.00.
    EXPECT_TRUE(engine.loadProgram(9));
    EXPECT_EQ(traces.count("Estimated CPU load for this preset is 0.00 %"), 1);

    // A module without a performance entry leaves the estimate out.
    engine.insertModuleLast(engine.stockIndex("test_gain"));
    engine.insertModuleLast(engine.stockIndex("utl_splitter_merge"));
    ASSERT_EQ(engine.saveProgramToBank("", 64, "Split", 1), 1);
    traces.clear();
    EXPECT_TRUE(engine.loadProgram(1));
    EXPECT_EQ(engine.chain().size(), 4u);
    EXPECT_EQ(traces.count("Estimated CPU load"), 0);
}

TEST(EngineProgramNotices, ChunkReadsAskTheEditorToRebuild)
{
    ScratchInstallation install;
    ovxRecordingResponder boxes;
    const Bytes program = programWithGainAndMono();
    NoticeEngine engine;
    engine.postCtor(-1, -1);
    RecordingEditor editor;
    engine.attachEditor(&editor);

    ASSERT_TRUE(engine.setPreset(program.data(), static_cast<int>(program.size()), false));
    EXPECT_GE(editor.rebuildsPosted, 1);
    EXPECT_EQ(editor.rebuildsNow, 0);
    EXPECT_GE(editor.header.reflectsPosted, 2);  // both levels

    const int before = editor.rebuildsPosted;
    Bytes foreign = program;
    foreign[0] = 'Z';
    EXPECT_FALSE(engine.setPreset(foreign.data(), static_cast<int>(foreign.size()), false));
    EXPECT_EQ(editor.rebuildsPosted, before);  // nothing changed, nothing to rebuild
    engine.attachEditor(nullptr);
}
