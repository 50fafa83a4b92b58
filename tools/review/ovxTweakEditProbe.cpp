// What an edit in the tweak dialog does to the sound, and whether it is kept: every catalogue module
// (or those named) with editable tweak pages, and the editors a panel opens itself (the speaker
// module's cabinet, speakers and microphone, the equaliser's band filters), alone in a fresh engine
// at 48 kHz, both engines. Each
// part is edited as its editor's controls write it: a tube's amplification factor (the internals'
// slider) and, apart, the next tube of its kind with "Only load internals" (the type choice); the
// tone stack's next circuit; the classic supply's influence (an ideal supply: the first sagging
// template) and the tube35 supply's consumption, and apart what the classic supply's editor writes
// when it is only opened and closed; the transformer's primary corner; the feedback
// coefficient; a coefficient to the far end of its range with its running copy; a level 6 dB up with
// its gains as the level editor keeps them; a filter's frequency an octave up (down past 16 kHz)
// through its setter; the signal stage's input level doubled and handed to the stage; the cabinet's
// depth, the next speaker model, two speakers for one, the next microphone and twice its distance.
// The module is prepared again where the board (or the speaker panel) prepares it after that editor.
// The same input goes through every state from a fresh engine: half a second of silence, a 110 Hz
// sine at -20 and at -6 dBFS (the harmonics, the level under load) and four sines at 100 Hz, 400 Hz,
// 1 kHz and 3 kHz at -32 dBFS each (the response). A line an edit gives its effect (the difference
// over the whole output in dB, the change of the fundamental at both levels, of the 2nd and 3rd
// harmonic at -20 dBFS and of the four tones) and whether the edited sound comes back, bit for bit,
// after what a player does next, each against the edit made directly in a fresh engine of that kind:
//   p10 p11  the module preset saved and loaded, both kinds (a module preset file, a chain preset);
//   chunk    the program chunk saved and loaded in another engine of the same kind;
//   other    the chunk loaded in the other engine (real-time <-> mix-down);
//   rate     the edited engine taken to 96 kHz;
//   move     the module moved behind a level meter in the chain;
//   revert   the part set back to what it held through the same calls (the editors offer no
//            cancel: a player moves the controls back), against the module never edited;
//   reset    the panel's reset of the module preset after the edit, against the module never edited;
// with "rec" where the record a reopened editor would show is not the edited one (the original one
// for revert and reset). FLAG where a state does not give its sound, where opening the supply's
// editor alone changes the sound, or where the edit changes
// nothing (a difference below -80 dB) at the module's settings and under every other setting of
// each of its switches and selectors alone (a selector's values within its range of up to nine, or
// 0 to 3 where its record gives none), with a tail of silence for a late echo, for a filter at 0 dB
// with a gain given first, and under a pair of settings; where one of those makes it heard (a part
// of the channel not selected, a stage two switches select), the line ends "heard with ..." and is
// not flagged. A filter given a gain is flagged "not-moved" where its response at the new
// frequency after the edit is not what it was at the old one before.
//   build/bin/ovxTweakEditProbe --data build/bin/data [--rt|--md] [--shard K/N] [module...]
// With --live, each record a page holds (a filter, the signal stage, a tube, the speakers, the
// cabinet, the microphone; the tolbek pedal's block-only filters) is set field by field, to its
// ends and middle and to each type, while the module plays, through its editor's calls and through a
// module preset, at 44.1 and 96 kHz (or each --rate), and what follows is set against the same
// setting loaded fresh: level, harmonics, a note, DC, silence, runaways and the change's own peak.

#include "Snd3Catalogue.h"
#include "Sn_ovxcTube.h"
#include "ovxFactoryPhrase.h"
#include "ovxFilterEditorAccess.h"
#include "ovxFormatWrapper.h"
#include "ovxProbeCommand.h"
#include "ovxSpeakerModelEditors.h"
#include "ovxTweakPages.h"
#include "ovxCrackers.h"
#include "ovxcFilterHistory.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"
#include "ovxcModuleCore.h"
#include "ovxcPowerSupply.h"
#include "ovxcRecordFields.h"
#include "ovxcPowerSupply35.h"
#include "ovxcSignalIO.h"
#include "ovxcTonestack.h"
#include "ovxcTransformer.h"
#include "ovxcTubeRecord.h"
#include "ped_tolbek.h"
#include "speaker_model.h"

#include <wx/window.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 256;
constexpr double kSegment = 0.5;   // seconds of each part of the input
constexpr double kInaudibleDb = -80.0;
int g_flagged = 0;

template <typename tFLOAT, int tQUALITYMODE>
using Engine = ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE>;

class Pages : public tweakModuleDialog
{
};

// The speaker module's panel opens its cabinet, speakers and microphone editors itself (no module
// adds those pages), and some panels open filter editors of their own: the panel hands each to the
// module, which binds it to its records. A window that takes every binding stands in for them, and
// the records become pages as the dialog would show them.
struct SpeakerEditors : wxWindow, ovxCabinetBoxEditor, ovxSpeakersEditor, ovxMikingEditor, ovxFilterEditorAccess
{
    ovxcFilterRecord* filterRecord = nullptr;
    ovxcGenfilter<float, 0>* floatFilters = nullptr;
    ovxcGenfilter<double, 1>* doubleFilters = nullptr;
    int filterCount = 0, filterFlags = 0;
    void setEngineLock(Sn_miscCoreAccess*) override {}
    void set(ovxcFilterRecord* record, ovxcGenfilter<float, 0>* filters, int count, int flags) override
    {
        filterRecord = record;
        floatFilters = filters;
        filterCount = count;
        filterFlags = flags;
    }
    void set(ovxcFilterRecord* record, ovxcGenfilter<double, 1>* filters, int count, int flags) override
    {
        filterRecord = record;
        doubleFilters = filters;
        filterCount = count;
        filterFlags = flags;
    }
    cabinetBoxRecord* cabinet = nullptr;
    std::int32_t* speakerType = nullptr;
    mikingRecord* microphone = nullptr;
    void setStruct(cabinetBoxRecord* record, Sn_miscCoreAccess*) override { cabinet = record; }
    void setStruct(cabinetBoxRecord* record, std::int32_t* type, Sn_miscCoreAccess*) override
    {
        cabinet = record;
        speakerType = type;
    }
    void setStruct(mikingRecord* record, Sn_miscCoreAccess*) override { microphone = record; }
};
void addPanelEditors(Sn_miscCoreAccess& module, Pages& pages)
{
    SpeakerEditors editors;
    module.attachCabinetBoxEditor(&editors);
    if (editors.cabinet)
        pages.addCabinetBox(editors.cabinet, "Cabinet size", 0, -1, -1);
    editors.cabinet = nullptr;
    module.attachSpeakersEditor(&editors);
    if (editors.cabinet && editors.speakerType)
        pages.addSpeakers(editors.cabinet, editors.speakerType, "Speakers", 0, -1, -1);
    module.attachMikingEditor(&editors);
    if (editors.microphone)
        pages.addMicrophone(editors.microphone, 0, -1, -1);
    // The filter buttons of a panel (an equaliser's bands, a reverb's characters), where their
    // records are not already pages.
    for (int n = 0; n < 16; ++n)
    {
        editors.filterRecord = nullptr;
        editors.floatFilters = nullptr;
        editors.doubleFilters = nullptr;
        if (module.attachFilterEditor(&editors, n) == nullptr || editors.filterRecord == nullptr)
            break;
        bool known = false;
        for (const ovxTweakPage& page : pages.pages())
            known = known || page.filterRecord == editors.filterRecord;
        if (known)
            continue;
        const wxString caption = wxString::Format("Panel filter %d", n + 1);
        if (editors.floatFilters)
            pages.addGenfilter(editors.filterRecord, editors.floatFilters, editors.filterCount, caption,
                               editors.filterFlags);
        else
            pages.addGenfilter(editors.filterRecord, editors.doubleFilters, editors.filterCount, caption,
                               editors.filterFlags);
    }
}

// The parts of the input, in seconds from its start.
struct Segment
{
    double from;
    std::vector<double> tones;
};
const Segment kLow{0.5, {110.0}}, kHigh{1.0, {110.0}}, kTones{1.5, {100.0, 400.0, 1000.0, 3000.0}};

