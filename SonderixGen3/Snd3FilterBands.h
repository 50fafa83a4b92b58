#pragma once
// The parametric bands of the equaliser modules (fx_01 with three, eq8 with eight): each band is one
// generic filter with an on/off switch and an order switch (the design's biquad or its first-order
// section), run in series on every channel in place. The stored part of a bank lies at the start
// of the module's preset block; the bank owns the run-time flags and the filters (one filter per
// band, with a history slot per channel).
//
// Threads: prepare and the parameter operations under the engine lock (OnPrepare, setParameter);
// process on the audio thread under the same lock. Nothing here allocates.

#include "Snd3ModuleSupport.h"
#include "ovxModuleCoreInfo.h"
#include "ovxcFilterHistory.h"
#include "ovxcFilterRecord.h"
#include "ovxcGenfilter.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// The stored bands: the on/off words, the order words, then one filter record per band.
template <int tBANDS>
struct snd3FilterBandsBlock
{
    std::int32_t enableSwitch[tBANDS];       // switch words: the band runs
    std::int32_t secondOrderSwitch[tBANDS];  // switch words: the biquad runs, else the first-order section
    ovxcFilterRecord filterRecord[tBANDS];   // frequency, gain, Q, level, type
};

// The parameter ids of the eight bands (the three-band module answers the first three).
struct snd3BandIds
{
    static constexpr int frequency[8] = {11, 15, 64, 77, 83, 89, 95, 101};
    static constexpr int gain[8] = {12, 16, 65, 78, 84, 90, 96, 102};
    static constexpr int q[8] = {13, 17, 66, 79, 85, 91, 97, 103};
    static constexpr int type[8] = {14, 18, 67, 80, 86, 92, 98, 104};
    static constexpr int enable[8] = {61, 62, 63, 76, 82, 88, 94, 100};
    static constexpr int secondOrder[8] = {73, 74, 75, 81, 87, 93, 99, 105};
};

// How a bank turns a chosen type into a design and a sample step.
enum class snd3BandTypes
{
    // Types 2 and 3 run as the centred shelves 8 and 9; every type runs the plain sections.
    centredShelves,
    // Every type as chosen; the shelves 10 and 11 (a low or high pass mixed with its input by the
    // shelf gain) run that mix after either section, so their gain is heard.
    passShelves,
};

template <typename tFLOAT, int tQUALITYMODE, int tBANDS, snd3BandTypes tTYPES>
class snd3FilterBands
{
public:
    using Filter = ovxcGenfilter<tFLOAT, tQUALITYMODE>;
    using Stored = snd3FilterBandsBlock<tBANDS>;
    using Buffer = ovxcSampleBuffer<tFLOAT>;
    static constexpr int kBands = tBANDS;

    // The stored defaults of one band: off, second order, an equaliser at 0 dB, Q 0.7, level 0 dB.
    static void writeDefaults(Stored& stored, int band, float frequency)
    {
        stored.enableSwitch[band] = 0;
        stored.secondOrderSwitch[band] = ovxcRecordSwitch::kOn;
        snd3SetFilterRecord(stored.filterRecord[band], frequency, 0.0f, 0.7f, OVX_FILTER_EQUALIZER);
    }

    // The type a filter is designed as for a chosen type.
    static int designedType(int chosen)
    {
        if constexpr (tTYPES == snd3BandTypes::centredShelves)
            return chosen == OVX_FILTER_LOW_SHELF ? OVX_FILTER_LOW_SHELF_CENTRED
                                                  : (chosen == OVX_FILTER_HIGH_SHELF ? OVX_FILTER_HIGH_SHELF_CENTRED : chosen);
        else
            return chosen;
    }

