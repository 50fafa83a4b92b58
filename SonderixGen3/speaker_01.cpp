/*
 * Simulates a loudspeaker in a cabinet picked up by a microphone, followed by a bass and a treble
 * shelf. The preset block m_block holds the settings, and OnPrepare derives the filters and the
 * model from it. processBlock lowers the level, runs the model in single precision and applies the
 * shelves, for one or two channels. Parameter changes go into the block and straight to the part
 * they concern, while the cabinet, speaker and microphone records are handed to their editors by
 * address.
 */
#include "speaker_01.h"

#include "convolver.h"

#include "ovxCrackers.h"
#include "ovxTrace.h"
#include "ovxcFilterHistory.h"
#include "ovxcGenericNative.h"
#include "ovxcLaneLoops.h"
#include "ovxcSectionLanes.h"
#include "ovxSpeakerModelEditors.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kSource = "SonderixGen3/speaker_01";
constexpr float kBassFrequency = 80.0f;
constexpr float kTrebleFrequency = 4150.0f;
// Used for both shelves. A Q this low gives a wide, gentle transition around each frequency.
constexpr float kShelfQ = 0.25f;
constexpr float kInputScale = 0.1f;   // the model runs at a tenth of the chain's level

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
speaker_01<tFLOAT, tQUALITYMODE>::speaker_01(Sn_miscNativeAccess* engine) : Core(engine)
{
    // Zeroes the whole block, padding included, before the defaults go in. OnGetPreset copies it
    // out as raw bytes, so fields writeDefaults does not name have a definite value.
    std::memset(static_cast<void*>(&m_block), 0, sizeof m_block);
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_01<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    // Sets only the fields named here and leaves the rest of the block as it is. Cabinet sizes are
    // in metres: a height of 0.55 is reported by getParameter as 55 centimetres.
    m_block.speaker.type = 4;
    m_block.cabinet.height = 0.55f;
    m_block.cabinet.width = 0.4f;
    m_block.cabinet.depth = 0.22f;
    m_block.cabinet.speakerCount = 1;
    m_block.microphone.distance = 0.15f;
    m_block.microphone.position = 0.05f;
    m_block.microphone.angle = 0.0f;
    m_block.microphone.on = 1;
    m_block.microphone.model = 1;
    m_block.bassDb = 0.0f;
    m_block.trebleDb = 0.0f;
    m_block.dist.stressA = 1.2f;
    m_block.dist.stressB = 2.4f;
}

