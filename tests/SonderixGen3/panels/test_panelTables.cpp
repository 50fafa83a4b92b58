// Each panel against the table of its controls as its design lists them (names, parameter ids, the
// kind of control, whether a change notifies the host), written down here apart from the panels'
// own tables: a control that is missing, added, bound to another parameter, made another kind of
// control or made to notify differently fails here, whatever the panel's code says. The panels
// whose design names its controls' ids are listed; the equaliser and filter panels, whose ids follow
// from their bands, are checked by their own tests.

#include "ovxEditorTestSupport.h"

#include "ovxModuleGui.h"
#include "ovxModulePanelRegistry.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The kind of control as the design names it.
enum Kind
{
    V,   // a value control sending a float
    B,   // an on/off push button
    I,   // an on/off push button writing the negation of its state
    // Accepts two of the panel's kinds, Mode and Choice, so the tables leave open which of them a
    // group uses. Buttons of one group share an id: the vibrato's IDS_TUBE and IDS_DIGITAL are
    // both on 185, while the wah has one group on 185 and another on 14.
    M,   // a push button of a group of modes or choices on one parameter
    S,   // a value control used as a switch
    T,   // a push button that triggers (every press sets the parameter)
    // Rows of this kind are compared by name, id, kind and window only. Whether they tell the host
    // is passed over, because the panel writes the meter itself and no one turns it.
    R,   // a meter the panel writes from its poll
    W,   // a value control holding a whole number
    // One such control can cover the whole choice, as IDS_CHANNEL on 180 does for the KRQ amp, or
    // several can share one id, as IDS_CHANNEL1_SELECT to IDS_CHANNEL3_SELECT do on 274.
    C,   // a value control choosing among the module's selections by its whole position
};
enum Notify
{
    N0,    // the host is not told
    N1,    // the host is told
    // Leaves the flag unchecked: the row passes whether the panel notifies or not. Use it only
    // where either answer is acceptable, since a change in the panel then goes unseen.
    Nx,    // not fixed by the design
};
struct Row
{
    // The key of the comparison. The test finds the panel's row by this text and then asks the
    // panel for the window of the same name, so it has to be unique within one panel.
    const char* xrcName;
    // Not a key, since rows of one panel may share it: the Torrent amp has IDS_LEAD_CHANNEL,
    // IDS_LED_RYTHM and IDS_LED_LEAD all on 180.
    int id;
    Kind kind;
    // Has no default, so the tables spell it out in each row. A row that left it out would still
    // compile and count as N0, the enumerator with the value 0.
    Notify notify;
};
// One module with the full list of its controls. The list must be complete, because a panel
// control without a row here fails the test too.
struct Panel
{
    // Looked up through stockIndex() and used unchanged in the test's name. It must therefore be
    // spelt as the catalogue spells it, occur once in the tables, and hold only letters, digits
    // and underscores, as gtest demands of parameter names.
    const char* module;
    // The order carries no meaning here, as rows are matched by name. The tables of the preamp
    // panels' tests are compared index by index instead.
    std::vector<Row> rows;
};

