#pragma once
// The phase of a slow sweep at a fast rate. A phase kept in single precision and moved on by a
// small increment every sample rounds each step to its own last place: a 0.1 Hz sweep of a
// 256-entry table at 384 kHz moves 6.7e-5 entries a sample, 4.4 units of the last place over the
// table's upper half and 8.7 over the quarter below, so the sweep runs several per cent off its
// rate (a flanger's 0.0775 Hz 5 % slow at 384 kHz, 5 % fast at 768 kHz). Where the real-time
// engine runs faster than 96 kHz a sweep carries its phase in double precision beside the owner's
// own phase, which then only shows it; up to 96 kHz the phase runs in single precision as it
// always has, so what is played at 44.1 to 96 kHz stays the same bit for bit. The mix-down engine
// keeps its phases in double precision anyway and never takes the fine step.
//
// A phase the owner sets between steps (a restart, a stereo width, a cleared NaN) is taken up at
// the next step: the fine value follows whatever the owner's phase holds when it differs from what
// the last step left there.
//
// Threads: the owner's. setup on its preparation path, advance on the audio thread.

#include <cmath>
#include <type_traits>

template <typename tFLOAT>
class ovxcSweepPhase
{
public:
    // The fastest rate at which the real-time engine's sweeps keep their single-precision phase.
    static constexpr double kSingleUpTo = 96000.0;

    // Whether a phase of this sample type at this rate takes the fine step.
    static constexpr bool wanted(double sampleRate) noexcept
    {
        return std::is_same_v<tFLOAT, float> && sampleRate > kSingleUpTo;
    }

    // For a new rate: the fine step where wanted(sampleRate), the owner's single-precision step
    // elsewhere. The fine value starts again from the owner's phase. No allocation.
    void setup(double sampleRate) noexcept
    {
        m_fine = wanted(sampleRate);
        m_value = 0;
        m_shown = 0;
    }

    bool fine() const noexcept { return m_fine; }

    // Audio thread: the phase moved on by `increment`. Without the fine step phase + increment in
    // the sample type, exactly the owner's own step (its reads and wraps stay its own); with it the
    // double-precision value moved on and brought into 0 .. period, shown in the sample type (never
    // at the period itself).
    tFLOAT advance(tFLOAT phase, tFLOAT increment, double period) noexcept
    {
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            if (m_fine)
                return fineStep(phase, [increment, period](double v) {
                    v += static_cast<double>(increment);
                    if (v >= period)
                        v -= period;
                    else if (v < 0)
                        v += period;
                    if (!(v >= 0 && v < period))
                    {
                        // Far outside the period (or not a number): wrap in one step.
                        v = std::isfinite(v) ? std::fmod(v, period) : 0.0;
                        if (v < 0)
                            v += period;
                        if (!(v < period))
                            v = 0;
                    }
                    // Rounded up to the period, the shown phase starts the next turn.
                    return static_cast<tFLOAT>(v) < static_cast<tFLOAT>(period) ? v : 0.0;
                });
        }
        return phase + increment;
    }

    // Audio thread: a position that is no turning phase (a sweep between two ends) moved on by the
    // owner's own step, `step(value)` for a value of the sample type or a double: the sample type's
    // value without the fine step, the double-precision one with it.
    template <typename tSTEP>
    tFLOAT move(tFLOAT value, tSTEP&& step) noexcept
    {
        if constexpr (std::is_same_v<tFLOAT, float>)
        {
            if (m_fine)
                return fineStep(value, step);
        }
        return step(value);
    }

private:
    template <typename tSTEP>
    tFLOAT fineStep(tFLOAT value, tSTEP&& step) noexcept
    {
        if (value != m_shown)
            m_value = static_cast<double>(value);  // set by the owner since the last step
        double v = step(m_value);
        if (!std::isfinite(v))
            v = 0;
        m_value = v;
        m_shown = static_cast<tFLOAT>(v);
        return m_shown;
    }

    double m_value = 0;  // the phase in double precision
    tFLOAT m_shown = 0;  // what the last fine step gave the owner
    bool m_fine = false;
};
