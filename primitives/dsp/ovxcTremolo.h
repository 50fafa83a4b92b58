#pragma once
// The tremolo: a per-channel LFO read from a 256-entry gain table, in two modes.
//  - Plain: the sample times a shaped LFO, whose rising and falling halves run faster than the
//    period and then hold at crest or trough (sine towards square).
//  - Tube: the LFO becomes a negative grid bias added to the input of a triode stage; a second,
//    identical stage gets the bias alone and is subtracted; a 15 Hz high pass takes the rest.
// The table holds gains 1 - (1 - (sin + 1) / 2) x K: 1 at entry 64 (crest), 1 - K at 192 (trough).
// K is 0.1 x depth wherever the depth is set, at setup and live (setDepth).
//
// Threads: one owner. setup and the live setters on its preparation or parameter path, the
// per-sample steps on the audio thread (never at the same time). Only setup may allocate (the
// triode stages' tables).

#include "ovxCrackers.h"
#include "ovxcRecordFields.h"
#include "ovxcGenfilter.h"
#include "ovxcStageLaneSet.h"
#include "ovxcSweepPhase.h"
#include "ovxcTube3.h"
#include "ovxcTube3Lanes.h"
#include "ovxcZine.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// 40 bytes, little-endian, the first 40 bytes of the tremolo pedal's preset block.
struct ovxcTremoloRecord : ovxcStoredRecord<ovxcTremoloRecord, 40>
{
    float speed = 0;                  // LFO, Hz
    float depth = 0;                  // 0..10
    float speedUp = 0;                // steepness of the rising half (plain mode), 0..10
    float speedDown = 0;              // steepness of the falling half (plain mode), 0..10
    std::uint8_t reserved16[4] = {};  // not read
    std::int32_t mode = 0;            // switch word: 2006 = tube mode
    std::uint8_t reserved24[16] = {}; // not read
};
static_assert(sizeof(ovxcTremoloRecord) == ovxcTremoloRecord::kSize);
static_assert(offsetof(ovxcTremoloRecord, mode) == 20);
static_assert(std::is_trivially_copyable_v<ovxcTremoloRecord>);

template <typename tFLOAT, int tQUALITYMODE>
class ovxcTremolo
{
public:
    // Plain sine table, phases 0, nothing set up. Any thread.
    ovxcTremolo();
    virtual ~ovxcTremolo() = default;

    ovxcTremolo(const ovxcTremolo&) = delete;
    ovxcTremolo& operator=(const ovxcTremolo&) = delete;

    // Everything from the record: phases restart at 0, the table is rebuilt with K = 0.1 x depth,
    // the stages and the high pass are designed for the rate. The record's speed is held within
    // half the sample rate either way.
    void setup(tFLOAT sampleRate, const ovxcTremoloRecord& record);

    // At the start of every block: a change of the channel count starts channel 1 in phase with 0.
    void setChannelCount(int channels) noexcept
    {
        if (channels == lastChannelCount)
            return;
        lastChannelCount = channels;
        basePhase[1] = basePhase[0];
        outPhase[1] = outPhase[0];
    }

    // Audio thread: the plain LFO (output phase at the plain rate); returns x times the gain.
    tFLOAT nextLfo(tFLOAT x, int channel) noexcept
    {
        outPhase[channel] = outSweep[channel].advance(outPhase[channel], increment, 256);
        return lfo.read(outPhase[channel]) * x;
    }

    // Audio thread: the shaped LFO gain.
    tFLOAT nextShapedLfo(int channel) noexcept
    {
        tFLOAT& base = basePhase[channel];
        tFLOAT& out = outPhase[channel];
        base = wrap(baseSweep[channel].advance(base, increment, 256));
        ovxcSweepPhase<tFLOAT>& outStep = outSweep[channel];
        if (base >= windowLow && base <= windowHigh)
        {
            // The falling half: run ahead at factorDown, then wait at the trough.
            if (out <= windowHigh)
                out = outStep.advance(out, increment * factorDown, 256);
        }
        else if (out <= windowLow || out >= windowHigh)
        {
            // The rising half (192 through 256 to 64): run ahead at factorUp, then wait at the crest.
            out = outStep.advance(out, increment * factorUp, 256);
        }
        return lfo.read(out);
    }

    // The tube mode's two stages side by side on the lanes of one vector, a channel at a time,
    // over a run of samples: a set over inputStage and lfoStage, in that order.
    using TubeLanes = ovxcTube3Lanes<double, 1>;
    using TubeSet = ovxcStageLaneSet<TubeLanes>;
    TubeSet tubeSet() noexcept { return TubeSet(inputStage, lfoStage); }

    // Audio thread: one sample in the current mode.
    tFLOAT process(tFLOAT x, int channel) noexcept;
    // The same, the tube mode's stages stepped on the lanes of `stages` (from tubeSet()) where it
    // can take them; the same bits.
    tFLOAT process(tFLOAT x, int channel, TubeSet& stages) noexcept;

    // Live changes between blocks; phases and stage states are kept.
    void setSpeed(float hz);
    // K = 0.1 x depth, the same factor as setup's.
    void setDepth(float depth);
    // The gain table of a depth (K = 0.1 x depth), into any 256 values: a table built aside, which
    // setTable then copies in. No allocation.
    static void depthTable(tFLOAT* values, float depth) noexcept;
    void setTable(const tFLOAT* values) noexcept;
    // The table for an explicit K (gains between 1 - scale and 1).
    void setDepthScale(tFLOAT scale);
    void setSpeedUp(float v);
    void setSpeedDown(float v);
    void setTubeMode(bool on) noexcept { tubeMode = on; }


    tFLOAT sampleRate;
    ovxcTremoloRecord record;
    ovxcZine<256, tFLOAT, tQUALITYMODE> lfo;
    tFLOAT outPhase[2];     // table entries, 0..256: the phase both modes read
    tFLOAT basePhase[2];    // the plain-rate phase that steers the shaping
    ovxcSweepPhase<tFLOAT> outSweep[2];   // the phases' steps (double precision at a fast rate)
    ovxcSweepPhase<tFLOAT> baseSweep[2];
    tFLOAT increment;       // speed x 256 / sampleRate
    tFLOAT factorUp;        // speedUp + 1.1
    tFLOAT factorDown;      // speedDown + 1.1
    tFLOAT windowLow;       // 64
    tFLOAT windowHigh;      // 192
    std::int32_t lastChannelCount;
    ovxcTube3<double, 1> inputStage;  // fed with the input plus the bias (double in both engines)
    ovxcTube3<double, 1> lfoStage;    // fed with the bias alone
    bool tubeMode;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> highPass;

private:
    // The tube mode's sample, its two stages stepped by stages(u, bias) into {input stage's
    // output, bias stage's output}.
    template <typename tSTAGES>
    tFLOAT tubeSample(tFLOAT x, int channel, tSTAGES&& stages) noexcept;

    // Into 0..256: one step for ordinary phases, a remainder for far ones (never a long loop).
    static tFLOAT wrap(tFLOAT p) noexcept
    {
        if (p >= tFLOAT(256))
            p -= tFLOAT(256);
        else if (p < 0)
            p += tFLOAT(256);
        if (p >= 0 && p < tFLOAT(256))
            return p;
        if (!std::isfinite(p))
            return 0;
        p = std::fmod(p, tFLOAT(256));
        if (p < 0)
            p += tFLOAT(256);
        return p < tFLOAT(256) ? p : tFLOAT(0);
    }

    tFLOAT clampedIncrement(float hz) const noexcept;
};

extern template class ovxcTremolo<float, 0>;
extern template class ovxcTremolo<double, 1>;
