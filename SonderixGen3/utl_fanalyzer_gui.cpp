/*
 * Turns the captured samples into a level curve on a timer. OnPoll counts ticks down and, when one
 * is due, calls analyse, which leaves its result in m_shown; OnPoll draws that as curve 0, and
 * OnHold puts the same data into curves 1 to 3. m_fAxisRate records the rate the axis was last set
 * for, so a change can restart the mean, remap the held curves and move the axis, in that order.
 */
#include "utl_fanalyzer_gui.h"

#include "Sn_miscCoreAccess.h"
#include "ovxControl.h"
#include "ovxCrackers.h"
#include "ovxGraph.h"
#include "ovxPushButton.h"
#include "ovxTrace.h"
#include "utl_fanalyzer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The linear value of the floor on the system's dB scale (8.656 ln).
const double kFloorMagnitude = std::exp(-22.181147);
// Ticks of 50 ms: 15 make 750 ms of idle delay, and the 10 of slow mode make 500 ms between
// analyses.
constexpr int kIdleCountdown = 15;
constexpr int kSlowTicks = 10;
const char* const kHolds[3] = {"IDS_HOLD1", "IDS_HOLD2", "IDS_HOLD3"};
const wxColour kHoldColours[3] = {wxColour(22, 22, 122), wxColour(122, 22, 22), wxColour(22, 122, 22)};

bool isDenormalOrZero(float x)
{
    // The mask keeps the eight exponent bits. They are all zero just for zeros and subnormals of
    // either sign, so the smallest normal number already gives false.
    return (std::bit_cast<std::uint32_t>(x) & 0x7F800000u) == 0;
}
}   // namespace

utl_fanalyzer_gui::utl_fanalyzer_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                                     const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "utl_fanalyzer_background.jpg", "IDS_UTL_FANALYZER_GUI",
                   {
                       {"IDS_ALINEARITY", ovxGuiKind::Value, OVX_PARAM_ANALYSER_LINEARITY, false},
                       {"IDS_DB_OFFSET", ovxGuiKind::Value, OVX_PARAM_ANALYSER_DB_OFFSET, false},
                       {"IDS_BUILD_MEAN", ovxGuiKind::Switch, OVX_PARAM_ANALYSER_MEAN, false},
                       {"IDS_SLOW", ovxGuiKind::Switch, OVX_PARAM_ANALYSER_SLOW, false},
                   }),
      m_samples(kPoints + 8, 0.0f), m_spectrum(kPoints, 0.0f), m_shown(kBins, kFloorDb), m_meanSum(kBins, 0.0)
{
    setPollInterval(kPollMs);
    startPolling(kPollMs, nullptr);
}

utl_fanalyzer_gui::~utl_fanalyzer_gui() = default;

float utl_fanalyzer_gui::levelOf(double magnitude)
{
    // The negated comparison sends a NaN to the floor as well, and zero never reaches the
    // logarithm.
    if (!(magnitude >= kFloorMagnitude))
        return kFloorDb;
    // Magnitude 1 reads 0 dB; 1024 has a natural logarithm of 6.931 and reads about 60.0 dB.
    return static_cast<float>(std::log(magnitude) * 4.328 * 2.0);
}

float utl_fanalyzer_gui::drawnFrequency(int j, float rate)
{
    // At 48000 Hz bin 0 lies at 1 Hz and bin 1024 at 1 + 0.5 * 23999 = 12000.5 Hz. Bin 2047 ends
    // one step short of half the rate.
    return 1.0f + static_cast<float>(j) / static_cast<float>(kBins) * (rate * 0.5f - 1.0f);
}

void utl_fanalyzer_gui::redrawAtRate(const float* from, float fromRate, float toRate, float* to)
{
    const float fromTop = fromRate * 0.5f - 1.0f;
    for (int i = 0; i < kBins; ++i)
    {
        // The inverse of drawnFrequency at the old rate, giving a fractional bin. Going from 48000
        // to 96000 Hz, point 512 lies at 12000.75 Hz, so p is about 1024.02 and the point takes
        // almost exactly old level 1024. Point 1024 lies at 24000.5 Hz, gives p above 2048 and
        // gets the floor.
        const float p = (drawnFrequency(i, toRate) - 1.0f) / fromTop * static_cast<float>(kBins);
        const int j = static_cast<int>(std::floor(p));
        if (!(p >= 0.0f) || j > kBins - 1)
        {
            to[i] = kFloorDb;
            continue;
        }
        const float t = p - static_cast<float>(j);
        // The last bin has no right neighbour, so it stands in for its own and the level stays
        // flat there.
        const float a = from[j], b = from[std::min(j + 1, kBins - 1)];
        to[i] = a + t * (b - a);
    }
}