// The probe's input, with `tail` seconds of silence after it (for an echo that comes later).
std::vector<float> inputAt(double rate, double tail = 0.0)
{
    const std::size_t n = static_cast<std::size_t>((2.0 + tail) * rate);
    std::vector<float> x(n, 0.0f);
    for (std::size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        if (t >= kLow.from && t < kHigh.from)
            v = 0.1 * std::sin(2 * kPi * 110.0 * t);
        else if (t >= kHigh.from && t < kTones.from)
            v = 0.5 * std::sin(2 * kPi * 110.0 * t);
        else if (t >= kTones.from && t < kTones.from + kSegment)
            for (double f : kTones.tones)
                v += 0.025 * std::sin(2 * kPi * f * t);
        x[i] = static_cast<float>(v);
    }
    return x;
}

struct Output
{
    std::vector<float> left, right;
    double rate = 48000;
};

// The amplitude of f over the second half of a segment, under a Hann window.
double amplitudeAt(const std::vector<float>& y, double rate, const Segment& s, double f)
{
    const std::size_t from = static_cast<std::size_t>((s.from + kSegment / 2) * rate);
    const std::size_t n = static_cast<std::size_t>(kSegment / 2 * rate);
    double re = 0, im = 0, w = 0;
    for (std::size_t i = 0; i < n && from + i < y.size(); ++i)
    {
        const double h = 0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
        const double t = static_cast<double>(from + i) / rate;
        re += h * y[from + i] * std::cos(2 * kPi * f * t);
        im += h * y[from + i] * std::sin(2 * kPi * f * t);
        w += h;
    }
    return 2.0 * std::hypot(re, im) / std::max(w, 1e-30);
}
double dB(double a) { return 20.0 * std::log10(std::max(a, 1e-15)); }

// What an output holds: the fundamental at both levels, the 2nd and 3rd harmonic at -20 dBFS
// against its fundamental, the four tones.
struct Figures
{
    double low = 0, high = 0, h2 = 0, h3 = 0;
    double tones[4] = {};
};
Figures figuresOf(const Output& o)
{
    Figures f;
    f.low = dB(amplitudeAt(o.left, o.rate, kLow, 110.0));
    f.high = dB(amplitudeAt(o.left, o.rate, kHigh, 110.0));
    f.h2 = dB(amplitudeAt(o.left, o.rate, kLow, 220.0)) - f.low;
    f.h3 = dB(amplitudeAt(o.left, o.rate, kLow, 330.0)) - f.low;
    for (int k = 0; k < 4; ++k)
        f.tones[k] = dB(amplitudeAt(o.left, o.rate, kTones, kTones.tones[k]));
    return f;
}

// How far b lies from a: "=" when every sample is the same, else the difference's power over a's in dB.
std::string differenceOf(const Output& a, const Output& b, double* db = nullptr)
{
    if (a.left.size() != b.left.size())
    {
        if (db)
            *db = 0;
        return "len";
    }
    if (a.left == b.left && a.right == b.right)
    {
        if (db)
            *db = -1000;
        return "=";
    }
    double d = 0, p = 0;
    for (std::size_t i = 0; i < a.left.size(); ++i)
    {
        d += (double(a.left[i]) - b.left[i]) * (double(a.left[i]) - b.left[i]) +
             (double(a.right[i]) - b.right[i]) * (double(a.right[i]) - b.right[i]);
        p += double(a.left[i]) * a.left[i] + double(a.right[i]) * a.right[i];
    }
    const double r = 10.0 * std::log10(std::max(d, 1e-300) / std::max(p, 1e-300));
    if (db)
        *db = r;
    char text[32];
    std::snprintf(text, sizeof text, "%.1fdB", r);
    return text;
}

// The bytes a page's editor shows (its record or value), and how many.
std::pair<void*, std::size_t> shownOf(const ovxTweakPage& p)
{
    switch (p.kind)
    {
    case OVX_TWEAK_TUBE: return {p.tubeRecord, sizeof(ovxcTubeRecord)};
    case OVX_TWEAK_TONESTACK: return {p.tonestackRecord, sizeof(ovxcTonestackRecord)};
    case OVX_TWEAK_POWER_SUPPLY: return {p.supplyRecord, sizeof(ovxcPowerSupplyRecord)};
    case OVX_TWEAK_POWER_SUPPLY35: return {p.supply35Record, sizeof(ovxcPowerSupply35Record)};
    case OVX_TWEAK_TRANSFORMER: return {p.transformerRecord, sizeof(ovxcTransformerRecord)};
    case OVX_TWEAK_NFB: return {p.feedback, sizeof(float)};
    case OVX_TWEAK_COEFFICIENT: return {p.coefficient, sizeof(float)};
    case OVX_TWEAK_DB_FLOAT:
    case OVX_TWEAK_DB_DOUBLE: return {p.level, sizeof(float)};
    case OVX_TWEAK_GENFILTER_FLOAT:
    case OVX_TWEAK_GENFILTER_DOUBLE: return {p.filterRecord, sizeof(ovxcFilterRecord)};
    case OVX_TWEAK_SIGNAL_IO: return {p.signalRecord, sizeof(ovxcSignalIORecord)};
    case OVX_TWEAK_CABINET_BOX:
    case OVX_TWEAK_SPEAKERS: return {p.cabinetRecord, sizeof(cabinetBoxRecord)};
    case OVX_TWEAK_MICROPHONE: return {p.microphoneRecord, sizeof(mikingRecord)};
    default: return {nullptr, 0};
    }
}
std::vector<unsigned char> bytesOf(const ovxTweakPage& p)
{
    const auto [at, size] = shownOf(p);
    if (!at)
        return {};
    const auto* b = static_cast<const unsigned char*>(at);
    std::vector<unsigned char> bytes(b, b + size);
    // The speakers editor shows the type index beside the cabinet's count.
    if (p.kind == OVX_TWEAK_SPEAKERS && p.speakerType)
    {
        const auto* t = reinterpret_cast<const unsigned char*>(p.speakerType);
        bytes.insert(bytes.end(), t, t + sizeof(std::int32_t));
    }
    return bytes;
}

bool reprepares(int kind)
{
    return kind != OVX_TWEAK_GENFILTER_FLOAT && kind != OVX_TWEAK_GENFILTER_DOUBLE && kind != OVX_TWEAK_DB_FLOAT &&
           kind != OVX_TWEAK_DB_DOUBLE;
}

