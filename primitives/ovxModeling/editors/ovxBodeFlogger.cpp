/*
 * Drives a signal path with a repeated sine sweep, captures blocks at several probes and compares
 * their spectra. In each step log is called for the reference first, then the path runs, then the
 * other probes are logged. Full blocks move from working to completed, and computeBode reads only
 * the completed ones. The reference is known to log by its line, but adaptLevel and showGraphs
 * take it to be probe 0, so it must be the first probe ever logged.
 */
#include "ovxBodeFlogger.h"

#include "FFTReal.h"
#include "ovxAutoGraph.h"
#include "ovxMultipleBodePresenter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The sweep's constants assume 44100 Hz whatever rate the plot is later given: 1 Hz at the first
// stored sample (2 pi taken as 6.283), half the rate after one capture.
constexpr double kStartIncrement = 6.283 / 44100.0;
constexpr double kEndRatio = 22050.0;
// The level the adaptation aims the path's largest output swing at.
constexpr double kTargetSwing = 0.01;
// The bins' angles fold by pi in single precision once they jump by 0.95 of it.
constexpr double kHalfTurn = 3.141592502593994;
constexpr double kFoldThreshold = 2.984512877464294;
constexpr double kQuarterTurn = 1.570796251296997;

// Folds the angle into a half turn: (1, 1) and (-1, -1) both give pi/4, so the result is known
// only modulo pi and computeBode unwraps in steps of pi. A zero real part is handled apart to
// avoid the division; (0, 0) gives +pi/2.
double angleOf(double re, double im)
{
    if (re != 0.0)
        return std::atan(im / re);
    return im >= 0.0 ? kQuarterTurn : -kQuarterTurn;
}
}  // namespace

template <typename T, int tQUALITY>
ovxBodeFloggerProbe<T, tQUALITY>::ovxBodeFloggerProbe(std::int32_t lineKey, const char* text, std::int32_t length)
    : line(lineKey), name(text ? text : ""), working(length), completed(length),
      writePosition(-ovxBodeFlogger<T, tQUALITY>::kSettling)
{
}

template <typename T, int tQUALITY>
ovxBodeFlogger<T, tQUALITY>::ovxBodeFlogger()
{
    // Sets the increment and ratio from their initial zeros; without it the sine would stand still
    // at phase 0.
    restartSweep();
}

template <typename T, int tQUALITY>
ovxBodeFlogger<T, tQUALITY>::~ovxBodeFlogger()
{
    m_length = 0;
    m_probes.clear();
}

template <typename T, int tQUALITY>
void ovxBodeFlogger<T, tQUALITY>::restartSweep()
{
    m_phase = 0.0;
    m_increment = kStartIncrement;
    // The ratio multiplies the increment once per sample, so m_length steps make up the factor
    // 22050. For 32768 samples it is about 1.000305, and the sweep is only near 148 Hz halfway
    // through.
    m_ratio = std::pow(kEndRatio, 1.0 / static_cast<double>(m_length));
}

template <typename T, int tQUALITY>
void ovxBodeFlogger<T, tQUALITY>::adaptLevel()
{
    // The other probes have not yet logged this step: their working blocks are read as they stand.
    double deviation = 0.0;
    for (std::size_t p = 1; p < m_probes.size(); ++p)
    {
        const T* values = m_probes[p]->working.data;
        double peak = 0.0, sum = 0.0;
        for (std::int32_t i = 0; i < m_length; ++i)
        {
            peak = std::max(peak, static_cast<double>(values[i]));
            sum += static_cast<double>(values[i]);
        }
        // The mean is taken off so that a constant offset does not count: a peak of 0.52 about a
        // mean of 0.5 gives 0.02.
        deviation = std::max(deviation, peak - sum / m_length);
    }
    const double aim = deviation != 0.0 ? kTargetSwing / deviation : 1.0;
    // A higher level is approached by half the distance, a lower one is taken at once: from 0.001,
    // an aim of 1 gives 0.5005, an aim of 0.0005 gives 0.0005.
    m_amplitude = aim >= m_amplitude ? (aim + m_amplitude) / 2.0 : aim;
}