void utl_fanalyzer_gui::adaptFace()
{
    m_pGraph = findControl<ovxGraph>("IDS_GRAPH");
    if (m_pGraph)
    {
        float rate = 0.0f;
        {
            // The lock covers just the rate query and is released before the graph is touched.
            CoreLock lock(*this);
            rate = lock.core ? lock.core->getHostSampleRate() : 0.0f;
        }
        m_pGraph->setUnitX("Hz", 0);
        m_pGraph->setUnitY("dB", 0);
        // A rate of 2 or less would put the end of the axis at or below its 1 Hz start. Skipping
        // it leaves m_fAxisRate at 0, so the first usable rate in OnPoll counts as new and sets
        // the axis.
        if (rate > 2.0f)
        {
            m_pGraph->setRangeX(1.0f, rate * 0.5f, 0);
            m_fAxisRate = rate;
        }
        m_pGraph->setRangeY(-kWindowDb, 0.0f, 0);
    }
    // This panel shows no difference of the channels.
    if (wxWindow* difference = FindWindow(wxXmlResource::GetXRCID("IDS_STEREODIFF")))
        difference->Destroy();
    for (int k = 0; k < 3; ++k)
    {
        m_iHoldIds[k] = wxXmlResource::GetXRCID(kHolds[k]);
        if (findControl<ovxPushButton>(kHolds[k]))
            Bind(wxEVT_BUTTON, &utl_fanalyzer_gui::OnHold, this, m_iHoldIds[k]);
    }
}

void utl_fanalyzer_gui::showAxisCurve(float curve)
{
    if (!m_pGraph)
        return;
    m_pGraph->setAlinearityX(curve, 0);
    m_pGraph->refreshAfterChange(2);
}

void utl_fanalyzer_gui::showLevelWindow(float offset)
{
    if (!m_pGraph)
        return;
    // Offset 0 shows -96 to 0 dB; offset 20 shows -116 to -20 dB, so a positive offset brings
    // quieter levels into view.
    m_pGraph->setRangeY(-kWindowDb - offset, -offset, 0);
    m_pGraph->refreshAfterChange(2);
}

void utl_fanalyzer_gui::restartMean()
{
    // Count and sums have to be cleared together, because the mean is the one divided by the
    // other.
    m_iMeanCount = 0;
    std::fill(m_meanSum.begin(), m_meanSum.end(), 0.0);
}

void utl_fanalyzer_gui::afterChange(const ovxGuiControl& row)
{
    switch (row.id)
    {
    case OVX_PARAM_ANALYSER_LINEARITY: showAxisCurve(controlValue(control(row.xrcName))); break;
    case OVX_PARAM_ANALYSER_DB_OFFSET: showLevelWindow(controlValue(control(row.xrcName))); break;
    // Either way a click starts the mean again.
    case OVX_PARAM_ANALYSER_MEAN: restartMean(); break;
    // The slow switch needs no action here: OnPoll reads its button whenever it sets the next
    // countdown.
    default: break;
    }
}

void utl_fanalyzer_gui::OnReflectPresetOnGUI()
{
    ovxModuleGui::OnReflectPresetOnGUI();
    float curve = 0.0f;
    if (getParamFloat(OVX_PARAM_ANALYSER_LINEARITY, &curve))
        showAxisCurve(curve);
    float offset = 0.0f;
    if (getParamFloat(OVX_PARAM_ANALYSER_DB_OFFSET, &offset))
        showLevelWindow(offset);
    if (ovxPushButton* live = findControl<ovxPushButton>("IDS_REALTIME"))
        live->setValue(true, false);
}

// The slot is k + 1 because slot 0 belongs to the live curve. Switching a button off empties its
// slot.
void utl_fanalyzer_gui::OnHold(wxCommandEvent& event)
{
    for (int k = 0; k < 3; ++k)
    {
        ovxPushButton* hold = findControl<ovxPushButton>(kHolds[k]);
        if (event.GetId() != m_iHoldIds[k] || !hold || !m_pGraph)
            continue;
        // A snapshot of what is shown (the mean while build mean is on) as curve 1 to 3.
        if (hold->isOn())
            m_pGraph->setCurve(m_shown.data(), kBins, 1, k + 1, kHoldColours[k], 0);
        else
            m_pGraph->setCurve(static_cast<const float*>(nullptr), 0, 1, k + 1, *wxBLACK, 0);
    }
}

