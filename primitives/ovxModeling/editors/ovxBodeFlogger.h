#pragma once
// Measures the frequency and phase response of a signal path that the caller runs sample by sample.
// The logger makes the excitation itself: once per simulated sample the caller asks the reference
// probe (line -1) for its next value, a logarithmic sine sweep from 1 Hz to 22050 Hz over one
// capture, feeds it through the path and logs the path's output under a probe of its own line.
// Every probe captures blocks of N samples after 8192 settling samples; after each reference block
// the sweep level is adapted so that the path's output swings about 0.01. computeBode turns the
// last completed captures into magnitude (dB) and phase (radians) against the reference; show
// plots them.
//
// GUI thread only: no locks, nothing shared. Only the <double,1> instance exists.

#include "ovxcSampleBuffer.h"

#include <wx/string.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

template <typename T, int tQUALITY>
class ovxBodeFloggerProbe
{
public:
    ovxBodeFloggerProbe(std::int32_t line, const char* name, std::int32_t length);

    std::int32_t line;
    std::string name;
    ovxcSampleBuffer<T> working;    // the block being filled
    ovxcSampleBuffer<T> completed;  // the last full block; zeros until one completes
    std::int32_t writePosition;     // negative while settling
};

template <typename T, int tQUALITY>
class ovxBodeFlogger
{
public:
    static constexpr std::int32_t kLength = 32768;
    static constexpr std::int32_t kSettling = 8192;
    static constexpr std::int32_t kReferenceLine = -1;
    // Display floor of the magnitude curves: a bin where the probe is silent computes as the most
    // negative float, which no plot range can hold.
    static constexpr double kShownFloorDb = -200.0;

    ovxBodeFlogger();
    virtual ~ovxBodeFlogger();
    ovxBodeFlogger(const ovxBodeFlogger&) = delete;
    ovxBodeFlogger& operator=(const ovxBodeFlogger&) = delete;

    // One sample of one probe: the reference (line -1) writes its next excitation value into
    // *sample, any other probe reads it. Creates the probe (with name, when given) at its first call.
    void log(T* sample, bool enabled, std::int32_t line, const char* name);

    // Magnitude (dB) and phase (radians) of N/2 bins of the probe against the reference, both
    // newly allocated for the caller; both null when probeIndex is not a probe's index.
    struct Bode
    {
        std::unique_ptr<double[]> magnitude;
        std::unique_ptr<double[]> phase;
    };
    Bode computeBode(int probeIndex, int referenceIndex) const;

    // With a title: one modal graph window per probe after the first, one after the other, each
    // titled title. Without one: every probe and every simulator export of the list in one modal
    // comparison window. Nothing without a parent.
    void show(wxWindow* parent, float sampleRate, const wxString& title);
    // A simulator export that the comparison window reads beside the probes.
    void addSpiceFile(const wxString& path) { m_spiceFiles.push_back(path); }
    const std::vector<wxString>& spiceFiles() const { return m_spiceFiles; }
    // The name of a probe in the comparison window: "Reference", or its line and its name.
    static wxString probeLabel(std::int32_t line, const std::string& name);

    int probeCount() const { return static_cast<int>(m_probes.size()); }
    const ovxBodeFloggerProbe<T, tQUALITY>& probe(int index) const { return *m_probes[index]; }
    std::int32_t length() const { return m_length; }
    double amplitude() const { return m_amplitude; }
    double sweepIncrement() const { return m_increment; }

private:
    void restartSweep();
    void adaptLevel();

    void showGraphs(wxWindow* parent, float sampleRate, const wxString& title);
    void showPresenter(wxWindow* parent, float sampleRate);

    std::vector<std::unique_ptr<ovxBodeFloggerProbe<T, tQUALITY>>> m_probes;
    std::vector<wxString> m_spiceFiles;
    std::int32_t m_length = kLength;
    double m_phase = 0.0;
    double m_increment = 0.0;
    double m_ratio = 0.0;
    double m_amplitude = 0.001;
};

extern template class ovxBodeFlogger<double, 1>;