// The edit a page's editor makes, written where its controls write it; `back` sets the part to the
// bytes it held before (a player moving the controls back) through the same calls.
// A tube page has two edits: `variant` 0 moves the amplification factor, 1 picks the next tube of
// the same kind (triode or pentode) with "Only load internals" checked, which keeps the circuit.
int g_variant = 0;
constexpr int kTriodes[] = {0, 1, 2, 4, 5, 6, 11, 12, 16, 17}, kPentodes[] = {3, 7, 8, 9, 10, 13, 14, 15};
int nextTubeType(int type)
{
    for (int i = 0; i < 10; ++i)
        if (kTriodes[i] == type)
            return kTriodes[(i + 1) % 10];
    for (int i = 0; i < 8; ++i)
        if (kPentodes[i] == type)
            return kPentodes[(i + 1) % 8];
    return 1;
}
// The tube's internals of another type, as the tube editor loads them with "Only load internals".
void loadTubeInternals(const ovxTweakPage& p, int type)
{
    ovxcTubeRecord defaults;
    p.tube->setDefaultRecord(type, &defaults);
    ovxcTubeRecord& r = *p.tubeRecord;
    r.tubeType.value = type;
    r.mu = defaults.mu;
    r.ex = defaults.ex;
    r.kg1 = defaults.kg1;
    r.kp = defaults.kp;
    r.kvb = defaults.kvb;
    r.plateResistance = defaults.plateResistance;
    r.gridCathodeCapacitance = defaults.gridCathodeCapacitance;
    r.gridPlateCapacitance = defaults.gridPlateCapacitance;
}
void edit(Sn_miscCoreAccess& module, const ovxTweakPage& p, const std::vector<unsigned char>* back)
{
    if (back)
    {
        std::memcpy(shownOf(p).first, back->data(), shownOf(p).second);
        if (p.kind == OVX_TWEAK_SPEAKERS && p.speakerType)
            std::memcpy(p.speakerType, back->data() + shownOf(p).second, sizeof(std::int32_t));
    }
    else
        switch (p.kind)
        {
        case OVX_TWEAK_TUBE:
            if (g_variant == 0 || !p.tube)
                p.tubeRecord->mu.value *= 1.3f;
            else
                loadTubeInternals(p, nextTubeType(p.tubeRecord->tubeType.value));
            break;
        case OVX_TWEAK_TONESTACK:
        {
            int at = 0;
            for (int i = 0; i < kToneStackCount; ++i)
                if (toneStackNames[i].id == p.tonestackRecord->typeId)
                    at = i;
            p.tonestackRecord->typeId = toneStackNames[(at + 1) % kToneStackCount].id;
            break;
        }
        case OVX_TWEAK_POWER_SUPPLY:
            if (g_variant == 1)
            {
                // The editor opened and closed untouched: its opening writes a capacitor below 1 uF
                // as 15 and an influence never set as 0.25.
                const float capacitor = p.supplyRecord->tapCapacitance;
                if (!(std::isfinite(capacitor) && capacitor >= 1.0f))
                    p.supplyRecord->tapCapacitance = 15.0f;
                if (p.supplyRecord->influenceSet != 2006)
                {
                    p.supplyRecord->influenceSet = 2006;
                    p.supplyRecord->influence = 0.25f;
                }
            }
            else if (p.supplyRecord->supplyType == 0)
                ovxcPowerSupply<float, 0>::setDefaultRecord(1, p.supplyRecord);
            else
            {
                p.supplyRecord->influenceSet = 2006;
                p.supplyRecord->influence = p.supplyRecord->influence < 0.6f ? 1.0f : 0.1f;
            }
            break;
        case OVX_TWEAK_POWER_SUPPLY35:
            p.supply35Record->consumption.value = p.supply35Record->consumption.value < 0.5f ? 1.0f : 0.1f;
            break;
        case OVX_TWEAK_TRANSFORMER:
            p.transformerRecord->primaryHighPass.value = std::max(p.transformerRecord->primaryHighPass.value * 4.0f, 80.0f);
            break;
        case OVX_TWEAK_NFB: *p.feedback = *p.feedback != 0.0f ? *p.feedback * 0.5f : 0.3f; break;
        case OVX_TWEAK_COEFFICIENT:
            *p.coefficient = *p.coefficient - p.low < p.high - *p.coefficient ? p.high : p.low;
            break;
        case OVX_TWEAK_DB_FLOAT:
        case OVX_TWEAK_DB_DOUBLE: *p.level += 6.0f; break;
        case OVX_TWEAK_GENFILTER_FLOAT:
        case OVX_TWEAK_GENFILTER_DOUBLE:
            // An octave up, or down where up would pass 16 kHz.
            p.filterRecord->frequency *= p.filterRecord->frequency * 2.0f <= 16000.0f ? 2.0f : 0.5f;
            break;
        case OVX_TWEAK_SIGNAL_IO: p.signalRecord->nominalInputLevel *= 2.0f; break;
        case OVX_TWEAK_CABINET_BOX: p.cabinetRecord->depth.value *= 1.5f; break;
        case OVX_TWEAK_SPEAKERS:
            // Variant 0: the next speaker model; 1: two speakers in place of one (or one of more).
            if (g_variant == 0)
                *p.speakerType = (*p.speakerType + 1) % 9;
            else
                p.cabinetRecord->speakerCount.value = p.cabinetRecord->speakerCount.value == 1 ? 2 : 1;
            break;
        case OVX_TWEAK_MICROPHONE:
            // Variant 0: the next microphone model; 1: twice as far from the speakers.
            if (g_variant == 0)
                p.microphoneRecord->model.value = (p.microphoneRecord->model.value + 1) % 20;
            else
                p.microphoneRecord->distance.value *= 2.0f;
            break;
        default: break;
        }
    // What each editor does beside the store.
    switch (p.kind)
    {
    case OVX_TWEAK_COEFFICIENT:
        if (p.liveCoefficient)
            *p.liveCoefficient = *p.coefficient;
        break;
    case OVX_TWEAK_DB_FLOAT:
    case OVX_TWEAK_DB_DOUBLE:
    {
        const float gain = p.levelGain ? p.levelGain(*p.level) : std::exp(*p.level / 8.656f);
        for (int i = 0; i < p.gainCount; ++i)
        {
            if (p.gains)
                p.gains[i] = gain;
            if (p.gainsD)
                p.gainsD[i] = gain;
            if (p.inverseGains)
                p.inverseGains[i] = 1.0f / gain;
            if (p.inverseGainsD)
                p.inverseGainsD[i] = 1.0f / gain;
        }
        break;
    }
    case OVX_TWEAK_GENFILTER_FLOAT:
    case OVX_TWEAK_GENFILTER_DOUBLE:
        if (p.filterRecord->type != 0)
        {
            const float v = p.filterRecord->frequency;
            for (int i = 0; i < p.filterCount; ++i)
            {
                if (p.floatFilter)
                    p.floatFilter[i].setFrequency(v);
                if (p.doubleFilter)
                    p.doubleFilter[i].setFrequency(v);
            }
        }
        break;
    case OVX_TWEAK_SIGNAL_IO:
        if (p.signalStage)
            p.signalStage->setRecord(p.signalRecord);
        break;
    default: break;
    }
    if (reprepares(p.kind))
    {
        module.unprepare();
        module.prepare();
    }
}

const char* variantName(int kind, int variant)
{
    switch (kind)
    {
    case OVX_TWEAK_TUBE: return variant ? "type" : "mu";
    case OVX_TWEAK_SPEAKERS: return variant ? "count" : "model";
    case OVX_TWEAK_MICROPHONE: return variant ? "distance" : "model";
    case OVX_TWEAK_POWER_SUPPLY: return variant ? "opened" : "";
    default: return "";
    }
}
int variantsOf(int kind)
{
    return kind == OVX_TWEAK_TUBE || kind == OVX_TWEAK_SPEAKERS || kind == OVX_TWEAK_MICROPHONE ||
                   kind == OVX_TWEAK_POWER_SUPPLY
               ? 2
               : 1;
}
bool editable(const ovxTweakPage& p) { return shownOf(p).first != nullptr; }

// A fresh engine at a rate with a chain; the module probed is `at` in it.
template <typename tFLOAT, int tQUALITYMODE>
struct Fresh
{
    ovxFormatWrapperLive wrapper;
    Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    Pages pages;
    bool ok = true;
    Fresh(const std::vector<std::string>& chain, float rate, int at)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(rate);
        engine.prepareProcessing();
        ok = engine.setChain(chain);
        if (ok)
        {
            module(at)->buildTweakPages(&pages);
            addPanelEditors(*module(at), pages);
        }
    }
    Sn_miscCoreAccess* module(int at) { return engine.modules()[static_cast<std::size_t>(at)]; }
    const ovxTweakPage& page(int index) const { return pages.pages()[static_cast<std::size_t>(index)]; }
    Output play(double tail = 0.0) { return play(inputAt(engine.getExternalSampleRate(), tail)); }
    Output play(const std::vector<float>& in)
    {
        engine.finishRamps();
        for (auto* each : engine.modules())
            ovxFactoryPhrase::runOutFades(*each);
        engine.runOnSilence();
        Output o;
        o.rate = engine.getExternalSampleRate();
        o.left = in;
        o.right = in;
        for (std::size_t from = 0; from < in.size(); from += kBlock)
        {
            const int n = static_cast<int>(std::min<std::size_t>(kBlock, in.size() - from));
            float* io[2] = {o.left.data() + from, o.right.data() + from};
            engine.processReplacing(io, io, n);
            engine.runOnSilence();
        }
        return o;
    }
    // A program chunk set as a host sets it, and what the page at index of the chain it built shows.
    bool load(const std::vector<unsigned char>& chunk, int index, std::vector<unsigned char>& shown)
    {
        const bool took = engine.setPreset(chunk.data(), static_cast<int>(chunk.size()), false);
        Pages built;
        engine.modules().front()->buildTweakPages(&built);
        addPanelEditors(*engine.modules().front(), built);
        shown = bytesOf(built.pages()[static_cast<std::size_t>(index)]);
        return took;
    }
    std::vector<unsigned char> chunk()
    {
        unsigned char* data = nullptr;
        int size = 0;
        if (!engine.getPreset(&data, &size) || !data)
            return {};
        std::vector<unsigned char> out(data, data + size);
        delete[] data;
        return out;
    }
};