template <typename T, int tQUALITY>
void ovxBodeFlogger<T, tQUALITY>::log(T* sample, bool enabled, std::int32_t line, const char* name)
{
    if (!enabled || !sample || m_length <= 0)
        return;
    ovxBodeFloggerProbe<T, tQUALITY>* probe = nullptr;
    for (auto& candidate : m_probes)
        if (candidate->line == line)
        {
            probe = candidate.get();
            break;
        }
    if (!probe)
    {
        // A new probe starts its own settling count here. Probes must therefore be logged from the
        // same step on as the reference, or their blocks cover a different stretch of the sweep.
        m_probes.push_back(std::make_unique<ovxBodeFloggerProbe<T, tQUALITY>>(line, name, m_length));
        probe = m_probes.back().get();
    }
    const bool reference = line == kReferenceLine;
    if (reference)
    {
        // Silence while settling lets the path's tail from the last sweep die away. The phase does
        // not advance, so stored sample 0 is the start of the sweep.
        if (probe->writePosition < 0)
            *sample = T(0);
        else
        {
            *sample = static_cast<T>(m_amplitude * std::sin(m_phase));
            m_phase += m_increment;
            m_increment *= m_ratio;
        }
    }
    if (probe->writePosition >= 0)
        probe->working[probe->writePosition] = *sample;
    if (++probe->writePosition == m_length)
    {
        std::memcpy(probe->completed.data, probe->working.data, sizeof(T) * static_cast<std::size_t>(m_length));
        probe->writePosition = -kSettling;
        if (reference)
        {
            // The level changes only between captures, so one sweep has one amplitude throughout.
            // The other probes complete their blocks later in this same step; a response computed
            // before that would pair blocks of different sweeps.
            adaptLevel();
            restartSweep();
        }
    }
}

template <typename T, int tQUALITY>
typename ovxBodeFlogger<T, tQUALITY>::Bode ovxBodeFlogger<T, tQUALITY>::computeBode(int probeIndex,
                                                                                    int referenceIndex) const
{
    Bode result;
    const int count = probeCount();
    if (probeIndex < 0 || probeIndex >= count || referenceIndex < 0 || referenceIndex >= count || m_length < 2)
        return result;
    const std::int32_t n = m_length, half = n / 2;
    std::vector<double> probeIn(probe(probeIndex).completed.data, probe(probeIndex).completed.data + n);
    std::vector<double> referenceIn(probe(referenceIndex).completed.data, probe(referenceIndex).completed.data + n);
    std::vector<double> probeSpectrum(n), referenceSpectrum(n);
    FFTReal<double> transform(n);
    transform.forwardTransform(probeSpectrum.data(), probeIn.data());
    transform.forwardTransform(referenceSpectrum.data(), referenceIn.data());

    result.magnitude = std::make_unique<double[]>(half);
    result.phase = std::make_unique<double[]>(half);
    double previous = 0.0;
    for (std::int32_t k = 0; k < half; ++k)
    {
        // The transform stores the negated imaginary parts after the real ones.
        const double reP = probeSpectrum[k], imP = k == 0 ? 0.0 : -probeSpectrum[half + k];
        // Bin 0 of a real signal has no imaginary part, and slot half holds the real part of the
        // bin at half the rate, so zero is used instead.
        const double reR = referenceSpectrum[k], imR = k == 0 ? 0.0 : -referenceSpectrum[half + k];
        const double mp = 10000.0 * std::sqrt(reP * reP + imP * imP);
        // The factor 10000 cancels in the ratio, except where 0.0001 replaces a silent reference
        // bin to avoid dividing by zero.
        double mr = 10000.0 * std::sqrt(reR * reR + imR * imR);
        if (mr == 0.0)
            mr = static_cast<double>(0.0001f);
        const float ratio = static_cast<float>(mp / mr);
        // A ratio of 0.5 gives about -6 dB. Zero or NaN yields the lowest float, so no infinity
        // gets into the curve.
        result.magnitude[k] = ratio > 0.0f ? static_cast<double>(static_cast<float>(std::log(ratio) * 4.328f * 2.0f))
                                           : static_cast<double>(-3.4028235e38f);
        double d = angleOf(reP, imP) - angleOf(reR, imR);
        // Follows on from the bin before: with previous at 1.5, a difference of -1.6 jumps by -3.1
        // and is raised by pi to about 1.54. Jumps within the threshold are kept, and the curve
        // may run beyond pi.
        while (d - previous > kFoldThreshold)
            d -= kHalfTurn;
        while (d - previous < -kFoldThreshold)
            d += kHalfTurn;
        result.phase[k] = d;
        previous = d;
    }
    return result;
}