void utl_fanalyzer_gui::analyse()
{
    // Only ring 1 is fetched, so the curve shows channel 1.
    getParamData(OVX_PARAM_ANALYSER_RING1, m_samples.data(), kPoints);
    bool damaged = false;
    for (int i = 0; i < kPoints; ++i)
    {
        const float x = ovxCrackers::fixFloat(m_samples[i]);
        // Any bit that fixFloat changes counts as damage. One flag for the whole block keeps the
        // trace to a single entry per analysis.
        damaged |= std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(m_samples[i]);
        m_samples[i] = x;
    }
    if (damaged)
        OVX_TRACE(OVX_LOG_BUG, "Number was not finite");
    m_window.apply(m_samples.data(), m_samples.data(), 1, 0);
    m_fft.forwardTransform(m_spectrum.data(), m_samples.data());
    // Bin 0 has no imaginary part: the Nyquist bin's real part stands in its place.
    m_spectrum[kBins] = 0.0f;
    for (float& v : m_spectrum)
        if (isDenormalOrZero(v))
            v = 0.0f;
    for (int j = 0; j < kBins; ++j)
    {
        // Real parts fill the first half and imaginary parts the second: bin 1 pairs entries 1 and
        // 2049. The levels can overwrite the first half in place, since entry j is written after
        // it is read and later bins read only higher entries.
        const double re = m_spectrum[j], im = m_spectrum[kBins + j];
        m_spectrum[j] = levelOf(std::sqrt(re * re + im * im));
    }
    ovxPushButton* mean = button("IDS_BUILD_MEAN");
    if (mean && mean->isOn())
    {
        // Counting first gives the first frame a scale of 1, so it shows unchanged. The mean is
        // taken over dB values: -40 and -60 show as -50.
        ++m_iMeanCount;
        const float scale = 1.0f / static_cast<float>(m_iMeanCount);
        for (int j = 0; j < kBins; ++j)
        {
            // Summed in double: a float sum of a day's frames at twenty a second takes each new
            // level to a few of its last digits, which shifts a steady level's mean by a dB.
            m_meanSum[j] += static_cast<double>(m_spectrum[j]);
            m_shown[j] = static_cast<float>(m_meanSum[j]) * scale;
        }
    }
    else
        std::copy(m_spectrum.begin(), m_spectrum.begin() + kBins, m_shown.begin());
    ++m_iAnalyses;
}

void utl_fanalyzer_gui::OnPoll()
{
    // While the module is inactive each tick ends at 14 and returns. Once it runs again, 14 more
    // ticks, about 700 ms, pass before the first analysis.
    if (!moduleActive())
        m_iCountdown = kIdleCountdown;
    // A missing or disabled graph holds the countdown at 14 too, which is why the code after the
    // return uses m_pGraph without a check.
    const int z = m_pGraph && m_pGraph->IsEnabled() ? m_iCountdown : kIdleCountdown;
    m_iCountdown = z - 1;
    if (m_iCountdown > 0)
        return;
    float rate = 0.0f;
    {
        CoreLock lock(*this);
        rate = lock.core ? lock.core->getHostSampleRate() : 0.0f;
    }
    const bool newRate = rate > 2.0f && rate != m_fAxisRate;
    // The frames of the mean so far were taken at the old rate, their bins at other frequencies:
    // summed with the new ones they would draw the old peaks at frequencies that were never played.
    if (newRate)
        restartMean();
    analyse();
    // A new rate moves the axis (the grid is drawn again only then). The held snapshots stay at the
    // frequencies they were taken at.
    if (newRate)
    {
        // On the first usable rate there is no earlier axis to map the held curves from.
        if (m_fAxisRate > 2.0f)
            for (int k = 1; k <= 3; ++k)
            {
                ovxGraphCurve& held = m_pGraph->curves[k];
                // redrawAtRate reads exactly kBins levels, so an empty slot or one of another
                // length is passed over.
                if (!held.enabled || held.count != kBins || held.samples.size() != static_cast<std::size_t>(kBins))
                    continue;
                std::vector<float> redrawn(kBins);
                redrawAtRate(held.samples.data(), m_fAxisRate, rate, redrawn.data());
                m_pGraph->setCurve(redrawn.data(), kBins, 1, k, held.colour, held.side);
            }
        m_pGraph->setRangeX(1.0f, rate * 0.5f, 0);
        // Stored only now, because the remapping above still needs the old rate.
        m_fAxisRate = rate;
    }
    // With the live curve off its slot is emptied, but the analysis has still run, so a hold or
    // the mean stays current.
    ovxPushButton* live = findControl<ovxPushButton>("IDS_REALTIME");
    if (!live || live->isOn())
        m_pGraph->setCurve(m_shown.data(), kBins, 0, 0, *wxBLACK, 0);
    else
        m_pGraph->setCurve(static_cast<const float*>(nullptr), 0, 0, 0, *wxBLACK, 0);
    m_pGraph->refreshAfterChange(2);
    ovxPushButton* slow = button("IDS_SLOW");
    // The next tick decrements this before testing it: 1 means an analysis on every tick, 10 on
    // every tenth.
    m_iCountdown = slow && slow->isOn() ? kSlowTicks : 1;
}