// The switches and small selectors a module answers (a channel, a mode), each with the settings it
// does not hold: where an edit is not heard, the part may lie on a path those select.
struct Selector
{
    int id;
    bool isBool;
    std::vector<int> others;
};
template <typename tFLOAT, int tQUALITYMODE>
std::vector<Selector> selectorsOf(Engine<tFLOAT, tQUALITYMODE>& engine, Sn_miscCoreAccess& module)
{
    std::vector<Selector> out;
    const ovxStockParameterTable& stock = engine.stockParameters();
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        bool held = false;
        int heldInt = 0;
        // A switch, whatever its record's range (many give none), where the module answers it.
        if ((stock[id].iType == OVX_PARAM_BOOL || !ovxHasMappableRange(stock[id])) && module.getBool(id, &held))
            out.push_back({id, true, {held ? 0 : 1}});
        if (!module.getInt(id, &heldInt))
            continue;
        // A selector: its range where it has one of up to nine values; without one (a panel's
        // buttons, as a channel's), the first four.
        int low = 0, high = 3;
        if (ovxHasMappableRange(stock[id]))
        {
            if (stock[id].iType != OVX_PARAM_INT)
                continue;
            low = static_cast<int>(stock[id].fMin);
            high = static_cast<int>(stock[id].fMax);
            if (high <= low || high - low > 8)
                continue;
        }
        Selector sel{id, false, {}};
        for (int v = low; v <= high; ++v)
            if (v != heldInt)
                sel.others.push_back(v);
        out.push_back(sel);
    }
    return out;
}
// A filter at 0 dB shapes nothing, so its frequency is heard only once it has a gain: the gain a
// player gives it first, written as its editor's gain slider writes it (record and filters).
constexpr float kGivenGainDb = 12.0f;
bool isFilter(const ovxTweakPage& p)
{
    return (p.kind == OVX_TWEAK_GENFILTER_FLOAT || p.kind == OVX_TWEAK_GENFILTER_DOUBLE) && p.filterRecord;
}
void giveGain(const ovxTweakPage& p, float db)
{
    p.filterRecord->gainDb = db;
    if (p.filterRecord->type == 0)
        return;
    for (int i = 0; i < p.filterCount; ++i)
    {
        if (p.floatFilter)
            p.floatFilter[i].setGainDb(db);
        if (p.doubleFilter)
            p.doubleFilter[i].setGainDb(db);
    }
}
// Seconds of silence played after the input, long enough for the longest tap's echo.
constexpr double kTail = 6.0;
// Pairs of settings tried at most, where no single one makes an edit heard.
constexpr int kMostPairs = 300;

// A tone at f0 then at f1 (-32 dBFS, half a second each, after half a second of silence): what a
// filter moved from f0 to f1 gives at each.
const Segment kAtF0{0.5, {}}, kAtF1{1.0, {}};
std::vector<float> tonesAt(double rate, double f0, double f1)
{
    std::vector<float> x(static_cast<std::size_t>(1.5 * rate), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        if (t >= kAtF0.from)
            x[i] = static_cast<float>(0.025 * std::sin(2 * kPi * (t < kAtF1.from ? f0 : f1) * t));
    }
    return x;
}

// Where the edit of a page is heard: the first setting of a switch or selector alone, the module
// played on long enough for an echo, a filter at 0 dB given a gain (alone, then with each setting),
// or the first pair of settings ("" where none is). For a filter given a gain, `moved` tells how its
// response moved: the gain at its old frequency before the edit against the gain at the new one
// after, which an octave's move keeps (a bell's or a shelf's shape on a log axis); "" where it
// moved as it should.
template <typename tFLOAT, int tQUALITYMODE>
std::string whereHeard(const std::vector<std::string>& alone, int index, std::string& moved)
{
    using Set = Fresh<tFLOAT, tQUALITYMODE>;
    struct Setting
    {
        int id;
        bool isBool;
        int value;
        void apply(Sn_miscCoreAccess& m) const
        {
            if (isBool)
                m.setBool(id, value != 0);
            else
                m.setInt(id, value);
        }
    };
    // Whether the edit is heard with the settings applied (and the filter given a gain), as d.
    auto heard = [&](const std::vector<Setting>& settings, bool gain, double tail, double& d) {
        Set a(alone, 48000.0f, 0), b(alone, 48000.0f, 0);
        for (Set* each : {&a, &b})
        {
            for (const Setting& s : settings)
                s.apply(*each->module(0));
            if (gain)
                giveGain(each->page(index), kGivenGainDb);
        }
        edit(*b.module(0), b.page(index), nullptr);
        differenceOf(a.play(tail), b.play(tail), &d);
        return d >= kInaudibleDb;
    };
    char text[160];
    double d = 0;
    Set probeSet(alone, 48000.0f, 0);
    std::vector<Setting> singles;
    for (const Selector& sel : selectorsOf(probeSet.engine, *probeSet.module(0)))
        for (int v : sel.others)
            singles.push_back({sel.id, sel.isBool, v});
    for (const Setting& s : singles)
        if (heard({s}, false, 0.0, d))
        {
            std::snprintf(text, sizeof text, "%d=%d(%.1fdB)", s.id, s.value, d);
            return text;
        }
    if (heard({}, false, kTail, d))
    {
        std::snprintf(text, sizeof text, "%.0fs-tail(%.1fdB)", kTail, d);
        return text;
    }
    const ovxTweakPage& page = probeSet.page(index);
    if (isFilter(page) && page.filterRecord->gainDb == 0.0f)
    {
        std::vector<Setting> with;
        bool found = heard({}, true, 0.0, d);
        for (std::size_t k = 0; !found && k < singles.size(); ++k)
            if (heard({singles[k]}, true, 0.0, d))
            {
                with.push_back(singles[k]);
                found = true;
            }
        if (found)
        {
            // The response at both frequencies: flat, given the gain, and given the gain and moved.
            const double f0 = page.filterRecord->frequency;
            const double f1 = f0 * 2.0 <= 16000.0 ? f0 * 2.0 : f0 * 0.5;
            double level[3][2] = {};
            for (int state = 0; state < 3; ++state)
            {
                Set s(alone, 48000.0f, 0);
                for (const Setting& each : with)
                    each.apply(*s.module(0));
                if (state > 0)
                    giveGain(s.page(index), kGivenGainDb);
                if (state > 1)
                    edit(*s.module(0), s.page(index), nullptr);
                const Output o = s.play(tonesAt(48000.0, f0, f1));
                level[state][0] = dB(amplitudeAt(o.left, o.rate, kAtF0, f0));
                level[state][1] = dB(amplitudeAt(o.left, o.rate, kAtF1, f1));
            }
            const double before = level[1][0] - level[0][0], after = level[2][1] - level[0][1];
            const double leftAtF0 = level[2][0] - level[0][0];
            char setting[32] = "";
            if (!with.empty())
                std::snprintf(setting, sizeof setting, "+%d=%d", with[0].id, with[0].value);
            std::snprintf(text, sizeof text, "gain+%.0fdB%s(%.1fdB) %.0fHz %+.1fdB -> %.0fHz %+.1fdB (%.0fHz now %+.1fdB)",
                          kGivenGainDb, setting, d, f0, before, f1, after, f0, leftAtF0);
            // The bell or shelf at its old frequency before and at its new one after: the same gain.
            // A filter that only part of the signal passes (a copy mixed in on attacks) gives a
            // faint gain at both, still the same.
            if (std::fabs(after - before) > 1.5)
                moved = " not-moved";
            if (before < 3.0)
                std::strncat(text, " faint", sizeof text - std::strlen(text) - 1);
            return text;
        }
    }
    int tried = 0;
    for (std::size_t i = 0; i < singles.size(); ++i)
        for (std::size_t j = i + 1; j < singles.size(); ++j)
        {
            if (singles[i].id == singles[j].id)
                continue;
            if (++tried > kMostPairs)
                return "";
            if (heard({singles[i], singles[j]}, false, 0.0, d))
            {
                std::snprintf(text, sizeof text, "%d=%d+%d=%d(%.1fdB)", singles[i].id, singles[i].value, singles[j].id,
                              singles[j].value, d);
                return text;
            }
        }
    return "";
}

