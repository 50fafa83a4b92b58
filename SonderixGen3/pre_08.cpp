/*
 * Extends a shared four-triode chain with four voicing shelves and a presence shelf driven by a
 * knob. The m_filters table puts the chain's five shelves and these five filters under one index,
 * so a single routine can design all ten. A presence change takes one of two routes: setFloat
 * designs a spare set and then installs it, while setOwnParameter redesigns the live filters
 * directly. Both store the knob in the settings block, from which OnPrepare rebuilds the filters.
 */
#include "pre_08.h"

#include "ovxcGenericNative.h"

#include <algorithm>
#include <bit>
#include <utility>

namespace
{
constexpr const char* kSource = "SonderixGen3/pre_08";
constexpr snd3VoicingShelf kVoicing[4] = {
    {true, 4000.0f, 14.0f, 8.8f},  // after the tone stack and the 0.15
    {false, 2000.0f, -2.8f, 0.0f},
    {false, 320.0f, 11.0f, 0.0f},
    {false, 60.0f, 3.0f, 0.0f},
};
}  // namespace

using ovxCrackers::fixFloat;

snd3PresenceShelf snd3PresenceOf(float knob) noexcept
{
    const float p = snd3PreampKnob(knob) * 0.1f;
    const float r = std::max(22000.0f + 25000.0f * p, 1e-12f);
    return {1.0f / (r * 6.283185f * 3e-9f), 6.0f * p - 10.0f};
}

// The order of this table is a contract with setupFilters: 0 to 4 are the chain's shelves, 5 to 8
// the local ones and 9 the presence. The entries point into this very object, so a memberwise copy
// would still refer to the filters of the source.
template <typename tFLOAT, int tQUALITYMODE>
pre_08<tFLOAT, tQUALITYMODE>::pre_08(Sn_miscNativeAccess* engine)
    : Base(engine, "pre_08", "Tonestack (Red)"),
      m_filters{&this->chain.voicing[0], &this->chain.voicing[1], &this->chain.voicing[2], &this->chain.voicing[3],
                &this->chain.voicing[4],
                &voicing[0],       &voicing[1],       &voicing[2],       &voicing[3],       &presence}
{
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_08<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    PRE_08_DATA& block = this->m_preset;
    snd3FourTriodeSignalDefaults(block.signal);
    block.levelDb = 0.0f;
    block.gain = 5.0f;
    snd3ToneDefaults(block.tonestack, 7.0f, 6);
    block.tonestack.knob4 = 5.0f;
    block.presence = 5.0f;
    snd3FourTriodeTubeDefaults(block.input, block.triode2, block.triode3, block.triode4);
}

