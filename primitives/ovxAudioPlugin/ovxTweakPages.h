#pragma once
// The page list of the module tweak dialog: a module's buildTweakPages adds its inner parts (tube
// stages, tone stacks, filters, decoration pictures) as pages here, each in the dialog's current
// column; the editor's dialog window then shows one page per entry and opens its editor. The list
// knows no window, so modules build their pages, and tests read them, without a display.
//
// Threads: GUI thread. The pages point into the module (records inside its preset block, live
// filters and stages); an editor that writes them takes the module's engine lock around each
// change (Sn_miscCoreAccess::lockEngine), so the audio thread never runs a half-written filter.

#include "ovxcTubeRecord.h"

#include <wx/string.h>

#include <vector>

#include <cstdint>

struct ovxcFilterRecord;
struct ovxcTransformerRecord;
struct ovxcTonestackRecord;
struct ovxcSignalIORecord;
struct ovxcPowerSupplyRecord;
struct ovxcPowerSupply35Record;
struct cabinetBoxRecord;
struct mikingRecord;
class Sn_ovxcTube;
class Sn_ovxcSignalIO;
class Sn_ovxcPowerSupply;
class Sn_ovxcPowerSupply35;
template <typename tFLOAT, int tQUALITYMODE> class ovxcGenfilter;

// The kinds of page, numbered as the dialog stores them.
enum ovxTweakPageKind
{
    OVX_TWEAK_GENFILTER_FLOAT = 1,    // a filter of the real-time build
    OVX_TWEAK_FREQUENCY_RESPONSE = 3, // measurement tools of the top row
    OVX_TWEAK_THD_ANALYSIS = 7,
    OVX_TWEAK_OSCILLOSCOPE = 9,
    OVX_TWEAK_CABINET_BOX = 10,
    OVX_TWEAK_PICTURE = 11,           // decoration only
    OVX_TWEAK_SPEAKERS = 12,
    OVX_TWEAK_MICROPHONE = 13,
    OVX_TWEAK_POWER_SUPPLY = 14,      // the classic family's supply
    OVX_TWEAK_TUBE = 15,
    OVX_TWEAK_TONESTACK = 16,
    OVX_TWEAK_IR = 17,                // save the module's impulse response
    OVX_TWEAK_TRANSFORMER = 18,
    OVX_TWEAK_NFB = 19,               // the power stage's feedback coefficient
    OVX_TWEAK_DB_FLOAT = 20,          // a level in dB and its gains, real-time build
    OVX_TWEAK_GENFILTER_DOUBLE = 22,  // a filter of the mix-down build
    OVX_TWEAK_DB_DOUBLE = 23,         // a level in dB and its gains, mix-down build
    OVX_TWEAK_SIGNAL_IO = 24,         // input and output shaping
    OVX_TWEAK_TRANSIENT = 25,
    OVX_TWEAK_POWER_SUPPLY35 = 26,    // the tube35 family's supply
    OVX_TWEAK_COEFFICIENT = 27,       // one float with a bounded, tapered control
};

struct ovxTweakPage
{
    int kind = OVX_TWEAK_PICTURE;
    int column = 0;               // grid column, the dialog's counter when the page was added
    wxString picture;             // file in the skins folder
    wxString caption;             // empty: none
    int x = -1, y = -1;           // fixed place of a picture; -1: none
    int value = 0;                // the adder's int argument as given
    bool topRow = false;          // on the board's top row, placed left to right in adding order

    ovxcFilterRecord* filterRecord = nullptr;  // genfilter pages: the record the editor writes
    ovxcGenfilter<float, 0>* floatFilter = nullptr;
    ovxcGenfilter<double, 1>* doubleFilter = nullptr;
    int filterCount = 0;          // filters lying one after the other from the given one
    int lockFlags = 0;            // fields the editor shows disabled or marked

    ovxcTonestackRecord* tonestackRecord = nullptr;
    ovxcTubeRecord* tubeRecord = nullptr;
    Sn_ovxcTube* tube = nullptr;  // the live stage the tube editor measures

    ovxcTransformerRecord* transformerRecord = nullptr;

    float* coefficient = nullptr;      // coefficient pages: the stored value the editor writes,
    float* liveCoefficient = nullptr;  // and the running copy it writes as well (or none)
    float low = 0.0f;                  // the control's range, from low to high
    float high = 0.0f;
    float taper = 0.0f;                // the control's logarithmic law (negative: linear)

    ovxcSignalIORecord* signalRecord = nullptr;  // signal page: the record, and the live stage
    Sn_ovxcSignalIO* signalStage = nullptr;      // that takes every change of it