template <typename tFLOAT, int tQUALITYMODE, typename tOTHER, int tOTHERMODE>
void probe(const std::string& name, const char* engineName)
{
    const std::vector<std::string> alone{name};
    const std::vector<std::string> behind{"utl_levels", name};
    Fresh<tFLOAT, tQUALITYMODE> base(alone, 48000.0f, 0);
    if (!base.ok)
    {
        std::printf("%s %s missing\n", name.c_str(), engineName);
        return;
    }
    std::vector<int> editables;
    for (std::size_t i = 0; i < base.pages.pages().size(); ++i)
        if (editable(base.pages.pages()[i]))
            editables.push_back(static_cast<int>(i));
    if (editables.empty())
        return;
    const Output baseOut = base.play();
    const Output again = Fresh<tFLOAT, tQUALITYMODE>(alone, 48000.0f, 0).play();
    Fresh<tFLOAT, tQUALITYMODE> base96(alone, 96000.0f, 0);
    const Output base96Out = base96.play();
    const Figures b = figuresOf(baseOut);
    std::printf("%s %s pages %zu repeat %s | 110Hz %.2f/%.2f dBFS h2 %.1f h3 %.1f dBc tones %.1f %.1f %.1f %.1f\n",
                name.c_str(), engineName, editables.size(), differenceOf(baseOut, again).c_str(), b.low, b.high, b.h2,
                b.h3, b.tones[0], b.tones[1], b.tones[2], b.tones[3]);
    for (int index : editables)
        for (int variant = 0; variant < (variantsOf(base.page(index).kind)); ++variant)
    {
        g_variant = variant;
        // The edit made directly, in each engine and rate it is compared in.
        Fresh<tFLOAT, tQUALITYMODE> edited(alone, 48000.0f, 0);
        const ovxTweakPage& page = edited.page(index);
        const std::vector<unsigned char> original = bytesOf(page);
        edit(*edited.module(0), page, nullptr);
        const std::vector<unsigned char> shown = bytesOf(page);
        const std::vector<unsigned char> chunk = edited.chunk();
        std::unique_ptr<unsigned char[]> p10(edited.module(0)->getModulePreset(OVX_PRESET_KIND_MODULE));
        const int p10Size = edited.module(0)->getModulePresetSize(OVX_PRESET_KIND_MODULE);
        std::unique_ptr<unsigned char[]> p11(edited.module(0)->getModulePreset(OVX_PRESET_KIND_CHAIN));
        const int p11Size = edited.module(0)->getModulePresetSize(OVX_PRESET_KIND_CHAIN);
        const Output editedOut = edited.play();
        double effectDb = 0;
        const std::string effect = differenceOf(baseOut, editedOut, &effectDb);
        const Figures e = figuresOf(editedOut);
        std::string flags, heardWith;
        // An editor only opened and closed should leave the sound as it was.
        const bool untouched = page.kind == OVX_TWEAK_POWER_SUPPLY && variant == 1;
        if (untouched)
        {
            if (effectDb >= kInaudibleDb)
                flags += " opening-changes";
        }
        else if (effectDb < kInaudibleDb)
        {
            std::string moved;
            const std::string where = whereHeard<tFLOAT, tQUALITYMODE>(alone, index, moved);
            if (where.empty())
                flags += " inaudible";
            else
                heardWith = " heard with " + where;
            flags += moved;
        }
        std::string line;
        char text[512];
        std::snprintf(text, sizeof text,
                      "%s %s page %d%s kind %d %s | effect %s d110 %+.2f/%+.2f dB dh2 %+.1f dh3 %+.1f dtones %+.1f %+.1f "
                      "%+.1f %+.1f |",
                      name.c_str(), engineName, index, variantName(page.kind, variant),
                      page.kind,
                      ovxReview::lineName(std::string(page.caption.utf8_str())).c_str(), effect.c_str(), e.low - b.low,
                      e.high - b.high, e.h2 - b.h2, e.h3 - b.h3, e.tones[0] - b.tones[0], e.tones[1] - b.tones[1],
                      e.tones[2] - b.tones[2], e.tones[3] - b.tones[3]);
        line = text;
        if (page.filterRecord)
        {
            std::snprintf(text, sizeof text, " filter type %d %.0f Hz %.1f dB |", static_cast<int>(page.filterRecord->type),
                          page.filterRecord->frequency, page.filterRecord->gainDb);
            line += text;
        }
        auto check = [&](const char* what, const Output& got, const Output& expected, const std::vector<unsigned char>& rec) {
            const std::string d = differenceOf(expected, got);
            const bool recOk = rec == shown;
            line += std::string(" ") + what + " " + d + (recOk ? "" : " rec");
            if (d != "=" || !recOk)
                flags += std::string(" ") + what;
        };
        // Module presets of both kinds, as a panel loads a file.
        for (int kind : {OVX_PRESET_KIND_MODULE, OVX_PRESET_KIND_CHAIN})
        {
            Fresh<tFLOAT, tQUALITYMODE> loaded(alone, 48000.0f, 0);
            Sn_miscCoreAccess* m = loaded.module(0);
            m->unprepare();
            const bool took = kind == OVX_PRESET_KIND_MODULE ? m->setModulePreset(p10.get(), p10Size, kind)
                                                             : m->setModulePreset(p11.get(), p11Size, kind);
            m->prepare();
            const std::vector<unsigned char> rec = bytesOf(loaded.page(index));
            check(kind == OVX_PRESET_KIND_MODULE ? (took ? "p10" : "p10-refused") : (took ? "p11" : "p11-refused"),
                  loaded.play(), editedOut, rec);
        }
        {
            Fresh<tFLOAT, tQUALITYMODE> loaded(alone, 48000.0f, 0);
            std::vector<unsigned char> rec;
            const bool took = loaded.load(chunk, index, rec);
            check(took ? "chunk" : "chunk-refused", loaded.play(), editedOut, rec);
        }
        {
            Fresh<tOTHER, tOTHERMODE> direct(alone, 48000.0f, 0);
            edit(*direct.module(0), direct.page(index), nullptr);
            const std::vector<unsigned char> directShown = bytesOf(direct.page(index));
            const Output directOut = direct.play();
            Fresh<tOTHER, tOTHERMODE> loaded(alone, 48000.0f, 0);
            std::vector<unsigned char> rec;
            const bool took = loaded.load(chunk, index, rec);
            const std::string d = differenceOf(directOut, loaded.play());
            const bool recOk = rec == directShown && directShown == shown;
            line += std::string(" other ") + (took ? "" : "refused ") + d + (recOk ? "" : " rec");
            if (d != "=" || !recOk || !took)
                flags += " other";
        }
        {
            // The edited engine itself taken to 96 kHz, against the edit made at 96 kHz.
            Fresh<tFLOAT, tQUALITYMODE> moved(alone, 48000.0f, 0);
            edit(*moved.module(0), moved.page(index), nullptr);
            moved.engine.unprepareProcessing();
            moved.engine.setExternalSampleRate(96000.0f);
            moved.engine.prepareProcessing();
            const std::vector<unsigned char> rec = bytesOf(moved.page(index));
            Fresh<tFLOAT, tQUALITYMODE> direct(alone, 96000.0f, 0);
            edit(*direct.module(0), direct.page(index), nullptr);
            const Output directOut = direct.play();
            check("rate", moved.play(), directOut, rec);
            double at96 = 0;
            differenceOf(base96Out, directOut, &at96);
            if (effectDb >= kInaudibleDb && at96 < kInaudibleDb)
                flags += " inaudible-96k";
        }
        {
            Fresh<tFLOAT, tQUALITYMODE> moved(std::vector<std::string>{name, "utl_levels"}, 48000.0f, 0);
            edit(*moved.module(0), moved.page(index), nullptr);
            moved.engine.moveModule(0, 1);
            const std::vector<unsigned char> rec = bytesOf(moved.page(index));
            Fresh<tFLOAT, tQUALITYMODE> direct(behind, 48000.0f, 1);
            edit(*direct.module(1), direct.page(index), nullptr);
            check("move", moved.play(), direct.play(), rec);
        }
        {
            Fresh<tFLOAT, tQUALITYMODE> reverted(alone, 48000.0f, 0);
            edit(*reverted.module(0), reverted.page(index), nullptr);
            edit(*reverted.module(0), reverted.page(index), &original);
            const std::string d = differenceOf(baseOut, reverted.play());
            const bool recOk = bytesOf(reverted.page(index)) == original;
            line += " revert " + d + (recOk ? "" : " rec");
            if (d != "=" || !recOk)
                flags += " revert";
        }
        {
            // The panel's "reset" of the module preset, after the edit, as the panel makes it.
            Fresh<tFLOAT, tQUALITYMODE> reset(alone, 48000.0f, 0);
            edit(*reset.module(0), reset.page(index), nullptr);
            reset.module(0)->unprepare();
            reset.module(0)->resetModulePreset();
            reset.module(0)->prepare();
            const std::string d = differenceOf(baseOut, reset.play());
            const bool recOk = bytesOf(reset.page(index)) == original;
            line += " reset " + d + (recOk ? "" : " rec");
            if (d != "=" || !recOk)
                flags += " reset";
        }
        if (!flags.empty())
            ++g_flagged;
        std::printf("%s |%s%s%s\n", line.c_str(), flags.empty() ? " ok" : " FLAG", flags.c_str(), heardWith.c_str());
        std::fflush(stdout);
    }
}