template <typename T, int tQUALITY>
void ovxBodeFlogger<T, tQUALITY>::show(wxWindow* parent, float sampleRate, const wxString& title)
{
    if (!parent)
        return;
    if (title.empty())
        showPresenter(parent, sampleRate);
    else
        showGraphs(parent, sampleRate, title);
}

template <typename T, int tQUALITY>
wxString ovxBodeFlogger<T, tQUALITY>::probeLabel(std::int32_t line, const std::string& name)
{
    wxString label = line < 0 ? wxString("Reference") : wxString::Format("Probe at line: %d", line);
    if (!name.empty())
        label += " (" + wxString::FromUTF8(name.c_str()) + ")";
    return label;
}

template <typename T, int tQUALITY>
void ovxBodeFlogger<T, tQUALITY>::showPresenter(wxWindow* parent, float sampleRate)
{
    ovxMultipleBodePresenter presenter(parent, 10000, wxGetTranslation("ovxMultipleBodePresenter"),
                                       wxDefaultPosition, wxSize(400, 300),
                                       wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER);
    for (const auto& probe : m_probes)
        presenter.addProbe(probe->completed.data, m_length, sampleRate, probeLabel(probe->line, probe->name), "Hz",
                           sampleRate / 2.0f);
    for (const wxString& path : m_spiceFiles)
        presenter.loadSpiceFile(path);
    presenter.ShowModal();
}

template <typename T, int tQUALITY>
void ovxBodeFlogger<T, tQUALITY>::showGraphs(wxWindow* parent, float sampleRate, const wxString& title)
{
    const std::int32_t half = m_length / 2;
    for (int i = 1; i < probeCount(); ++i)
    {
        Bode bode = computeBode(i, 0);
        if (!bode.magnitude || half < 2)
            continue;
        // Bin 0 is the constant part; copying its neighbour keeps an offset in the path from
        // stretching the plotted range.
        bode.magnitude[0] = bode.magnitude[1];
        bode.phase[0] = bode.phase[1];
        // Shown, not computed: a silent bin is drawn at the floor, not at the most negative float.
        for (std::int32_t k = 0; k < half; ++k)
            if (!(bode.magnitude[k] >= kShownFloorDb))
                bode.magnitude[k] = kShownFloorDb;
        // The sweep is fixed in radians per sample, so it reaches half of whatever rate is given:
        // at 96000 Hz it runs from about 2.2 Hz to 48000 Hz.
        ovxAutoGraph::showGraph(parent, bode.magnitude.get(), static_cast<std::size_t>(half), 0.0f, sampleRate / 2.0f,
                                ovxAutoGraph::kAlwaysKey, bode.phase.get(), 8.0f, "dB", "Radians", "Hz", title);
    }
}

// The member definitions stand in this source file, so another type or quality needs its own
// instantiation here to link.
template class ovxBodeFloggerProbe<double, 1>;
template class ovxBodeFlogger<double, 1>;