// Hands out the one set of tables that the test body, the range of parameters and the test names
// all index. An index means the same panel in all three because the list is built once and is
// constant from then on.
const std::vector<Panel>& designTables()
{
    // A function-local static is built on the first call, so the tables are ready whenever gtest
    // asks for their size, whatever the order in which other globals are initialised. As an
    // example of reading a row, {"IDS_GERMANIUM", 60, B, N0} asks for an on/off button on
    // parameter 60 that does not tell the host.
    static const std::vector<Panel> tables = {
        {"ped_dravel",
         {{"IDS_DRIVE", 234, V, N1}, {"IDS_TONE", 240, V, N1}, {"IDS_VOLUME", 236, V, N1}, {"IDS_GERMANIUM", 60, B, N0},
          {"IDS_BASS", 237, V, N1}, {"IDS_MID", 238, V, N1}, {"IDS_MIX", 241, V, N1}}},
        {"ped_tolbek",
         {{"IDS_GAIN", 234, V, N1}, {"IDS_BASS", 237, V, N1}, {"IDS_MID", 238, V, N1}, {"IDS_TREBLE", 239, V, N1},
          {"IDS_MIX", 241, V, N1}, {"IDS_LEVEL", 236, V, N1}}},
        {"treblebooster", {{"IDS_GAIN", 149, V, N1}, {"IDS_COOL1", 154, V, N1}, {"IDS_NOISE_CONTROL", 205, V, N1}}},
        {"ped_qtm01",
         {{"IDS_GAIN", 234, V, N1}, {"IDS_BASS", 237, V, N1}, {"IDS_MID", 238, V, N1}, {"IDS_TREBLE", 239, V, N1},
          {"IDS_LEVEL", 236, V, N1}, {"IDS_MIX", 241, V, N1}, {"IDS_MUFFLER", 153, V, N1}, {"IDS_COOL1", 154, V, N1}}},
        {"ped_qtm04",
         {{"IDS_PRE_GAIN", 234, V, N1}, {"IDS_POST_GAIN", 235, V, N1}, {"IDS_LEVEL", 236, V, N1},
          {"IDS_MIX", 241, V, N1}, {"IDS_FEEDBACK", 233, V, N1}}},
        {"ped_qtm03",
         {{"IDS_GAIN", 234, V, N1}, {"IDS_TURBO", 235, V, N1}, {"IDS_TONE", 240, V, N1}, {"IDS_LEVEL", 236, V, N1},
          {"IDS_SAG", 154, V, N1}, {"IDS_MIX", 241, V, N1}}},
        {"convolver",
         {{"IDS_BASS", 150, V, N1}, {"IDS_TREBLE", 152, V, N1}, {"IDS_BRILLIANCE", 154, V, N1},
          {"IDS_BOTTOM", 155, V, N1}, {"IDS_TYPE_A", 173, V, N1}, {"IDS_TYPE_B", 174, V, N1},
          {"IDS_FORCE_DOWNSAMPLING", 117, S, Nx}, {"IDS_HIRES", 119, S, Nx}}},
        {"reverb_3",
         {{"IDS_WET_MIX", 162, V, N1}, {"IDS_LOW", 12, V, N1}, {"IDS_MID", 16, V, N1}, {"IDS_HIGH", 65, V, N1}}},
        {"speaker_01",
         {{"IDS_BASS", 150, V, N1}, {"IDS_TREBLE", 152, V, N1}, {"IDS_TYPE_A", 173, V, N1}, {"IDS_TYPE_B", 174, V, N1}}},
        {"fx_vcl2",
         {{"IDS_THRESHOLD_1", 276, V, N0}, {"IDS_THRESHOLD_2", 277, V, N0}, {"IDS_GAIN_1", 278, V, N0},
          {"IDS_GAIN_2", 279, V, N0}, {"IDS_VU_SWITCH_1", 253, S, N0}, {"IDS_VU_SWITCH_2", 254, S, N0},
          {"IDS_MODE_1", 255, S, N0}, {"IDS_MODE_2", 256, S, N0}, {"IDS_NEEDLE_1", 251, R, Nx},
          {"IDS_NEEDLE_2", 252, R, Nx}}},
        {"compressor2",
         {{"IDS_COMPRESSION", 110, V, N1}, {"IDS_THRESHOLD", 111, V, N1}, {"IDS_ATTACK", 206, V, N1},
          {"IDS_RELEASE", 207, V, N1}, {"IDS_VOLUME", 113, V, N1}, {"IDS_PROGRESS_COMPRESSION", 120, R, Nx}}},
        // The six controls of the RMS compressor, then its own two.
        {"compressor_tube",
         {{"IDS_COMPRESSION", 110, V, N1}, {"IDS_THRESHOLD", 111, V, N1}, {"IDS_ATTACK", 206, V, N1},
          {"IDS_RELEASE", 207, V, N1}, {"IDS_VOLUME", 113, V, N1}, {"IDS_PROGRESS_COMPRESSION", 120, R, Nx},
          {"IDS_SATURATION", 208, V, N1}, {"IDS_BASSCUT", 19, B, N1}}},
        {"compressor_simple",
         {{"IDS_COMPRESSION", 110, V, N1}, {"IDS_THRESHOLD", 111, V, N1}, {"IDS_ATTACK_MS", 262, V, N1},
          {"IDS_VOLUME", 113, V, N1}, {"IDS_PROGRESS_COMPRESSION", 120, R, Nx}}},
        {"limiter",
         {{"IDS_THRESHOLD", 111, V, N1}, {"IDS_ATTACK_MS", 262, V, N1}, {"IDS_VOLUME", 229, V, N1},
          {"IDS_PROGRESS_COMPRESSION", 120, R, Nx}}},
        {"delay",
         {{"IDS_DELAY", 190, V, N1}, {"IDS_TAP_DIRECT", 191, V, N1}, {"IDS_TAP1", 192, V, N1}, {"IDS_TAP2", 193, V, N1},
          {"IDS_TAP3", 194, V, N1}, {"IDS_FEEDBACK", 142, V, N1}, {"IDS_MIX", 141, V, N1}, {"IDS_DEPTH", 144, V, N1},
          {"IDS_TAP", 197, T, N0}}},
        // The delay's panel on a face of its own, without taps 2 and 3.
        {"delay2",
         {{"IDS_DELAY", 190, V, N1}, {"IDS_TAP_DIRECT", 191, V, N1}, {"IDS_TAP1", 192, V, N1},
          {"IDS_FEEDBACK", 142, V, N1}, {"IDS_MIX", 141, V, N1}, {"IDS_DEPTH", 144, V, N1}, {"IDS_TAP", 197, T, N0}}},
        {"stereo_delay",
         {{"IDS_DELAY_LEFT", 140, V, N1}, {"IDS_DELAY_RIGHT", 232, V, N1}, {"IDS_LEVEL_LEFT", 129, V, N1},
          {"IDS_LEVEL_RIGHT", 130, V, N1}, {"IDS_AMBIANCE", 19, B, N1}}},
        {"fx_02",
         {{"IDS_LENGTH", 24, V, N1}, {"IDS_WET", 162, V, N1}, {"IDS_PREDELAY", 140, V, N1}, {"IDS_ECHO_MS", 70, V, N1},
          {"IDS_ECHO_FEEDBACK", 142, V, N1}, {"IDS_ECHO_AMOUNT", 72, V, N1}}},
        {"reverb_2",
         {{"IDS_LENGTH", 24, V, N1}, {"IDS_WET", 162, V, N1}, {"IDS_PREDELAY", 140, V, N1},
          {"IDS_MODULATION", 144, V, N1}, {"IDS_DAMPING", 168, V, N1}}},
        {"vibrato",
         {{"IDS_SPEED", 143, V, N1}, {"IDS_DEPTH", 144, V, N1}, {"IDS_DELAY", 189, V, N1}, {"IDS_TUBE", 185, M, N0},
          {"IDS_DIGITAL", 185, M, N0}}},
        {"chorus",
         {{"IDS_DELAY", 140, V, N1}, {"IDS_MIX", 141, V, N1}, {"IDS_FEEDBACK", 142, V, N1}, {"IDS_SPEED", 143, V, N1},
          {"IDS_DEPTH", 144, V, N1}, {"IDS_WIDTH", 145, V, N1}, {"IDS_COLORING", 146, V, N1}}},
        {"flanger",
         {{"IDS_DELAY", 140, V, N1}, {"IDS_FEEDBACK", 142, V, N1}, {"IDS_SPEED", 143, V, N1}, {"IDS_DEPTH", 144, V, N1},
          {"IDS_MIX", 141, V, N1}, {"IDS_MIX2", 203, V, N1}, {"IDS_OUTPUT", 113, V, N1}}},
        {"fx_tremolo",
         {{"IDS_SPEED", 167, V, N1}, {"IDS_DEPTH", 166, V, N1}, {"IDS_UP", 187, V, N0}, {"IDS_DOWN", 188, V, N0},
          {"IDS_TUBE", 185, M, N0}, {"IDS_DIGITAL", 185, M, N0}}},
        {"fx_03",
         {{"IDS_FROM_FREQ", 29, V, N1}, {"IDS_TO_FREQ", 30, V, N1}, {"IDS_RATE", 31, V, N1},
          {"IDS_FEEDBACK", 142, V, N1}, {"IDS_DEPTH", 144, V, N1}, {"IDS_COLORING_AMOUNT", 163, V, N1},
          {"IDS_STEREO", 145, V, N1}, {"IDS_SINE", 185, M, N1}, {"IDS_RAMP", 185, M, N1}}},
        {"wah",
         {{"IDS_MIN_FREQ", 11, V, N1}, {"IDS_MIN_Q", 13, V, N1}, {"IDS_MAX_FREQ", 15, V, N1}, {"IDS_MAX_Q", 17, V, N1},
          {"IDS_AMOUNT", 242, V, N1}, {"IDS_MIX", 243, V, N1}, {"IDS_OVERTONES", 178, V, N1},
          {"IDS_TYPE_BPM", 185, M, N0}, {"IDS_TYPE_MIDI", 185, M, N0}, {"IDS_TYPE_SMART", 185, M, N0},
          {"IDS_TYPE_AUTO", 185, M, N0}, {"IDS_LP", 14, M, N1}, {"IDS_BP", 14, M, N1}, {"IDS_HP", 14, M, N1}}},
        {"ped_kelwah", {{"IDS_POT_POSITION", 242, V, N1}, {"IDS_CURVE", 179, V, N1}, {"IDS_SATURATION", 208, V, N1}}},
        {"noisegate2",
         {{"IDS_LEARN", 48, B, Nx}, {"IDS_LEARN2", 132, B, Nx}, {"IDS_THRESHOLD", 168, V, N1}, {"IDS_SPEED", 143, V, N1},
          {"IDS_ATTENUATION", 186, V, N1}, {"IDS_BRILLIANCE", 58, V, N1}, {"IDS_DENOISE", 205, V, N1}}},
        {"fx_noisegate",
         {{"IDS_RANGE", 45, V, N1}, {"IDS_LEARN", 48, B, N0}, {"IDS_THRESHOLD1", 168, V, N1},
          {"IDS_THRESHOLD2", 169, V, N1}, {"IDS_THRESHOLD3", 170, V, N1}, {"IDS_THRESHOLD4", 171, V, N1},
          {"IDS_FREQ", 172, V, N0}, {"IDS_DB2", 16, V, N1}, {"IDS_DB3", 65, V, N1}, {"IDS_DB4", 78, V, N1},
          {"IDS_LEVEL1", 251, R, Nx}, {"IDS_LEVEL2", 252, R, Nx}, {"IDS_LEVEL3", 253, R, Nx},
          {"IDS_LEVEL4", 254, R, Nx}}},
        {"fx_volume",
         {{"IDS_DEPTH1", 144, V, N1}, {"IDS_COLORING_AMOUNT1", 163, V, N1}, {"IDS_DEPTH2", 165, V, N1},
          {"IDS_COLORING_AMOUNT2", 164, V, N1}, {"IDS_ENHANCER_FREQ", 127, V, N1}, {"IDS_ENHANCER_DELAY", 128, V, N1},
          {"IDS_MIX", 141, V, N1}, {"IDS_REVERB_LENGTH", 24, V, N1}, {"IDS_REVERB_AMOUNT", 162, V, N1}}},
        {"fx_auto_swell",
         {{"IDS_SENS", 160, V, N1}, {"IDS_ATTACK", 112, V, N1}, {"IDS_DELAY", 159, V, N1},
          {"IDS_MODULATION", 161, V, N1}}},
        {"fx_octapus",
         {{"IDS_DB1", 38, V, N1}, {"IDS_DB_ORIGINAL", 40, V, N1}, {"IDS_FREQ", 11, V, N1}, {"IDS_Q", 13, V, N1}}},
        // The named amps.
        {"amp_velkorOpaline40",
         {{"IDS_VOLUME", 0, V, N1}, {"IDS_GAIN", 107, V, N1}, {"IDS_GAINTRIM", 106, V, N1},
          {"IDS_GAINLEVEL", 108, V, N1}, {"IDS_BASS", 244, V, N1}, {"IDS_MID", 245, V, N1},
          {"IDS_TREBLE", 246, V, N1}, {"IDS_PRESENCE", 247, V, N1}, {"IDS_LEADPRESENCE", 266, V, N1},
          {"IDS_MASTERVOLUME", 23, V, N1}, {"IDS_REVERB", 162, V, N1}, {"IDS_CLEANCHANNEL", 4, S, N1},
          {"IDS_BRIGHT", 20, S, N1}, {"IDS_BOOST", 19, S, N1}}},
        {"amp_cobaltQR25",
         {{"IDS_GAIN1", 106, V, N1}, {"IDS_BASS1", 244, V, N1}, {"IDS_MID1", 245, V, N1}, {"IDS_TREBLE1", 246, V, N1},
          {"IDS_MASTER1", 23, V, N1}, {"IDS_GAIN2", 107, V, N1}, {"IDS_BASS2", 263, V, N1}, {"IDS_MID2", 264, V, N1},
          {"IDS_TREBLE2", 265, V, N1}, {"IDS_MASTER2", 250, V, N1}, {"IDS_CHANNEL", 4, S, N1}}},
        {"amp_velkorLumen15",
         {{"IDS_GAIN", 0, V, N1}, {"IDS_BASS", 244, V, N1}, {"IDS_MID", 245, V, N1}, {"IDS_TREBLE", 246, V, N1},
          {"IDS_VOLUME", 23, V, N1}, {"IDS_REVERB", 162, V, N1}}},
        {"amp_velkorHeron25",
         {{"IDS_NORMAL", 106, V, N1}, {"IDS_GAIN_CHANNEL", 4, I, N1}, {"IDS_BOOST", 180, B, N1}, {"IDS_PRE", 107, V, N1},
          {"IDS_POST", 250, V, N1}, {"IDS_REVERB", 162, V, N1}, {"IDS_BASS", 244, V, N1}, {"IDS_MID", 245, V, N1},
          {"IDS_TREBLE", 246, V, N1}, {"IDS_OUTPUT_ADJUST", 248, V, N1}}},
        {"amp_velkorGlowcrest",
         {{"IDS_OUTPUT_ADJUST", 248, V, N1}, {"IDS_FIRST_GAIN", 106, V, N1}, {"IDS_SECOND_GAIN", 107, V, N1},
          {"IDS_RESONANCE", 261, V, N1}, {"IDS_PRESENCE", 247, V, N1}, {"IDS_REVERB", 162, V, N1},
          {"IDS_BASS", 244, V, N1}, {"IDS_MID", 245, V, N1}, {"IDS_TREBLE", 246, V, N1}, {"IDS_CHANNEL", 4, I, N0},
          {"IDS_BRIGHT", 19, B, N0}, {"IDS_VOLUME_BOOST", 20, B, N0}, {"IDS_GAIN_BOOST", 21, B, N0}}},
        {"amp_velkorKRQ",
         {{"IDS_FAT_SWITCH", 183, S, N0}, {"IDS_OUTPUT_ADJUST", 248, V, N1}, {"IDS_FIRST_GAIN", 106, V, N1},
          {"IDS_SECOND_GAIN", 107, V, N1}, {"IDS_MASTER", 23, V, N1}, {"IDS_NOISE_GATE", 205, V, N1},
          {"IDS_RESONANCE", 261, V, N1}, {"IDS_PRESENCE", 247, V, N1}, {"IDS_BASS", 244, V, N1},
          {"IDS_MID", 245, V, N1}, {"IDS_TREBLE", 246, V, N1}, {"IDS_CHANNEL", 180, C, N1}}},
        {"amp_ostrelPK12",
         {{"IDS_BASS", 1, V, N1}, {"IDS_MID", 2, V, N1}, {"IDS_TREBLE", 3, V, N1}, {"IDS_DRIVE", 106, V, N1},
          {"IDS_RYTHM", 107, V, N1}, {"IDS_MASTER", 23, V, N1}, {"IDS_OUTPUT_ADJUST", 248, V, N1},
          {"IDS_MIDPULLTHICK", 19, S, N1}, {"IDS_CHANNEL", 21, S, N1}, {"IDS_BRITE", 20, S, N1}}},
        {"amp_ostrelW15",
         {{"IDS_BASS", 1, V, N1}, {"IDS_MID", 2, V, N1}, {"IDS_TREBLE", 3, V, N1}, {"IDS_DRIVE", 106, V, N1},
          {"IDS_RYTHM", 107, V, N1}, {"IDS_MASTER", 23, V, N1}, {"IDS_OUTPUT_ADJUST", 248, V, N1},
          {"IDS_MIDPULLTHICK", 19, S, N1}, {"IDS_CHANNEL", 21, S, N1}, {"IDS_BRITE", 20, S, N1}}},
        {"amp_velkorTorrent",
         {{"IDS_HIGH_INPUT", 4, I, N1}, {"IDS_LEAD_CHANNEL", 180, I, N1}, {"IDS_BRIGHT", 181, B, N0},
          {"IDS_CRUNCH", 182, B, N0}, {"IDS_OUTPUT_ADJUST", 248, V, N1}, {"IDS_LEAD_GAIN", 106, V, N1},
          {"IDS_LEAD_POST", 23, V, N1}, {"IDS_RYTHM_GAIN", 107, V, N1}, {"IDS_RYTHM_POST", 250, V, N1},
          {"IDS_RESONANCE", 261, V, N1}, {"IDS_PRESENCE", 247, V, N1}, {"IDS_BASS", 244, V, N1},
          {"IDS_MID", 245, V, N1}, {"IDS_TREBLE", 246, V, N1}, {"IDS_LED_RYTHM", 180, R, Nx},
          {"IDS_LED_LEAD", 180, R, Nx}}},
        {"amp_velkorTorrentplus",
         {{"IDS_LEAD_CHANNEL", 180, I, N1}, {"IDS_BRIGHT", 181, B, N0}, {"IDS_CRUNCH", 182, B, N0},
          {"IDS_OUTPUT_ADJUST", 248, V, N1}, {"IDS_PRE", 106, V, N1}, {"IDS_POST", 23, V, N1},
          {"IDS_RESONANCE", 261, V, N1}, {"IDS_PRESENCE", 247, V, N1}, {"IDS_BASS", 244, V, N1},
          {"IDS_MID", 245, V, N1}, {"IDS_TREBLE", 246, V, N1}, {"IDS_LED_CHANNEL", 180, R, Nx}}},
        {"amp_velkorIronvane",
         {{"IDS_OUTPUT_ADJUST", 248, V, N1}, {"IDS_FIRST_GAIN", 106, V, N1}, {"IDS_SECOND_GAIN", 107, V, N1},
          {"IDS_MASTER", 23, V, N1}, {"IDS_BASS", 244, V, N1}, {"IDS_MID", 245, V, N1}, {"IDS_TREBLE", 246, V, N1},
          {"IDS_CHANNEL", 180, C, N1}}},
        {"amp_sarnikVostel",
         {{"IDS_CHANNEL1_SELECT", 274, C, N1}, {"IDS_CHANNEL2_SELECT", 274, C, N1}, {"IDS_CHANNEL3_SELECT", 274, C, N1},
          {"IDS_CHANNEL1_VOLUME", 106, V, N1}, {"IDS_BASS1", 244, V, N1}, {"IDS_MID1", 245, V, N1},
          {"IDS_TREBLE1", 246, V, N1}, {"IDS_CHANNEL2_GAIN", 107, V, N1}, {"IDS_CHANNEL2_VOLUME", 272, V, N1},
          {"IDS_BASS2", 263, V, N1}, {"IDS_MID2", 264, V, N1}, {"IDS_TREBLE2", 265, V, N1},
          {"IDS_CHANNEL3_GAIN", 108, V, N1}, {"IDS_CHANNEL3_VOLUME", 273, V, N1}, {"IDS_BASS3", 267, V, N1},
          {"IDS_MID3", 268, V, N1}, {"IDS_TREBLE3", 269, V, N1}, {"IDS_MIDCUT_LEVEL", 154, V, N1},
          {"IDS_MIDCUT_INTENSITY", 155, V, N1}, {"IDS_MIDCUT_SELECT", 19, S, N1}, {"IDS_PLUSMINUS", 20, S, N1},
          {"IDS_MASTER1", 23, V, N1}, {"IDS_MASTER2", 250, V, N1}, {"IDS_VOLUME_SELECT", 21, S, N1},
          {"IDS_DEEP", 261, V, N1}, {"IDS_PRESENCE", 247, V, N1}, {"IDS_OUTPUT_ADJUST", 248, V, N1}}},
    };
    return tables;
}