    // Flags and designs from the stored bands at the sample rate; the histories are kept, except
    // where a non-finite sample left them unable to recover, and where a band's designed type or
    // its order changed (a module preset loaded or reset while playing), as under the knobs.
    void prepare(const Stored& stored, tFLOAT sampleRate)
    {
        m_sampleRate = sampleRate;
        for (int n = 0; n < tBANDS; ++n)
        {
            Filter& filter = m_bandFilter[n];
            const bool secondOrder = ovxcRecordSwitch::isOn(stored.secondOrderSwitch[n]);
            ovxcClearHistoryOnNewDesign(filter, m_secondOrderOn[n], secondOrder);
            m_bandOn[n] = ovxcRecordSwitch::isOn(stored.enableSwitch[n]);
            m_secondOrderOn[n] = secondOrder;
            ovxcRedesign(filter, [&](Filter& f) {
                snd3DesignFromRecord(f, sampleRate, stored.filterRecord[n]);
                f.setType(designedType(stored.filterRecord[n].type));
            });
            ovxcClearNonFinite(filter);
        }
    }

    // One parameter write: the block field takes the value as given, the band follows at once.
    // Answers whether the id is one of the bank's.
    bool setParameter(Stored& stored, int id, float f, int i, bool b)
    {
        for (int n = 0; n < tBANDS; ++n)
        {
            ovxcFilterRecord& record = stored.filterRecord[n];
            Filter& filter = m_bandFilter[n];
            if (id == snd3BandIds::enable[n])
            {
                stored.enableSwitch[n] = b ? ovxcRecordSwitch::kOn : 0;
                m_bandOn[n] = b;
            }
            else if (id == snd3BandIds::secondOrder[n])
            {
                stored.secondOrderSwitch[n] = b ? ovxcRecordSwitch::kOn : 0;
                ovxcClearHistoryOnNewDesign(filter, m_secondOrderOn[n], b);  // the other section starts afresh
                m_secondOrderOn[n] = b;
            }
            // A band stored as type 0 is off: its filter is the neutral one, designed for no rate in
            // particular, and stays so while its knobs move; given a type it is designed whole, from
            // everything its knobs show, at the bank's rate.
            else if (id == snd3BandIds::frequency[n])
            {
                record.frequency = f;
                if (record.type != OVX_FILTER_OFF)
                    filter.setFrequency(tFLOAT(f));  // the filter holds it to its band; NaN changes nothing
            }
            else if (id == snd3BandIds::gain[n])
            {
                record.gainDb = f;
                if (record.type != OVX_FILTER_OFF && !std::isnan(f))  // as the filter's setter: NaN keeps the design
                    filter.setGainDb(tFLOAT(snd3HeldFilterGainDb(f)));
            }
            else if (id == snd3BandIds::q[n])
            {
                record.q = f;
                if (record.type != OVX_FILTER_OFF && !std::isnan(f))
                    filter.setQ(tFLOAT(snd3HeldFilterQ(f)));
            }
            else if (id == snd3BandIds::type[n])
            {
                const bool wasOff = record.type == OVX_FILTER_OFF;
                // Another design starts from silence (a knob turned to and fro built the ring of the
                // old history up without bound).
                ovxcClearHistoryOnNewDesign(filter, record.type, i);
                record.type = i;
                // Turned off (type 0, the bottom of the type's range for a host or a controller):
                // the neutral filter at once, as the block plays once prepared again, rather than
                // the last design kept on.
                if (i == OVX_FILTER_OFF || wasOff)
                    snd3DesignFromRecord(filter, m_sampleRate, record);
                if (i != OVX_FILTER_OFF)
                    filter.setType(designedType(i));
            }
            else
                continue;
            return true;
        }
        return false;
    }

    // One parameter read from the block (floats sanitised). Answers whether the id is the bank's.
    bool getParameter(const Stored& stored, int id, float* f, int* i, bool* b) const
    {
        for (int n = 0; n < tBANDS; ++n)
        {
            const ovxcFilterRecord& record = stored.filterRecord[n];
            if (id == snd3BandIds::enable[n])
                *b = ovxcRecordSwitch::isOn(stored.enableSwitch[n]);
            else if (id == snd3BandIds::secondOrder[n])
                *b = ovxcRecordSwitch::isOn(stored.secondOrderSwitch[n]);
            else if (id == snd3BandIds::frequency[n])
                *f = ovxCrackers::fixFloat(record.frequency);
            else if (id == snd3BandIds::gain[n])
                *f = ovxCrackers::fixFloat(record.gainDb);
            else if (id == snd3BandIds::q[n])
                *f = ovxCrackers::fixFloat(record.q);
            else if (id == snd3BandIds::type[n])
                *i = record.type;
            else
                continue;
            return true;
        }
        return false;
    }