// Works on pointers, so the same code can design the live filters or the spare set; the caller
// chooses by the bank it passes.
template <typename tFLOAT, int tQUALITYMODE>
void pre_08<tFLOAT, tQUALITYMODE>::setupFilters(Filter* const (&bank)[kFilterCount], tFLOAT rate, float presenceKnob)
{
    for (int i = 0; i < 5; ++i)
        snd3DesignVoicing(*bank[i], rate, kSnd3FrontVoicing[i]);
    for (int i = 0; i < 4; ++i)
        snd3DesignVoicing(*bank[5 + i], rate, kVoicing[i]);
    const snd3PresenceShelf shelf = snd3PresenceOf(presenceKnob);
    bank[9]->initHighShelfCentred(rate, tFLOAT(shelf.hz), tFLOAT(shelf.gainDb), tFLOAT(0.5f));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_08<tFLOAT, tQUALITYMODE>::installFilters(const Filter (&designed)[kFilterCount])
{
    for (int i = 0; i < kFilterCount; ++i)
    {
        Filter& live = *m_filters[i];
        // Assigning the design replaces the whole filter, past samples included. They are
        // therefore saved first and copied back afterwards; without that the filter would resume
        // from the spare's history and the output could jump.
        Filter history = live;
        live = designed[i];
        std::copy(std::begin(history.x1), std::end(history.x1), std::begin(live.x1));
        std::copy(std::begin(history.x2), std::end(history.x2), std::begin(live.x2));
        std::copy(std::begin(history.y1), std::end(history.y1), std::begin(live.y1));
        std::copy(std::begin(history.y2), std::end(history.y2), std::begin(live.y2));
    }
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_08<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    SND3_PREPARE_SCOPE(kSource, "pre_08");
    PRE_08_DATA& block = this->m_preset;
    const tFLOAT rate = this->rate();
    this->configureFront(rate);
    setupFilters(m_filters, rate, block.presence);
    // The stored settings follow the filter design; presence is sent separately on the next line.
    this->reapplyStoredParameters();
    this->setFloat(OVX_PARAM_PREAMP_PRESENCE, fixFloat(block.presence));
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_08<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    this->chain.clearNonFinite();
    ovxcClearNonFiniteStages(voicing, presence);
}

template <typename tFLOAT, int tQUALITYMODE>
void pre_08<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    const tFLOAT g = this->outputGain;
    snd3ForEachSample<tFLOAT>(buffers, frames, channelCount, [&](tFLOAT x, int c) {
        x = this->chain.process(x, c) * tFLOAT(0.15f);
        // Array order is signal order here, so the shelves run from 0 to 3 before the presence
        // shelf.
        for (Filter& f : voicing)
            x = f.processFirstOrder(x, c);
        x = presence.processFirstOrder(x, c);
        return this->chain.signal.processOutput(x, c) * g;
    });
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_08<tFLOAT, tQUALITYMODE>::setFloat(int id, float value)
{
    // Two ids address the same presence value; both must be tested here and in the own-parameter
    // methods, or one of them would miss this route.
    if (id != OVX_PARAM_PREAMP_PRESENCE && id != OVX_PARAM_PREAMP_PRESENCE_OLD)
        return Core::setFloat(id, value);
    // The stored presence (its bits, so a NaN compares equal to itself) and the rate the designs are
    // for; a change of either meanwhile makes the change in place.
    auto snapshot = [this] {
        return std::make_pair(std::bit_cast<std::uint32_t>(this->m_preset.presence), this->rate());
    };
    // The design uses the rate from the snapshot, not the current one, so the filters match
    // exactly the state that is compared later. Writing goes to the spares alone, and the live
    // filters keep running untouched.
    auto build = [&](const std::pair<std::uint32_t, tFLOAT>& before) {
        Filter* bank[kFilterCount];
        for (int i = 0; i < kFilterCount; ++i)
            bank[i] = &m_spareFilters[i];
        setupFilters(bank, before.second, value);
    };
    // The stored knob and the filters change in the same step, so the block never describes a
    // presence other than the one installed.
    auto install = [&] {
        this->m_preset.presence = value;
        installFilters(m_spareFilters);
        return true;
    };
    // The fallback goes through the ordinary parameter path, which designs for whatever rate is
    // current by then.
    auto inPlace = [&] { return this->setParameter(id, value, 0, false); };
    return snd3ChangeBuiltAside(*this, m_spare, snapshot, build, install, inPlace);
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_08<tFLOAT, tQUALITYMODE>::setOwnParameter(int id, float value)
{
    // A false result tells the caller that the id does not belong to this class.
    if (id != OVX_PARAM_PREAMP_PRESENCE && id != OVX_PARAM_PREAMP_PRESENCE_OLD)
        return false;
    this->m_preset.presence = value;
    setupFilters(m_filters, this->rate(), value);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool pre_08<tFLOAT, tQUALITYMODE>::getOwnParameter(int id, float* f)
{
    if (id != OVX_PARAM_PREAMP_PRESENCE && id != OVX_PARAM_PREAMP_PRESENCE_OLD)
        return false;
    return this->readFloat(this->m_preset.presence, f);
}

void pre_08_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("pre_08", pre_08, OVX_CATEGORY_PREAMPS);
}

template class pre_08<float, 0>;
template class pre_08<double, 1>;
