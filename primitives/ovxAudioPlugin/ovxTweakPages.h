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

struct ovxcFilterRecord;
struct ovxcSignalIORecord;
struct ovxcTransformerRecord;
struct ovxcPowerSupplyRecord;
struct ovxcTonestackRecord;
class Sn_ovxcPowerSupply;
class Sn_ovxcSignalIO;
class Sn_ovxcTube;
template <typename tFLOAT, int tQUALITYMODE> class ovxcGenfilter;

// The kinds of page, numbered as the dialog stores them.
enum ovxTweakPageKind
{
    OVX_TWEAK_GENFILTER_FLOAT = 1,    // a filter of the real-time build
    OVX_TWEAK_PICTURE = 11,           // decoration only
    OVX_TWEAK_POWER_SUPPLY = 14,
    OVX_TWEAK_TUBE = 15,
    OVX_TWEAK_TONESTACK = 16,
    OVX_TWEAK_TRANSFORMER = 18,
    OVX_TWEAK_NFB = 19,               // a negative-feedback coefficient: magnitude and phase
    OVX_TWEAK_DB_FLOAT = 20,          // a level in dB driving linear values of the real-time build
    OVX_TWEAK_GENFILTER_DOUBLE = 22,  // a filter of the mix-down build
    OVX_TWEAK_DB_DOUBLE = 23,         // a level in dB driving linear values of the mix-down build
    OVX_TWEAK_SIGNAL_IO = 24,         // an amp's input and output shaping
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

    ovxcFilterRecord* filterRecord = nullptr;  // genfilter pages: the record the editor writes
    ovxcGenfilter<float, 0>* floatFilter = nullptr;
    ovxcGenfilter<double, 1>* doubleFilter = nullptr;
    int filterCount = 0;          // filters lying one after the other from the given one
    int lockFlags = 0;            // fields the editor shows disabled or marked

    ovxcTonestackRecord* tonestackRecord = nullptr;
    ovxcTubeRecord* tubeRecord = nullptr;
    Sn_ovxcTube* tube = nullptr;  // the live stage the tube editor measures

    ovxcTransformerRecord* transformerRecord = nullptr;

    ovxcPowerSupplyRecord* powerSupplyRecord = nullptr;
    Sn_ovxcPowerSupply* powerSupply = nullptr;    // the live supply the editor shows
    float* feedbackCoefficient = nullptr;         // signed: a negative value is inverted feedback

    ovxcSignalIORecord* signalRecord = nullptr;  // signal pages: the record the editor writes,
    Sn_ovxcSignalIO* signalStage = nullptr;      // and the live stage it hands each edit to

    float* levelDb = nullptr;          // dB pages: the stored level the editor writes,
    float* floatLinear = nullptr;      // the running e^(dB / 8.656) it writes beside it,
    float* floatInverse = nullptr;     // and that value's inverse (1 for 0), when given
    double* doubleLinear = nullptr;    // (the mix-down build's values)
    double* doubleInverse = nullptr;

    float* coefficient = nullptr;      // coefficient pages: the stored value the editor writes,
    float* liveCoefficient = nullptr;  // and the running copy it writes as well (or none)
    float low = 0.0f;                  // the control's range, from low to high
    float high = 0.0f;
    float taper = 0.0f;                // the control's logarithmic law (negative: linear)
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
        page.x = unused;
        page.value = value;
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

    // The "Output transformer" page on the record, edited in place.
    void addTransformer(ovxcTransformerRecord* record)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_TRANSFORMER, "tweak_transformer.png", "Output transformer");
        page.transformerRecord = record;
        m_pages.push_back(page);
    }

    // The "Power supply" page on the record and the live supply, edited in place.
    void addPowerSupply(ovxcPowerSupplyRecord* record, Sn_ovxcPowerSupply* supply)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_POWER_SUPPLY, "tweak_rectifier.png", "Power supply");
        page.powerSupplyRecord = record;
        page.powerSupply = supply;
        m_pages.push_back(page);
    }

    // The "Feedback loop (NFB)" page on one signed coefficient: its magnitude is the coefficient,
    // a negative value means inverted feedback.
    void addNFB(float* coefficient)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_NFB, "tweak_nfb.png", "Feedback loop (NFB)");
        page.feedbackCoefficient = coefficient;
        m_pages.push_back(page);
    }

    // A signal input / output page. It stands outside the columns, in the dialog's top row: the
    // dialog places such pages from x = 10 on, each its picture's width + 5 after the one before,
    // at y = 40.
    void addSignalIO(ovxcSignalIORecord* record, Sn_ovxcSignalIO* stage)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_SIGNAL_IO, "tweak_signalio.png", "Signal input / output");
        page.signalRecord = record;
        page.signalStage = stage;
        page.y = 40;
        m_pages.push_back(page);
    }

    // A dB level page: the editor writes an edit into `db` and its linear value e^(dB / 8.656) (0 at
    // the silence value) into `linear`, and the inverse (1 when the linear value is 0) into `inverse`
    // when given, all three under the module's engine lock. `count` is the number of values the page
    // edits (1).
    void addDB(float* db, float* linear, float* inverse, int count, const wxString& caption)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_DB_FLOAT, "tweak_db.png", caption);
        page.levelDb = db;
        page.floatLinear = linear;
        page.floatInverse = inverse;
        page.value = count;
        m_pages.push_back(page);
    }
    void addDB(float* db, double* linear, double* inverse, int count, const wxString& caption)
    {
        ovxTweakPage page = newPage(OVX_TWEAK_DB_DOUBLE, "tweak_db.png", caption);
        page.levelDb = db;
        page.doubleLinear = linear;
        page.doubleInverse = inverse;
        page.value = count;
        m_pages.push_back(page);
    }

    // The column the next page goes into; a module advances it where its pages stand apart.
    int column() const { return m_iColumn; }
    void advanceColumn() { ++m_iColumn; }

    const std::vector<ovxTweakPage>& pages() const { return m_pages; }

private:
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