template <typename tFLOAT, int tQUALITYMODE>
bool speaker_01<tFLOAT, tQUALITYMODE>::setPresetBlock(const unsigned char* data, int size)
{
    // Data that cannot be read as a block gives the defaults and is still answered with true. The
    // filters and the model are not touched here; they take up the new block at the next
    // OnPrepare.
    if (!ovxReadPresetBlock(&m_block, kPresetSize, data, size))
        writeDefaults();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
unsigned char* speaker_01<tFLOAT, tQUALITYMODE>::OnGetPreset()
{
    return ovxCopyPresetBlock(&m_block, kPresetSize);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_01<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "speaker_01<double, 1>::OnPrepare" : "speaker_01<float, 0>::OnPrepare");
    const float fs = this->getHostSampleRate();
    const tFLOAT rate = tFLOAT(fs);

    // A preparation starts from silence: nothing a damaged block left behind survives it.
    m_model.clearState();
    ovxcClearHistory(m_bassFilter);
    ovxcClearHistory(m_trebleFilter);

    // Both shelves are set up completely from the block, so values stored by setPresetBlock or by
    // setParameter before the first preparation take effect here.
    m_bassFilter.setSampleRate(rate);
    m_bassFilter.setFrequency(tFLOAT(kBassFrequency));
    m_bassFilter.setType(OVX_FILTER_LOW_SHELF);
    m_bassFilter.setQ(tFLOAT(kShelfQ));
    m_bassFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(m_block.bassDb)));
    m_trebleFilter.setSampleRate(rate);
    m_trebleFilter.setFrequency(tFLOAT(kTrebleFrequency));
    m_trebleFilter.setType(OVX_FILTER_HIGH_SHELF);
    m_trebleFilter.setQ(tFLOAT(kShelfQ));
    m_trebleFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(m_block.trebleDb)));

    m_model.loadModelFile(fs, m_block.speaker.type);
    m_model.m_cabinet.prepare(fs, m_block.cabinet);
    // The microphone's preparation takes the cabinet record as well, so a change to the cabinet
    // concerns this call and not just the one above.
    m_model.m_miking.prepare(fs, m_block.microphone, m_block.cabinet);
    m_model.prepareDistStage1(fs, m_block.dist);
    m_model.prepareDistStage2(fs, m_block.dist);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_01<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (frames <= 0 || buffers == nullptr)
        return;
    // A count above two is cut to two: with six channels the first two buffers are processed and
    // the others stay as they came.
    const int n = std::clamp(channelCount, 1, 2);
    // The model runs in single precision in both builds, two channels side by side; the bass then
    // the treble shelf follow it in the module's own precision. In the single-precision build the
    // buffers are the model's own samples and the shelves close its last cascade.
    auto run = [&]<int tCOUNT>(std::integral_constant<int, tCOUNT>) {
        // The channel count is a template value because it sizes these arrays and selects the
        // model's one- or two-channel path at compile time. Entry 0 is the bass shelf and entry 1
        // the treble shelf, which is also the order they are applied in.
        ovxcCascadeSection<Filter, tCOUNT> shelf[2];
        tFLOAT* channels[tCOUNT];
        for (int c = 0; c < tCOUNT; ++c)
        {
            shelf[0].filter[c] = &m_bassFilter;
            shelf[1].filter[c] = &m_trebleFilter;
            // Both channels use the same two filter objects; the slot gives each channel its own
            // number within them.
            shelf[0].slot[c] = shelf[1].slot[c] = c;
            channels[c] = buffers[c].data;
        }
        shelf[0].biquad = shelf[1].biquad = false;
        auto model = [&](float* const (&x)[tCOUNT], int m, const ovxcCascadeSection<Filter, tCOUNT>* after, int afterCount) {
            if constexpr (tCOUNT == 2)
                m_model.processPair(x[0], x[1], m, after, afterCount);
            else
                m_model.processBlock(x[0], m, 0, after, afterCount);
        };
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            // Scales the samples in place, so the model and the shelves handed to it work directly
            // on the caller's buffers.
            for (float* x : channels)
                ovxcInLanes<float>(frames, [&](int i, auto l) {
                    ovxcStore(x + i, ovxcLoad<decltype(l)>(x + i) * kInputScale);
                });
            model(channels, frames, shelf, 2);
        }
        else
        {
            // The double-precision samples pass through fixed stack arrays in runs of at most 256,
            // so no block size needs an allocation. A block of 600 frames goes as 256, 256 and 88.
            constexpr int kRun = 256;
            float scaled[tCOUNT][kRun];
            float* runs[tCOUNT];
            for (int c = 0; c < tCOUNT; ++c)
                runs[c] = scaled[c];
            for (int at = 0; at < frames; at += kRun)
            {
                const int m = std::min(kRun, frames - at);
                for (int c = 0; c < tCOUNT; ++c)
                    for (int i = 0; i < m; ++i)
                        scaled[c][i] = static_cast<float>(channels[c][at + i] * tFLOAT(kInputScale));
                // No shelves are handed over here: they have to work in double precision, and the
                // model's samples are floats.
                model(runs, m, nullptr, 0);
                for (int c = 0; c < tCOUNT; ++c)
                    for (int i = 0; i < m; ++i)
                        channels[c][at + i] = tFLOAT(scaled[c][i]);
            }
            // Runs once over the whole block, after every run has been written back to the
            // channels as double.
            ovxcSectionLanesRun<tFLOAT>(shelf, 2, channels, frames);
        }
    };
    if (n == 2)
        run(std::integral_constant<int, 2>{});
    else
        run(std::integral_constant<int, 1>{});
}