    // Audio thread: every enabled band in order over the first one or two channels, in place.
    void process(Buffer* buffers, int frames, int channelCount) noexcept
    {
        const int channels = channelCount < 2 ? channelCount : 2;
        for (int c = 0; c < channels; ++c)
        {
            tFLOAT* samples = buffers[c].data;
            for (int k = 0; k < frames; ++k)
            {
                tFLOAT x = samples[k];
                if (!snd3IsFinite(x))
                    continue;  // passes as it came and settles in no filter
                for (int n = 0; n < tBANDS; ++n)
                {
                    if (!m_bandOn[n])
                        continue;
                    Filter& filter = m_bandFilter[n];
                    const tFLOAT y = m_secondOrderOn[n] ? filter.processBiquad(x, c) : filter.processFirstOrder(x, c);
                    if constexpr (tTYPES == snd3BandTypes::passShelves)
                    {
                        if (filter.type == OVX_FILTER_LOW_SHELF_LP || filter.type == OVX_FILTER_HIGH_SHELF_HP)
                        {
                            x = y + (x - y) * filter.shelfGain;
                            continue;
                        }
                    }
                    x = y;
                }
                samples[k] = x;
            }
        }
    }

    bool bandOn(int band) const { return m_bandOn[band]; }
    bool secondOrderOn(int band) const { return m_secondOrderOn[band]; }
    Filter& bandFilter(int band) { return m_bandFilter[band]; }
    const Filter& bandFilter(int band) const { return m_bandFilter[band]; }

private:
    // Read per sample; derived from the block by prepare, kept in step by setParameter.
    bool m_bandOn[tBANDS] = {};
    tFLOAT m_sampleRate = tFLOAT(44100);   // as the bank was last prepared
    bool m_secondOrderOn[tBANDS] = {};
    Filter m_bandFilter[tBANDS];
};

// The equaliser modules' class: a preset block that starts with the stored bands, and a bank that
// the block drives. The module gives its name, its defaults and the scope of its OnPrepare.
template <typename tFLOAT, int tQUALITYMODE, typename tBLOCK, int tBANDS, snd3BandTypes tTYPES>
class snd3FilterBandsModule : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, tBLOCK>;
    using Buffer = typename Base::Buffer;
    using Bands = snd3FilterBands<tFLOAT, tQUALITYMODE, tBANDS, tTYPES>;

    using Base::Base;

    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // Switches and designs from the block at the engine's rate; the filter histories are kept
    // where a band keeps its designed type and order.
    void OnPrepare() override
    {
        ovxScopeTrace scope(sourceFile(), __LINE__, prepareScope());
        m_bands.prepare(this->m_preset.bands, tFLOAT(this->getHostSampleRate()));
    }
    void processBlock(Buffer* buffers, int frames, int channelCount) override
    {
        m_bands.process(buffers, frames, channelCount);
    }
    // Six ids a band (snd3BandIds): frequency, gain, Q, type, on/off, order.
    bool setParameter(int id, float f, int i, bool b) override
    {
        return m_bands.setParameter(this->m_preset.bands, id, f, i, b);
    }
    bool getParameter(int id, float* f, int* i, bool* b) override
    {
        return m_bands.getParameter(this->m_preset.bands, id, f, i, b);
    }

    const Bands& bands() const { return m_bands; }

protected:
    // "SonderixGen3/<module>", and "<module><float, 0>::OnPrepare" or "<module><double, 1>::OnPrepare".
    virtual const char* sourceFile() const = 0;
    virtual const char* prepareScope() const = 0;

    Bands m_bands;
};