// Whether the panel's kind of row is the kind of control the design names.
bool sameKind(ovxGuiKind kind, Kind design)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a new Kind is added without its counterpart.
    switch (design)
    {
    case V: return kind == ovxGuiKind::Value;
    case B: return kind == ovxGuiKind::Switch;
    case I: return kind == ovxGuiKind::Inverse;
    case M: return kind == ovxGuiKind::Mode || kind == ovxGuiKind::Choice;
    case S: return kind == ovxGuiKind::Position;
    case T: return kind == ovxGuiKind::Trigger;
    case R: return kind == ovxGuiKind::Meter;
    case W: return kind == ovxGuiKind::Whole;
    case C: return kind == ovxGuiKind::Selector;
    }
    // Reached only by a value that is none of the enumerators. Such a row fails the kind check
    // instead of passing by accident.
    return false;
}

// The parameter is an index into designTables(), not a module name. WithParamInterface supplies
// only the access to it; the testing::Test base that TEST_P needs comes through ovxEditorTest, and
// using TestWithParam here would bring in a second one.
class PanelTableTest : public ovxEditorTest, public ::testing::WithParamInterface<std::size_t>
{
};

// Compares in both directions. The loop over the design's rows catches controls that are missing
// or bound, typed or notifying differently, and the closing loop over the panel's rows catches
// extra ones. Either loop alone would let one sort of difference through.
TEST_P(PanelTableTest, ThePanelHasExactlyTheDesignsControls)
{
    const Panel& design = designTables()[GetParam()];
    const int index = stockIndex(design.module);
    // Stops before a negative index can reach insertModuleLast(). A module name misspelt in the
    // tables shows up here.
    ASSERT_GE(index, 0) << design.module << " is not in the catalogue";
    // The module goes in last, yet its panel is looked up at place 0 below, so the test counts on
    // no other module standing before it.
    engine()->insertModuleLast(index);
    // Waits for the panel to exist and to be set up, as its rows and windows are read right after.
    // The first half of the condition keeps isSetUp() from being called on a null pointer.
    ASSERT_TRUE(runUntil([&] { return panelOf(0) && panelOf(0)->isSetUp(); }));
    // The cast yields null both when there is no panel and when the panel is not an ovxModuleGui,
    // so either case ends at the assertion and not in a call to rows().
    auto* panel = dynamic_cast<ovxModuleGui*>(panelOf(0));
    ASSERT_NE(panel, nullptr) << design.module << " has no panel of its own";

    // The keys are std::string so that find() compares text and not addresses of literals. The
    // values are addresses of the panel's rows, not copies, so the map relies on that list staying
    // in place until the test ends.
    std::map<std::string, const ovxGuiControl*> rows;
    for (const ovxGuiControl& row : panel->rows())
        rows[row.xrcName] = &row;
    // Filled while the design's rows are walked and then used to spot panel rows whose name was
    // not among them.
    std::set<std::string> designed;
    for (const Row& want : design.rows)
    {
        SCOPED_TRACE(want.xrcName);
        designed.insert(want.xrcName);
        const auto found = rows.find(want.xrcName);
        // An assertion, because the iterator is dereferenced on the next line. The first missing
        // control therefore ends the test for this panel, and neither the later rows nor the
        // search for extra controls is run.
        ASSERT_NE(found, rows.end()) << "the panel lacks the control";
        const ovxGuiControl& row = *found->second;
        EXPECT_EQ(row.id, want.id) << "bound to another parameter";
        EXPECT_TRUE(sameKind(row.kind, want.kind)) << "another kind of control (" << static_cast<int>(row.kind) << ")";
        // Where the flag is compared, N1 stands for true and N0 for false. Nx rows and meters skip
        // the comparison.
        if (want.notify != Nx && want.kind != R)
        {
            EXPECT_EQ(row.notify, want.notify == N1) << "notifies the host differently";
        }
        // A row in the panel's list does not prove that there is anything to see: the window comes
        // from the skin, so it is asked for separately.
        EXPECT_NE(panel->windowOf(want.xrcName), nullptr) << "the skin lacks the control";
    }
    // If the delay2 panel offered IDS_TAP2, for instance, which the table of delay has and its own
    // has not, it would be reported here. An expectation instead of an assertion lets one run name
    // all the extras.
    for (const auto& [name, row] : rows)
        EXPECT_TRUE(designed.count(name)) << design.module << ": " << name << " is not among the design's controls";
}

// Range leaves out its end value, so the indices run from 0 to size() - 1, and a table added above
// gets its test without a change here.
INSTANTIATE_TEST_SUITE_P(DesignedPanels, PanelTableTest, ::testing::Range<std::size_t>(0, designTables().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Names the test after its module instead of its index, so that a
                             // failure reads as ped_dravel and not as 0, and a filter can pick a
                             // panel by name.
                             return std::string(designTables()[info.param].module);
                         });
}  // namespace