template <typename tFLOAT, int tQUALITYMODE>
bool speaker_01<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool)
{
    const float fs = this->getHostSampleRate();
    switch (id)
    {
    case OVX_PARAM_BASS_ADJUST:
        m_block.bassDb = f;
        // The block keeps the value as it was given, and only the filter gets the adjusted one.
        // OnPrepare applies the same adjustment, so the shelf's gain is the same after a
        // preparation.
        m_bassFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(f)));
        return true;
    case OVX_PARAM_TREBLE_ADJUST:
        m_block.trebleDb = f;
        m_trebleFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(f)));
        return true;
    case OVX_PARAM_STRESS_A:
        m_block.dist.stressA = f;
        // Before a sample rate is known the value is only stored, and OnPrepare builds the stage
        // from it later. Each of the two stress values rebuilds its own stage and leaves the other
        // alone.
        if (fs > 0.0f)
            m_model.prepareDistStage1(fs, m_block.dist);
        return true;
    case OVX_PARAM_STRESS_B:
        m_block.dist.stressB = f;
        if (fs > 0.0f)
            m_model.prepareDistStage2(fs, m_block.dist);
        return true;
    default:
        // 251 to 256 are read-only: the editors change them.
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool speaker_01<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int* i, bool* b)
{
    // Set only by the cases that break. The integer and boolean cases return on their own, and an
    // unknown id returns false before this is read.
    float value;
    switch (id)
    {
    case OVX_PARAM_BASS_ADJUST: value = m_block.bassDb; break;
    case OVX_PARAM_TREBLE_ADJUST: value = m_block.trebleDb; break;
    case OVX_PARAM_STRESS_A: value = m_block.dist.stressA; break;
    case OVX_PARAM_STRESS_B: value = m_block.dist.stressB; break;
    // In centimetres (never an infinity, whatever a damaged block stores).
    case OVX_PARAM_CABINET_WIDTH: value = ovxcScaledKnobValue(m_block.cabinet.width, 100.0f); break;
    case OVX_PARAM_CABINET_HEIGHT: value = ovxcScaledKnobValue(m_block.cabinet.height, 100.0f); break;
    case OVX_PARAM_CABINET_DEPTH: value = ovxcScaledKnobValue(m_block.cabinet.depth, 100.0f); break;
    case OVX_PARAM_SPEAKER_COUNT:
        // The output pointers may be null: the id is still answered with true, and nothing is
        // written.
        if (i)
            *i = m_block.cabinet.speakerCount;
        return true;
    case OVX_PARAM_MICROPHONE_MODEL:
        if (i)
            *i = m_block.microphone.model;
        return true;
    case OVX_PARAM_MICROPHONE_ON:
        // In use whenever the word is not 0, as the model and the microphone editor read it.
        if (b)
            *b = m_block.microphone.on != 0;
        return true;
    default:
        return false;
    }
    // The common exit of the float parameters; the value goes through fixFloat before the caller
    // sees it.
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_01<tFLOAT, tQUALITYMODE>::attachCabinetBoxEditor(wxWindow* editor)
{
    // The editor gets the address of the module's own record and not a copy, so it works on the
    // live block. A window that is not this kind of editor gives null and is left alone.
    if (auto* e = ovxSpeakerModelEditorOf<ovxCabinetBoxEditor>(editor))
        e->setStruct(&m_block.cabinet, this);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_01<tFLOAT, tQUALITYMODE>::attachSpeakersEditor(wxWindow* editor)
{
    // This editor needs two places in the block: the cabinet record and the speaker type, which is
    // stored outside it.
    if (auto* e = ovxSpeakerModelEditorOf<ovxSpeakersEditor>(editor))
        e->setStruct(&m_block.cabinet, &m_block.speaker.type.value, this);
}

template <typename tFLOAT, int tQUALITYMODE>
void speaker_01<tFLOAT, tQUALITYMODE>::attachMikingEditor(wxWindow* editor)
{
    if (auto* e = ovxSpeakerModelEditorOf<ovxMikingEditor>(editor))
        e->setStruct(&m_block.microphone, this);
}

// The member definitions are in a source file, so only these two combinations exist for the
// linker. Another precision or quality mode needs its own line here.
template class speaker_01<float, 0>;
template class speaker_01<double, 1>;

void speaker_01_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("speaker_01", speaker_01, OVX_CATEGORY_SPEAKERS);
}