    ovxcPowerSupplyRecord* supplyRecord = nullptr;  // supply pages: the record and the supply
    Sn_ovxcPowerSupply* supply = nullptr;           // object built from it
    ovxcPowerSupply35Record* supply35Record = nullptr;
    Sn_ovxcPowerSupply35* supply35 = nullptr;

    float* feedback = nullptr;  // feedback page: the loop's coefficient (negative: inverted)

    float* level = nullptr;                 // dB pages: the level in dB, and the first of
    float* gains = nullptr;                 // gainCount gain and inverse-gain variables the editor
    float* inverseGains = nullptr;          // keeps at the level's factor and its inverse
    double* gainsD = nullptr;               // (the inverse ones may be missing)
    double* inverseGainsD = nullptr;
    int gainCount = 0;
    float (*levelGain)(float) = nullptr;    // the module's own gain of a level (none: e^(dB / 8.656))

    cabinetBoxRecord* cabinetRecord = nullptr;  // cabinet and speaker pages
    std::int32_t* speakerType = nullptr;        // speaker pages: the speaker type index
    mikingRecord* microphoneRecord = nullptr;   // microphone page
};

class tweakModuleDialog
{
public:
    virtual ~tweakModuleDialog() = default;

    // A decoration page showing a picture of the skin.
    void addPicture(const wxString& picture, const wxString& caption, int x, int y)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_PICTURE, picture, caption);
        page.x = x;
        page.y = y;
        m_pages.push_back(page);
    }

    // A filter page; its editor writes the record and applies each change to `count` filters
    // lying one after the other from `filter`.
    void addGenfilter(ovxcFilterRecord* record, ovxcGenfilter<float, 0>* filter, int count, const wxString& caption,
                      int lockFlags)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_GENFILTER_FLOAT, "tweak_genfilter.png", caption);
        page.filterRecord = record;
        page.floatFilter = filter;
        page.filterCount = count;
        page.lockFlags = lockFlags;
        m_pages.push_back(page);
    }
    void addGenfilter(ovxcFilterRecord* record, ovxcGenfilter<double, 1>* filter, int count, const wxString& caption,
                      int lockFlags)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_GENFILTER_DOUBLE, "tweak_genfilter.png", caption);
        page.filterRecord = record;
        page.doubleFilter = filter;
        page.filterCount = count;
        page.lockFlags = lockFlags;
        m_pages.push_back(page);
    }

    // A tone-stack page on the record (the editor lists the circuit types by name).
    void addTonestack(ovxcTonestackRecord* record, const wxString& caption, int value, int x, int y)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_TONESTACK, "tweak_tonestack.png", caption);
        page.tonestackRecord = record;
        page.value = value;
        page.x = x;
        page.y = y;
        m_pages.push_back(page);
    }

    // A tube page on the record and its live stage; a pentode circuit (word 60 not zero) shows the
    // pentode picture.
    void addTube(ovxcTubeRecord* record, const wxString& caption, Sn_ovxcTube* tube, int unused, int value)
    {
        const bool pentode = record != nullptr && record->circuit != 0;
        ovxTweakPage page = newPage(OVX_TWEAK_TUBE, pentode ? "tweak_pentode.png" : "tweak_tube_v2.png", caption);
        page.tubeRecord = record;
        page.tube = tube;
        page.value = value;
        (void)unused;
        m_pages.push_back(page);
    }

    // A coefficient page: the editor writes an edit into `value` and, when given, into `live`; its
    // control runs between the two bounds (the lower one first) with the taper as its law.
    void addCoefficient(float* value, float* live, const wxString& caption, float boundA, float boundB, float taper)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_COEFFICIENT, "tweak_coeff.png", caption);
        page.coefficient = value;
        page.liveCoefficient = live;
        page.low = boundA < boundB ? boundA : boundB;
        page.high = boundA < boundB ? boundB : boundA;
        page.taper = taper;
        m_pages.push_back(page);
    }

    // The "Output transformer" page on the record, edited in place; a whole-module part of the top
    // row, as the supply, feedback and signal pages are.
    void addTransformer(ovxcTransformerRecord* record)
    {
        addTopRow(OVX_TWEAK_TRANSFORMER, "tweak_transformer.png", "Output transformer").transformerRecord = record;
    }

    // The measurement tools of the top row.
    void addFrequencyResponse() { addTopRow(OVX_TWEAK_FREQUENCY_RESPONSE, "tweak_frequency_response.png", ""); }
    void addThdAnalysis() { addTopRow(OVX_TWEAK_THD_ANALYSIS, "tweak_thd_analysis.png", ""); }
    void addOscilloscope() { addTopRow(OVX_TWEAK_OSCILLOSCOPE, "tweak_oscilloscope.png", ""); }
    void addTransient() { addTopRow(OVX_TWEAK_TRANSIENT, "tweak_transient.png", ""); }
    void addIR() { addTopRow(OVX_TWEAK_IR, "tweak_ir.png", ""); }

    // The "Signal input / output" page: the record and the stage that takes each edit of it at once.
    void addSignalIO(ovxcSignalIORecord* record, Sn_ovxcSignalIO* stage)
    {
        ovxTweakPage& page = addTopRow(OVX_TWEAK_SIGNAL_IO, "tweak_signalio.png", "Signal input / output");
        page.signalRecord = record;
        page.signalStage = stage;
    }
    // The "Power supply" page of either supply family; the module takes the edited record when it
    // is prepared again.
    void addPowerSupply(ovxcPowerSupplyRecord* record, Sn_ovxcPowerSupply* supply)
    {
        ovxTweakPage& page = addTopRow(OVX_TWEAK_POWER_SUPPLY, "tweak_rectifier.png", "Power supply");
        page.supplyRecord = record;
        page.supply = supply;
    }
    void addPowerSupply35(ovxcPowerSupply35Record* record, Sn_ovxcPowerSupply35* supply)
    {
        ovxTweakPage& page = addTopRow(OVX_TWEAK_POWER_SUPPLY35, "tweak_powersupply35.png", "Power supply");
        page.supply35Record = record;
        page.supply35 = supply;
    }
    // The "Feedback loop (NFB)" page on the loop's coefficient.
    void addNFB(float* coefficient)
    {
        addTopRow(OVX_TWEAK_NFB, "tweak_nfb.png", "Feedback loop (NFB)").feedback = coefficient;
    }

    // A level page: the editor writes the level in dB and keeps `count` gains (and inverse gains,
    // when given) at its factor while the module plays; `levelGain`, when given, is the factor as
    // the module's preparation computes it (a level it holds below a ceiling), so what plays while
    // the slider moves is what plays after the next preparation.
    void addDB(float* level, float* gains, float* inverseGains, int count, const wxString& caption,
               float (*levelGain)(float) = nullptr)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_DB_FLOAT, "tweak_db.png", caption);
        page.level = level;
        page.gains = gains;
        page.inverseGains = inverseGains;
        page.gainCount = count;
        page.levelGain = levelGain;
        m_pages.push_back(page);
    }
    void addDB(float* level, double* gains, double* inverseGains, int count, const wxString& caption,
               float (*levelGain)(float) = nullptr)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_DB_DOUBLE, "tweak_db.png", caption);
        page.level = level;
        page.gainsD = gains;
        page.inverseGainsD = inverseGains;
        page.gainCount = count;
        page.levelGain = levelGain;
        m_pages.push_back(page);
    }

    // The speaker model's pages; the board picks the speaker and microphone pictures from the
    // records.
    void addCabinetBox(cabinetBoxRecord* record, const wxString& caption, int value, int x, int y)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_CABINET_BOX, "tweak_cabinet_box.png", caption);
        page.cabinetRecord = record;
        page.value = value;
        page.x = x;
        page.y = y;
        m_pages.push_back(page);
    }
    void addSpeakers(cabinetBoxRecord* record, std::int32_t* speakerType, const wxString& caption, int value, int x,
                     int y)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_SPEAKERS, "", caption);
        page.cabinetRecord = record;
        page.speakerType = speakerType;
        page.value = value;
        page.x = x;
        page.y = y;
        m_pages.push_back(page);
    }
    void addMicrophone(mikingRecord* record, int value, int x, int y)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_MICROPHONE, "", "Microphone");
        page.microphoneRecord = record;
        page.value = value;
        page.x = x;
        page.y = y;
        m_pages.push_back(page);
    }

    // The column the next page goes into; a module advances it where its pages stand apart.
    int column() const { return m_iColumn; }
    void advanceColumn() { ++m_iColumn; }

    const std::vector<ovxTweakPage>& pages() const { return m_pages; }

private:
    ovxTweakPage& addTopRow(int kind, const wxString& picture, const wxString& caption)
    {
        ovxTweakPage page = newPage(kind, picture, caption);
        page.topRow = true;
        m_pages.push_back(page);
        return m_pages.back();
    }
    ovxTweakPage newPage(int kind, const wxString& picture, const wxString& caption) const
    {
        ovxTweakPage page;
        page.kind = kind;
        page.column = m_iColumn;
        page.picture = picture;
        page.caption = caption;
        return page;
    }

    int m_iColumn = 0;
    std::vector<ovxTweakPage> m_pages;
};