// ---- --live: a record's fields set while the module plays, against the same setting loaded fresh ----

// The input of the live comparison: silence, a 220 Hz sine at -20 dBFS from 0.3 s (the setting made
// at 0.6 s, the editor closed at 0.8 s, the sine measured from 1.0 to 1.5 s) and a plucked 110 Hz
// note at -6 dBFS from 1.5 s (measured to 2.0 s).
constexpr double kLiveSet = 0.6, kLiveClosed = 0.8, kLiveFrom = 1.0, kLiveNote = 1.5, kLiveEnd = 2.0;
const Segment kLiveSine{kLiveFrom, {220.0}};
std::vector<float> liveInput(double rate)
{
    std::vector<float> x(static_cast<std::size_t>(kLiveEnd * rate), 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        if (t >= 0.3 && t < kLiveNote)
            v = 0.1 * std::sin(2 * kPi * 220.0 * t);
        else if (t >= kLiveNote)
        {
            const double age = t - kLiveNote;
            for (int k = 1; k <= 6; ++k)
                v += 0.5 / k * std::exp(-age * (2.0 + k)) * std::sin(2 * kPi * 110.0 * k * age);
            v *= 0.5;
        }
        x[i] = static_cast<float>(v);
    }
    return x;
}
double rmsOf(const std::vector<float>& y, double rate, double from, double to, double* mean = nullptr)
{
    const std::size_t a = static_cast<std::size_t>(from * rate), b = std::min(y.size(), static_cast<std::size_t>(to * rate));
    double s = 0, m = 0;
    for (std::size_t i = a; i < b; ++i)
    {
        s += double(y[i]) * y[i];
        m += y[i];
    }
    if (mean)
        *mean = m / std::max<double>(1.0, double(b - a));
    return std::sqrt(s / std::max<double>(1.0, double(b - a)));
}
double peakOf(const std::vector<float>& y, double rate, double from, double to, bool* finite = nullptr,
              double* when = nullptr)
{
    double p = 0;
    for (std::size_t i = static_cast<std::size_t>(from * rate); i < std::min(y.size(), static_cast<std::size_t>(to * rate)); ++i)
    {
        if (finite && !std::isfinite(y[i]))
            *finite = false;
        if (std::fabs(double(y[i])) > p && when)
            *when = static_cast<double>(i) / rate;
        p = std::max(p, std::fabs(double(y[i])));
    }
    return p;
}
struct LiveFigures
{
    double sine = 0, h2 = 0, h3 = 0, note = 0, dc = 0, peak = 0, setPeak = 0, setAt = 0;
    bool finite = true;
};
LiveFigures liveFiguresOf(const Output& o)
{
    LiveFigures f;
    f.sine = dB(amplitudeAt(o.left, o.rate, kLiveSine, 220.0));
    f.h2 = dB(amplitudeAt(o.left, o.rate, kLiveSine, 440.0)) - f.sine;
    f.h3 = dB(amplitudeAt(o.left, o.rate, kLiveSine, 660.0)) - f.sine;
    f.note = dB(rmsOf(o.left, o.rate, kLiveNote, kLiveEnd));
    rmsOf(o.left, o.rate, kLiveFrom, kLiveNote, &f.dc);
    for (const auto* side : {&o.left, &o.right})
    {
        f.peak = std::max(f.peak, peakOf(*side, o.rate, 0.0, kLiveEnd, &f.finite));
        double when = 0;
        const double p = peakOf(*side, o.rate, kLiveSet, kLiveFrom, nullptr, &when);
        if (p > f.setPeak)
            f.setAt = when;
        f.setPeak = std::max(f.setPeak, p);
    }
    return f;
}

