#pragma once
// Timing and gain law of an RMS compressor: one-pole time constants, an attack/release pair, a
// threshold/ratio gain computer with a smoothed overshoot, and an RMS averager. The compressor
// modules embed ovxCompressorRMS by value, call the setters when they prepare or a parameter moves,
// and run computeGain inline in their sample loops.
//
// Threads: setters and computeGain run on the owner's serialised paths, never at the same time.
// Nothing here allocates or locks; exponentials for coefficients are computed only in setters.

#include <cmath>
#include <limits>

// One-pole time constant: s = x + (s - x) x coefficient, coefficient = exp(-1000 / (ms x fs)).
template <typename T, int n>
class EnvelopeDetector
{
public:
    EnvelopeDetector(T timeConstantMs, T sampleRate);
    virtual ~EnvelopeDetector() = default;

    // Stores the value as it is (no floor) and recomputes the coefficient.
    virtual void setTimeConstant(T ms);
    virtual T getTimeConstant() const { return timeConstantMs; }
    virtual void setSampleRate(T fs);
    virtual T getSampleRate() const { return sampleRate; }
    // A time constant or rate of 0 gives coefficient 0: the smoothed value follows its input.
    virtual T updateCoefficient();

    T sampleRate;
    T timeConstantMs;
    T coefficient;
};

template <typename T, int n>
class AttRelEnvelope
{
public:
    AttRelEnvelope();
    virtual ~AttRelEnvelope() = default;

    // Attack and release are floored at 0.1 ms.
    virtual void setAttack(T ms);
    virtual T getAttack() const { return attack.getTimeConstant(); }
    virtual void setRelease(T ms);
    virtual T getRelease() const { return release.getTimeConstant(); }
    virtual void setSampleRate(T fs);
    virtual T getSampleRate() const { return attack.getSampleRate(); }

    EnvelopeDetector<T, n> attack;
    EnvelopeDetector<T, n> release;
};

// Threshold and ratio. `ratio` is the factor of the overshoot in dB minus one: 1 leaves the signal
// alone, 0.25 is 4:1, 0 holds the level at the threshold (modules store 1 / user ratio).
template <typename T, int n>
class SimpleComp : public AttRelEnvelope<T, n>
{
public:
    virtual void setThresholdDb(T dB) { thresholdDb = dB; }
    virtual void setRatio(T r) { ratio = r; }
    virtual T getThresholdDb() const { return thresholdDb; }
    virtual T getRatio() const { return ratio; }
    virtual void resetState() = 0;

    T thresholdDb = 0;
    T ratio = 1;
    T envelopeDb;  // smoothed overshoot above the threshold in dB

protected:
    SimpleComp();
};

template <typename T, int n>
class SimpleCompRms : public SimpleComp<T, n>
{
public:
    void setSampleRate(T fs) override;
    void resetState() override;
    // The RMS window in ms, used as it is (no floor).
    virtual void setRmsWindow(T ms) { rmsAverager.setTimeConstant(ms); }
    virtual T getRmsWindow() const { return rmsAverager.getTimeConstant(); }

    // Audio thread, once per sample frame. `power` is L^2 + R^2, or 2 x^2 for a mono signal so
    // that it reads the level of the same signal on both channels. Returns the linear gain.
    T computeGain(T power) noexcept
    {
        // The 1e-25 offsets keep the logarithm finite on silence and both states off zero; the
        // constants and transcendentals run in double precision in both instances.
        const T p = static_cast<T>(static_cast<double>(power) + 1e-25);
        meanSquare = p + (meanSquare - p) * rmsAverager.coefficient;
        if (!(meanSquare <= std::numeric_limits<T>::max()))
            meanSquare = static_cast<T>(1e-25);  // a NaN or infinite input must not stick
        const double levelDb =
            std::log(static_cast<double>(std::fabs(std::sqrt(meanSquare))) + 1e-25) * 8.685889638065037;
        const T difference = static_cast<T>(levelDb) - this->thresholdDb;
        const T over = static_cast<T>(static_cast<double>(difference > 0 ? difference : T(0)) + 1e-25);
        const T c = over > this->envelopeDb ? this->attack.coefficient : this->release.coefficient;
        this->envelopeDb = over + (this->envelopeDb - over) * c;
        return static_cast<T>(std::exp((static_cast<double>(this->envelopeDb) - 1e-25) *
                                       static_cast<double>(this->ratio - T(1)) * 0.11512925464970228));
    }

    EnvelopeDetector<T, n> rmsAverager;  // its time constant is the RMS window
    T meanSquare;                        // smoothed detector power

protected:
    SimpleCompRms();
};

// The compressor the modules embed: 44100 Hz, attack 10 ms, release 100 ms, RMS window 5 ms,
// threshold 0 dB, ratio 1 until their preparation says otherwise.
template <typename T, int n>
class ovxCompressorRMS final : public SimpleCompRms<T, n>
{
public:
    ovxCompressorRMS() = default;
};

extern template class EnvelopeDetector<float, 0>;
extern template class EnvelopeDetector<double, 1>;
extern template class AttRelEnvelope<float, 0>;
extern template class AttRelEnvelope<double, 1>;
extern template class SimpleComp<float, 0>;
extern template class SimpleComp<double, 1>;
extern template class SimpleCompRms<float, 0>;
extern template class SimpleCompRms<double, 1>;
extern template class ovxCompressorRMS<float, 0>;
extern template class ovxCompressorRMS<double, 1>;