// One setting of a record page as its editor makes it (the record written, and what the editor does
// beside the store), named for the line.
struct LiveEdit
{
    std::string name;
    std::function<void(Sn_miscCoreAccess&, const ovxTweakPage&)> write;
};
template <typename tEACH>
void eachFilterOf(const ovxTweakPage& p, tEACH&& each)
{
    for (int i = 0; i < p.filterCount; ++i)
    {
        if (p.floatFilter)
            each(p.floatFilter[i]);
        if (p.doubleFilter)
            each(p.doubleFilter[i]);
    }
}
std::vector<LiveEdit> liveEditsOf(const ovxTweakPage& page)
{
    std::vector<LiveEdit> out;
    char name[96];
    switch (page.kind)
    {
    case OVX_TWEAK_GENFILTER_FLOAT:
    case OVX_TWEAK_GENFILTER_DOUBLE:
    {
        // The editor's sliders at their ends and middle, and its type list.
        // (A field the editor shows locked, as a band's gain its panel's knob sets, is left out.)
        struct Field
        {
            const char* name;
            std::size_t at;
            float values[3];
            int lock;
        };
        const Field fields[] = {
            {"freq", offsetof(ovxcFilterRecord, frequency), {1.0f, 1000.0f, 20000.0f}, ovxFilterEditorAccess::kLockFrequency},
            {"gain", offsetof(ovxcFilterRecord, gainDb), {-32.0f, 0.0f, 32.0f}, ovxFilterEditorAccess::kLockBandGain},
            {"q", offsetof(ovxcFilterRecord, q), {0.1f, 1.0f, 10.0f}, ovxFilterEditorAccess::kLockQ},
            {"level", offsetof(ovxcFilterRecord, levelDb), {-32.0f, 0.0f, 32.0f}, ovxFilterEditorAccess::kLockOverallGain}};
        for (const Field& f : fields)
            for (float v : f.values)
            {
                if (page.lockFlags & f.lock)
                    continue;
                std::snprintf(name, sizeof name, "%s=%g", f.name, v);
                const std::size_t at = f.at;
                out.push_back({name, [at, v](Sn_miscCoreAccess&, const ovxTweakPage& p) {
                                   std::memcpy(reinterpret_cast<unsigned char*>(p.filterRecord) + at, &v, 4);
                                   if (p.filterRecord->type == 0)
                                       return;
                                   eachFilterOf(p, [&](auto& filter) {
                                       using F = decltype(filter.frequency);
                                       const F x = F(ovxCrackers::fixFloat(v));
                                       if (at == offsetof(ovxcFilterRecord, frequency))
                                       {
                                           const double was = double(filter.frequency);
                                           filter.setFrequency(x);
                                           ovxcClearHistoryOnSlowerDesign(filter, was, double(filter.frequency));
                                       }
                                       else if (at == offsetof(ovxcFilterRecord, gainDb))
                                           filter.setGainDb(x);
                                       else if (at == offsetof(ovxcFilterRecord, q))
                                           filter.setQ(x);
                                       else
                                           filter.setLevelDb(x);
                                   });
                               }});
            }
        for (int type = 1; type <= 7 && !(page.lockFlags & ovxFilterEditorAccess::kLockType); ++type)
        {
            std::snprintf(name, sizeof name, "type=%d", type);
            out.push_back({name, [type](Sn_miscCoreAccess& m, const ovxTweakPage& p) {
                               const int previous = p.filterRecord->type;
                               p.filterRecord->type = type;
                               const float rate = m.getHostSampleRate();
                               eachFilterOf(p, [&](auto& filter) {
                                   using F = decltype(filter.frequency);
                                   ovxcClearHistoryOnNewDesign(filter, previous, type);
                                   if (previous == 0)
                                       filter.setFromRecord(F(rate), p.filterRecord);
                                   else
                                       filter.setType(type);
                               });
                           }});
        }
        break;
    }
    case OVX_TWEAK_SIGNAL_IO:
    {
        for (float v : {0.01f, 1.0f, 10.0f})
        {
            std::snprintf(name, sizeof name, "input-level=%g", v);
            out.push_back({name, [v](Sn_miscCoreAccess&, const ovxTweakPage& p) { p.signalRecord->nominalInputLevel = v; }});
        }
        for (int band = 0; band < 6; ++band)
        {
            auto recordOf = [band](const ovxTweakPage& p) -> ovxcFilterRecord& {
                return band < 3 ? p.signalRecord->inputShaping[band] : p.signalRecord->outputShaping[band - 3];
            };
            auto switchOf = [band](const ovxTweakPage& p) -> std::int32_t& {
                return band < 3 ? p.signalRecord->inputShapingEnable[band] : p.signalRecord->outputShapingEnable[band - 3];
            };
            std::snprintf(name, sizeof name, "%s%d-switched", band < 3 ? "in" : "out", band % 3);
            out.push_back({name, [=](Sn_miscCoreAccess&, const ovxTweakPage& p) {
                               switchOf(p) = ovxcRecordSwitch::isOn(switchOf(p)) ? 0 : ovxcRecordSwitch::kOn;
                           }});
            // Switched on with a gain, each type the list offers; on the first filter of each side
            // its sliders' ends as well.
            for (int type = 1; type <= 7; ++type)
            {
                if (band % 3 != 0 && type != 2 && type != 4 && type != 5)
                    continue;
                std::snprintf(name, sizeof name, "%s%d-on-12dB-type=%d", band < 3 ? "in" : "out", band % 3, type);
                out.push_back({name, [=](Sn_miscCoreAccess&, const ovxTweakPage& p) {
                                   switchOf(p) = ovxcRecordSwitch::kOn;
                                   recordOf(p).gainDb = 12.0f;
                                   recordOf(p).type = type;
                               }});
            }
            if (band % 3 != 0)
                continue;
            struct Field
            {
                const char* name;
                std::size_t at;
                float values[2];
            };
            const Field fields[] = {{"freq", offsetof(ovxcFilterRecord, frequency), {20.0f, 20000.0f}},
                                    {"gain", offsetof(ovxcFilterRecord, gainDb), {-32.0f, 32.0f}},
                                    {"q", offsetof(ovxcFilterRecord, q), {0.1f, 10.0f}}};
            for (const Field& f : fields)
                for (float v : f.values)
                {
                    std::snprintf(name, sizeof name, "%s%d-on-%s=%g", band < 3 ? "in" : "out", band % 3, f.name, v);
                    const std::size_t at = f.at;
                    out.push_back({name, [=](Sn_miscCoreAccess&, const ovxTweakPage& p) {
                                       switchOf(p) = ovxcRecordSwitch::kOn;
                                       if (at != offsetof(ovxcFilterRecord, gainDb))
                                           recordOf(p).gainDb = 12.0f;
                                       std::memcpy(reinterpret_cast<unsigned char*>(&recordOf(p)) + at, &v, 4);
                                   }});
                }
        }
        break;
    }
    case OVX_TWEAK_TUBE:
    {
        // Every tube of the record's kind with "Only load internals", and the amplification factor.
        const int held = page.tubeRecord->tubeType.value;
        const bool triode = std::find(std::begin(kTriodes), std::end(kTriodes), held) != std::end(kTriodes);
        for (int type : triode ? std::vector<int>(std::begin(kTriodes), std::end(kTriodes))
                               : std::vector<int>(std::begin(kPentodes), std::end(kPentodes)))
        {
            if (type == held)
                continue;
            std::snprintf(name, sizeof name, "tube=%d", type);
            out.push_back({name, [type](Sn_miscCoreAccess&, const ovxTweakPage& p) {
                               if (p.tube)
                                   loadTubeInternals(p, type);
                           }});
        }
        for (float k : {0.5f, 2.0f})
        {
            std::snprintf(name, sizeof name, "mu*%g", k);
            out.push_back({name, [k](Sn_miscCoreAccess&, const ovxTweakPage& p) { p.tubeRecord->mu.value *= k; }});
        }
        break;
    }
    case OVX_TWEAK_SPEAKERS:
        for (int model = 0; model < 9; ++model)
        {
            std::snprintf(name, sizeof name, "speaker=%d", model);
            out.push_back({name, [model](Sn_miscCoreAccess&, const ovxTweakPage& p) { *p.speakerType = model; }});
        }
        for (int count : {1, 2, 4})
        {
            std::snprintf(name, sizeof name, "count=%d", count);
            out.push_back({name, [count](Sn_miscCoreAccess&, const ovxTweakPage& p) { p.cabinetRecord->speakerCount.value = count; }});
        }
        break;
    case OVX_TWEAK_CABINET_BOX:
        for (float k : {0.5f, 2.0f})
        {
            std::snprintf(name, sizeof name, "depth*%g", k);
            out.push_back({name, [k](Sn_miscCoreAccess&, const ovxTweakPage& p) { p.cabinetRecord->depth.value *= k; }});
        }
        break;
    case OVX_TWEAK_MICROPHONE:
        for (int model = 0; model < 20; model += 3)
        {
            std::snprintf(name, sizeof name, "mic=%d", model);
            out.push_back({name, [model](Sn_miscCoreAccess&, const ovxTweakPage& p) { p.microphoneRecord->model.value = model; }});
        }
        for (float k : {0.25f, 4.0f})
        {
            std::snprintf(name, sizeof name, "distance*%g", k);
            out.push_back({name, [k](Sn_miscCoreAccess&, const ovxTweakPage& p) { p.microphoneRecord->distance.value *= k; }});
        }
        break;
    default: break;
    }
    return out;
}

// A record of a stored block that no page edits, set through a module preset: the pedal's coupling
// and inter-stage filters, whose type only a stored block gives.
struct BlockEdit
{
    const char* module;
    const char* name;
    std::size_t at;
};
const BlockEdit kBlockEdits[] = {{"ped_tolbek", "coupling", offsetof(PED_TOLBEK_DATA, coupling) + 16},
                                 {"ped_tolbek", "inter-stage", offsetof(PED_TOLBEK_DATA, interStage) + 16}};

template <typename tFLOAT, int tQUALITYMODE>
struct LiveRun
{
    using Set = Fresh<tFLOAT, tQUALITYMODE>;
    const std::vector<std::string>& alone;
    float rate;
    // The input through an engine, `midway` run on it at the setting's time and `closed` at the
    // editor's close.
    Output play(Set& s, const std::function<void(Set&)>& midway, const std::function<void(Set&)>& closed)
    {
        const std::vector<float> in = liveInput(rate);
        s.engine.finishRamps();
        for (auto* each : s.engine.modules())
            ovxFactoryPhrase::runOutFades(*each);
        Output o;
        o.rate = rate;
        o.left = in;
        o.right = in;
        const std::size_t set = static_cast<std::size_t>(kLiveSet * rate), close = static_cast<std::size_t>(kLiveClosed * rate);
        bool setDone = false, closeDone = false;
        for (std::size_t from = 0; from < in.size(); from += kBlock)
        {
            if (!setDone && from >= set)
            {
                setDone = true;
                if (midway)
                    midway(s);
            }
            if (!closeDone && from >= close)
            {
                closeDone = true;
                if (closed)
                    closed(s);
            }
            const int n = static_cast<int>(std::min<std::size_t>(kBlock, in.size() - from));
            float* io[2] = {o.left.data() + from, o.right.data() + from};
            s.engine.processReplacing(io, io, n);
            s.engine.runOnSilence();
        }
        return o;
    }
    // A module preset loaded as its panel loads one.
    static void loadPreset(Set& s, const std::vector<unsigned char>& blob)
    {
        Sn_miscCoreAccess* m = s.module(0);
        m->unprepare();
        m->setModulePreset(blob.data(), static_cast<int>(blob.size()), OVX_PRESET_KIND_MODULE);
        m->prepare();
    }
    static std::vector<unsigned char> presetOf(Sn_miscCoreAccess& m)
    {
        std::unique_ptr<unsigned char[]> p(m.getModulePreset(OVX_PRESET_KIND_MODULE));
        const int size = m.getModulePresetSize(OVX_PRESET_KIND_MODULE);
        return std::vector<unsigned char>(p.get(), p.get() + size);
    }
    // What the setting `blob` (its module preset) plays loaded fresh, against the same made while
    // playing (`live`); one line.
    void compare(const std::string& what, const LiveFigures& base, const std::vector<unsigned char>& blob, const Output& live)
    {
        Set fresh(alone, rate, 0);
        loadPreset(fresh, blob);
        const LiveFigures f = liveFiguresOf(play(fresh, nullptr, nullptr)), l = liveFiguresOf(live);
        std::string flags;
        if (!f.finite || !l.finite)
            flags += " not-finite";
        if (std::fabs(l.sine - f.sine) > 1.0 && std::max(l.sine, f.sine) > -100)
            flags += " sine";
        if (std::fabs(l.note - f.note) > 1.0 && std::max(l.note, f.note) > -100)
            flags += " note";
        for (double d : {l.h2 - f.h2, l.h3 - f.h3})
            if (std::fabs(d) > 3.0 && std::max(l.sine + l.h2, f.sine + f.h2) > -90)
                flags += " harmonics";
        if (f.sine < -100 && base.sine > -80)
            flags += " silent";
        // Far over what the setting plays fresh and the module played before it, or beyond any
        // level a setting gives.
        if (l.peak > 4.0 * std::max(f.peak, base.peak) || std::max(l.peak, f.peak) > 100.0)
            flags += " runaway";
        if (std::fabs(l.dc) > 0.01 && std::fabs(l.dc) > 10 * std::fabs(base.dc))
            flags += " dc";
        const double heldPeak = std::max(base.setPeak, f.setPeak);
        if (l.setPeak > heldPeak * 2.0 && l.setPeak > 1e-3)
            flags += " jump";
        if (!flags.empty())
            ++g_flagged;
        std::printf("%s | fresh sine %.1f dBFS h2 %.1f h3 %.1f note %.1f dc %.2g peak %.2f | live %+.2f %+.1f %+.1f "
                    "%+.2f dc %.2g set-peak %.2f at %.3f s over %.2f |%s%s\n",
                    what.c_str(), f.sine, f.h2, f.h3, f.note, f.dc, f.peak, l.sine - f.sine, l.h2 - f.h2, l.h3 - f.h3,
                    l.note - f.note, l.dc, l.setPeak, l.setAt, heldPeak, flags.empty() ? " ok" : " FLAG", flags.c_str());
        std::fflush(stdout);
    }
};

template <typename tFLOAT, int tQUALITYMODE>
void probeLive(const std::string& name, const char* engineName, float rate)
{
    const std::vector<std::string> alone{name};
    using Set = Fresh<tFLOAT, tQUALITYMODE>;
    LiveRun<tFLOAT, tQUALITYMODE> run{alone, rate};
    Set base(alone, rate, 0);
    if (!base.ok)
        return;
    const LiveFigures b = liveFiguresOf(run.play(base, nullptr, nullptr));
    if (!b.finite)
        ++g_flagged;
    char head[160];
    std::snprintf(head, sizeof head, "%s %s %.0f", name.c_str(), engineName, rate);
    std::printf("%s default | sine %.1f dBFS h2 %.1f h3 %.1f note %.1f dc %.2g\n", head, b.sine, b.h2, b.h3, b.note, b.dc);
    for (std::size_t index = 0; index < base.pages.pages().size(); ++index)
        for (const LiveEdit& e : liveEditsOf(base.page(static_cast<int>(index))))
        {
            const int at = static_cast<int>(index);
            const bool again = reprepares(base.page(at).kind);
            // Through the page, as its editor makes it while the module plays.
            Set live(alone, rate, 0);
            std::vector<unsigned char> blob;
            const Output viaPage = run.play(
                live,
                [&](Set& s) {
                    e.write(*s.module(0), s.page(at));
                    if (s.page(at).kind == OVX_TWEAK_SIGNAL_IO && s.page(at).signalStage)
                        s.page(at).signalStage->setRecord(s.page(at).signalRecord);
                },
                [&](Set& s) {
                    if (again)
                    {
                        s.module(0)->unprepare();
                        s.module(0)->prepare();
                    }
                    blob = run.presetOf(*s.module(0));
                });
            const std::string what = std::string(head) + " page " + std::to_string(at) + " " +
                                     ovxReview::lineName(std::string(base.page(at).caption.utf8_str())) + " " + e.name;
            run.compare(what + " page", b, blob, viaPage);
            // Through a module preset loaded while the module plays.
            Set preset(alone, rate, 0);
            const Output viaPreset = run.play(preset, [&](Set& s) { run.loadPreset(s, blob); }, nullptr);
            run.compare(what + " preset", b, blob, viaPreset);
        }
    for (const BlockEdit& edit : kBlockEdits)
        if (name == edit.module)
            for (int type = 0; type <= 11; ++type)
            {
                std::vector<unsigned char> blob = run.presetOf(*base.module(0));
                // The block lies at the end of the module preset.
                const std::size_t block = blob.size() - static_cast<std::size_t>(base.module(0)->presetDataSize());
                std::memcpy(blob.data() + block + edit.at, &type, 4);
                Set preset(alone, rate, 0);
                const Output viaPreset = run.play(preset, [&](Set& s) { run.loadPreset(s, blob); }, nullptr);
                run.compare(std::string(head) + " block " + edit.name + " type=" + std::to_string(type) + " preset", b,
                            blob, viaPreset);
            }
}

} // namespace

int main(int argc, char** argv)
{
    ovxReview::ProbeCommand command;
    bool live = false;
    std::vector<float> rates;
    if (!command.start(argc, argv,
                       "ovxTweakEditProbe --data <data folder> [--live [--rate R]...] [--rt|--md] [--shard K/N] [module...]",
                       [&](const std::string& arg, int& i) {
                           if (arg == "--live")
                               return live = true;
                           if (arg == "--rate" && i + 1 < argc)
                           {
                               rates.push_back(std::stof(argv[++i]));
                               return true;
                           }
                           return false;
                       }))
        return 2;
    if (rates.empty())
        rates = {44100.0f, 96000.0f};
    for (const std::string& name : command.shardOf(command.namedOrPlayable()))
    {
        if (live)
        {
            for (float rate : rates)
            {
                if (command.realtime)
                    probeLive<float, 0>(name, "RT", rate);
                if (command.mixdown)
                    probeLive<double, 1>(name, "MD", rate);
            }
            continue;
        }
        if (command.realtime)
            probe<float, 0, double, 1>(name, "RT");
        if (command.mixdown)
            probe<double, 1, float, 0>(name, "MD");
    }
    std::printf("flagged %d\n", g_flagged);
    return 0;
}
