#include "convolver.h"

#include "Sn_miscNativeAccess.h"
#include "ovxCrackers.h"
#include "ovxFile.h"
#include "ovxPaths.h"
#include "ovxTrace.h"
#include "ovxUTF32.h"
#include "ovxcBlockPieces.h"
#include "ovxcFilterHistory.h"
#include "ovxcGenericNative.h"
#include "ovxcLanePairs.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <type_traits>

namespace {

const char* const kSource = "SonderixGen3/convolver";
constexpr int kNameField = 1024;
constexpr std::size_t kMaxNameCharacters = 255;   // what the 1024-byte field holds

constexpr float kDefaultBassFrequency = 80.0f;
constexpr float kDefaultTrebleFrequency = 4150.0f;
constexpr float kDefaultBottomFrequency = 80.0f;
constexpr float kDefaultBrillianceFrequency = 7000.0f;
constexpr float kLowestFrequency = 10.0f;
constexpr float kShelfQ = 0.25f;
constexpr float kBandQ = 0.5f;
constexpr float kTopCutFrequency = 18000.0f;

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

bool isRegularFile(const wxString& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(ovxNativeFileName(path), error);
}

// A stored corner that is zero, denormal, not finite or below 10 Hz is replaced by its default.
void checkFrequency(float& stored, float fallback) noexcept
{
    const float v = stored;
    if (!std::isfinite(v) || ovxCrackers::fixFloat(v) == 0.0f || v < kLowestFrequency)
        stored = fallback;
}

bool switchOn(std::int32_t word) noexcept
{
    return ovxcRecordSwitch::isOn(word);
}

std::int32_t switchWord(bool on) noexcept
{
    return on ? ovxcRecordSwitch::kOn : 0;
}

// x[i] x 0.5 in place, a vector of lanes at a time.
template <typename T>
void halve(T* x, int n) noexcept
{
    using V = typename ovxcLanes<T>::type;
    constexpr int kLanes = ovxcLanes<T>::kCount;
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        V v;
        std::memcpy(&v, x + i, sizeof v);
        v *= T(0.5);
        std::memcpy(x + i, &v, sizeof v);
    }
    for (; i < n; ++i)
        x[i] *= T(0.5);
}

// One channel's full-rate filters of a block of single-precision samples, n >= 1, on the four
// lanes of one vector: the convolver's output filter on x (lane 0), and on the dry input in low the
// bottom band's filter (lane 1) and the brilliance band's high pass (lane 2) and top cut (lane 3).
// The top cut runs two samples behind the high pass it follows, so that no step waits on the one
// just before it for an input. The results go out times their gains: x, the bottom band into low
// and the brilliance band into high, each sample as the sections' single steps give it.
template <typename tBIQUAD, typename tFIRSTORDER, typename tFLUSH>
[[gnu::always_inline]] inline void outputAndBandsBody(float* x, float* low, float* high, int n, tBIQUAD& output,
                                                      tBIQUAD& bottom, tFIRSTORDER& brilliance, tFIRSTORDER& topCut,
                                                      float bottomGain, float brillianceGain, tFLUSH flush) noexcept
{
    ovxcFloatSectionLanes lanes;
    lanes.take(0, output), lanes.take(1, bottom), lanes.take(2, brilliance), lanes.take(3, topCut);
    const ovxFloatLanes gains = {1.0f, bottomGain, 1.0f, brillianceGain};
    // A step from {x, dry} in lanes 0 and 1 of `pair` and the high pass's output two steps back
    // (lane 2 of that step), for the top cut.
    const auto step = [&](__m128 pair, __m128 back) __attribute__((always_inline)) {
        return lanes.stepWith(
            _mm_shuffle_ps(pair, _mm_shuffle_ps(pair, back, _MM_SHUFFLE(2, 2, 1, 1)), _MM_SHUFFLE(2, 0, 1, 0)), flush);
    };
    // The steps two and one back.
    __m128 older = _mm_setzero_ps(), old = _mm_setzero_ps();
    int i = 0;
    // The first two samples: the top cut has no sample of this block yet, so its lane idles and
    // then takes its state back.
    for (; i < std::min(n, 2); ++i)
    {
        const __m128 y = step(ovxFloatLanes{x[i], low[i], 0.0f, 0.0f}, older);
        const ovxFloatLanes out = y * gains;
        x[i] = out[0];
        low[i] = out[1];
        older = old;
        old = y;
    }
    lanes.take(3, topCut);
    for (; i + 4 <= n; i += 4)
    {
        const __m128 xs = _mm_loadu_ps(x + i), dry = _mm_loadu_ps(low + i);
        const __m128 first = _mm_unpacklo_ps(xs, dry), second = _mm_unpackhi_ps(xs, dry);
        const __m128 y0 = step(first, older), y1 = step(_mm_movehl_ps(first, first), old);
        const __m128 y2 = step(second, y0), y3 = step(_mm_movehl_ps(second, second), y1);
        older = y2;
        old = y3;
        __m128 r0 = y0 * gains, r1 = y1 * gains, r2 = y2 * gains, r3 = y3 * gains;
        _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
        _mm_storeu_ps(x + i, r0);
        _mm_storeu_ps(low + i, r1);
        _mm_storeu_ps(high + i - 2, r3);
    }
    for (; i < n; ++i)
    {
        const __m128 y = step(ovxFloatLanes{x[i], low[i], 0.0f, 0.0f}, older);
        const ovxFloatLanes out = y * gains;
        x[i] = out[0];
        low[i] = out[1];
        high[i - 2] = out[3];
        older = old;
        old = y;
    }
    lanes.put(0, output), lanes.put(1, bottom), lanes.put(2, brilliance), lanes.put(3, topCut);
    // The last two samples' top cut (the one sample's, for a block of one).
    if (n >= 2)
        high[n - 2] = brillianceGain * topCut.step(older[2]);
    high[n - 1] = brillianceGain * topCut.step(old[2]);
}

template <typename tBIQUAD, typename tFIRSTORDER>
OVX_TARGET_AVX512 void outputAndBandsAvx512(float* x, float* low, float* high, int n, tBIQUAD& output,
                                            tBIQUAD& bottom, tFIRSTORDER& brilliance, tFIRSTORDER& topCut,
                                            float bottomGain, float brillianceGain) noexcept
{
    outputAndBandsBody(x, low, high, n, output, bottom, brilliance, topCut, bottomGain, brillianceGain,
                       ovxcClassifiedFlush{});
}

// The filters of outputAndBandsBody on the widest unit the processor has for them.
template <typename tBIQUAD, typename tFIRSTORDER>
void outputAndBandsOnLanes(float* x, float* low, float* high, int n, tBIQUAD& output, tBIQUAD& bottom,
                           tFIRSTORDER& brilliance, tFIRSTORDER& topCut, float bottomGain,
                           float brillianceGain) noexcept
{
    if (ovxVectorUnit::useAvx512())
        outputAndBandsAvx512(x, low, high, n, output, bottom, brilliance, topCut, bottomGain, brillianceGain);
    else
        outputAndBandsBody(x, low, high, n, output, bottom, brilliance, topCut, bottomGain, brillianceGain,
                           ovxcInChainFlush{});
}

template <int tQUALITYMODE>
const char* scopeName(const char* realtime, const char* mixdown)
{
    return tQUALITYMODE == 1 ? mixdown : realtime;
}

} // namespace

float ovxShelfAdjustDb(float stored) noexcept
{
    const float v = ovxCrackers::fixFloat(stored);
    if (!(v >= -1000.0f && v <= 1000.0f))
        return 0.0f;
    return ovxcClampValue(v, -16.0f, 16.0f);
}

// ---- impulse choice ---------------------------------------------------------------------------------

ovxCabinetImpulseChoice ovxChooseCabinetImpulse(const wxString& folder, const wxString& name, bool relative)
{
    ovxCabinetImpulseChoice choice;
    choice.name = name;
    choice.status = ovxImpulseFile::resolvePath(folder, name, relative, choice.path);
    if (choice.status != ovxImpulseStatus::ok)
        return choice;
    if (isRegularFile(choice.path))
    {
        choice.found = true;
        return choice;
    }
    trace(kSource, __LINE__, OVX_LOG_WARNING, "Speaker IR file does not exist: %s", utf8(choice.path).c_str());
    // Each row starts again from the stored name; only the name is rewritten, never the folder.
    for (const ovxMicrophoneRewrite& row : kMicrophoneRewrites)
    {
        if (!name.Contains(row.find))
            continue;
        wxString candidate = name;
        candidate.Replace(row.find, row.replace, true);
        wxString candidatePath;
        if (ovxImpulseFile::resolvePath(folder, candidate, relative, candidatePath) != ovxImpulseStatus::ok)
            continue;
        if (isRegularFile(candidatePath))
        {
            trace(kSource, __LINE__, OVX_LOG_WARNING, "Found file: %s", utf8(candidatePath).c_str());
            choice.path = candidatePath;
            choice.name = candidate;
            choice.found = true;
            choice.rewritten = true;
            return choice;
        }
    }
    return choice;
}

// ---- the module ---------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
const ovxCoefficientPage convolver<tFLOAT, tQUALITYMODE>::kTweakPages[4] = {
    {"Bass knob frequency", offsetof(convolverPresetBlock, bassFrequency), 30.0f, 300.0f, 3.0f},
    {"Treble knob frequency", offsetof(convolverPresetBlock, trebleFrequency), 1500.0f, 7000.0f, 1.0f},
    {"Bottom knob frequency", offsetof(convolverPresetBlock, bottomFrequency), 30.0f, 300.0f, 3.0f},
    {"Brilliance knob frequency", offsetof(convolverPresetBlock, brillianceFrequency), 1500.0f, 15000.0f, 1.0f},
};

template <typename tFLOAT, int tQUALITYMODE>
convolver<tFLOAT, tQUALITYMODE>::convolver(Sn_miscNativeAccess* engine) : Core(engine)
{
    std::memset(&m_block, 0, sizeof m_block);
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
convolver<tFLOAT, tQUALITYMODE>::~convolver() = default;

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    ovxStringToUTF32BE(kDefaultImpulse, m_block.impulseName, kNameField);
    m_block.relativePath = ovxcRecordSwitch::kOn;
    m_block.halfRate = 0;
    m_block.hiRes = 0;
    m_block.bassDb = 0.0f;
    m_block.trebleDb = 0.0f;
    m_block.dist.stressA = 0.6f;
    m_block.dist.stressB = 2.4f;
    m_block.bottom = 0.0f;
    m_block.brilliance = 0.0f;
    m_block.bassFrequency = kDefaultBassFrequency;
    m_block.trebleFrequency = kDefaultTrebleFrequency;
    m_block.brillianceFrequency = kDefaultBrillianceFrequency;
    m_block.bottomFrequency = kDefaultBottomFrequency;
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::setPresetBlock(const unsigned char* data, int size)
{
    if (!ovxReadPresetBlock(&m_block, kPresetSize, data, size))
        writeDefaults();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
unsigned char* convolver<tFLOAT, tQUALITYMODE>::OnGetPreset()
{
    return ovxCopyPresetBlock(&m_block, kPresetSize);
}

// ---- loading ------------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
typename convolver<tFLOAT, tQUALITYMODE>::LoadRequest convolver<tFLOAT, tQUALITYMODE>::requestFor(bool halfRate,
                                                                                                bool hiRes) const
{
    LoadRequest request;
    request.name = ovxStringFromUTF32BE(m_block.impulseName, kNameField);
    request.relative = switchOn(m_block.relativePath);
    const float engineRate = const_cast<convolver*>(this)->getHostSampleRate();
    request.rate = halfRate ? engineRate * 0.5f : engineRate;
    request.trimDb = hiRes ? Convolver::kHiResTrimDb : Convolver::kTrimDb;
    return request;
}

template <typename tFLOAT, int tQUALITYMODE>
typename convolver<tFLOAT, tQUALITYMODE>::LoadRequest convolver<tFLOAT, tQUALITYMODE>::currentRequest() const
{
    return requestFor(m_halfRate, switchOn(m_block.hiRes));
}

template <typename tFLOAT, int tQUALITYMODE>
std::unique_ptr<typename convolver<tFLOAT, tQUALITYMODE>::Convolver>
convolver<tFLOAT, tQUALITYMODE>::build(const LoadRequest& request, ovxCabinetImpulseChoice& choice)
{
    choice = ovxChooseCabinetImpulse(g_installationDir + "/impulses/", request.name, request.relative);
    try
    {
        if (choice.status != ovxImpulseStatus::ok)
        {
            // A name that leaves its folder (or none at all) is never opened.
            trace(kSource, __LINE__, OVX_LOG_ERROR, "Cabinet impulse %s not loaded: %s", utf8(choice.path).c_str(),
                  ovxImpulseFile::describe(choice.status));
            ovxImpulseFile::reportLoadFailure(choice.path, choice.status);
            return std::make_unique<Convolver>();
        }
        return std::make_unique<Convolver>(choice.path, request.rate, request.trimDb);
    }
    catch (const std::bad_alloc&)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Out of memory loading %s", utf8(choice.path).c_str());
        return nullptr;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
std::unique_ptr<typename convolver<tFLOAT, tQUALITYMODE>::Convolver>
convolver<tFLOAT, tQUALITYMODE>::take(const LoadRequest& request, ovxCabinetImpulseChoice& choice)
{
    std::unique_ptr<Convolver> fresh;
    if (m_pPrebuilt && m_prebuiltRequest == request)
    {
        fresh = std::move(m_pPrebuilt);
        choice = m_prebuiltChoice;
    }
    else
    {
        m_pPrebuilt.reset();
        fresh = build(request, choice);
    }
    return fresh;
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::install(std::unique_ptr<Convolver> fresh, const ovxCabinetImpulseChoice& choice)
{
    // The program then names the file that was found, where its name fits the field: a longer one
    // would be kept cut and name no file, while the stored name finds this one again the same way.
    if (choice.rewritten && choice.name.length() <= kMaxNameCharacters)
        ovxStringToUTF32BE(choice.name, m_block.impulseName, kNameField);
    m_pRetired = std::move(m_pConvolver);
    m_pConvolver = std::move(fresh);
    setupBandFilters();
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::loadImpulse()
{
    ovxCabinetImpulseChoice choice;
    std::unique_ptr<Convolver> fresh = take(currentRequest(), choice);
    install(std::move(fresh), choice);
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::setString(int id, const wxString& value)
{
    if (id != OVX_PARAM_IMPULSE_NAME || value.length() > kMaxNameCharacters)
        return Core::setString(id, value);

    // Read and condition the file without holding the engine lock; only the hand-over waits for it.
    LoadRequest request;
    {
        ovxModuleEngineLock lock(this);
        request = currentRequest();
    }
    request.name = value;
    ovxCabinetImpulseChoice choice;
    std::unique_ptr<Convolver> fresh = build(request, choice);
    std::unique_ptr<Convolver> retired;
    bool result;
    {
        ovxModuleEngineLock lock(this);
        m_pPrebuilt = std::move(fresh);
        m_prebuiltRequest = request;
        m_prebuiltChoice = choice;
        result = setStringParameter(id, value);
        m_pPrebuilt.reset();
        retired = std::move(m_pRetired);
    }
    return result;
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::setBool(int id, bool value)
{
    if (id != OVX_PARAM_CABINET_HALF_RATE && id != OVX_PARAM_CABINET_HIRES)
        return Core::setBool(id, value);

    // Both switches load the impulse again, for another rate or trim: as for a new name, the file
    // is read and conditioned without the engine lock, and only the hand-over waits for it.
    LoadRequest request;
    {
        ovxModuleEngineLock lock(this);
        request = requestFor(id == OVX_PARAM_CABINET_HALF_RATE ? value : m_halfRate,
                             id == OVX_PARAM_CABINET_HIRES ? value : switchOn(m_block.hiRes));
    }
    ovxCabinetImpulseChoice choice;
    std::unique_ptr<Convolver> fresh = build(request, choice);
    bool result;
    {
        ovxModuleEngineLock lock(this);
        m_pPrebuilt = std::move(fresh);
        m_prebuiltRequest = request;
        m_prebuiltChoice = choice;
        result = setParameter(id, 0.0f, 0, value);
        m_pPrebuilt.reset();
    }
    return result;
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::setStringParameter(int id, const wxString& value)
{
    if (id != OVX_PARAM_IMPULSE_NAME)
        return false;
    if (value.length() > kMaxNameCharacters)
    {
        // Cut, the name would name another file and the program would keep the cut name: keep
        // the current cabinet and its name instead.
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Impulse name of %zu characters refused (at most %zu): %s",
              value.length(), kMaxNameCharacters, utf8(value).c_str());
        ovxImpulseFile::reportLoadFailure(value);
        m_bLastNameRefused = true;
        return true;
    }
    LoadRequest request = currentRequest();
    request.name = value;
    ovxCabinetImpulseChoice choice;
    std::unique_ptr<Convolver> fresh = take(request, choice);
    if (!fresh || !fresh->isLoaded())
    {
        // A file that cannot serve (the user has been told why) never replaces the cabinet that
        // plays: its name and its impulse stay.
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Cabinet impulse %s refused; %s kept", utf8(value).c_str(),
              utf8(ovxStringFromUTF32BE(m_block.impulseName, kNameField)).c_str());
        m_pRetired = std::move(fresh);
        m_bLastNameRefused = true;
        return true;
    }
    m_bLastNameRefused = false;
    ovxStringToUTF32BE(value, m_block.impulseName, kNameField);
    install(std::move(fresh), choice);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::getStringParameter(int id, wxString* value)
{
    if (id != OVX_PARAM_IMPULSE_NAME)
        return false;
    if (value)
        *value = ovxStringFromUTF32BE(m_block.impulseName, kNameField);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::loadDefaultCabinet(const wxString& name)
{
    ovxScopeTrace scope(kSource, __LINE__,
                        scopeName<tQUALITYMODE>("convolver<float, 0>::loadDefaultCabinet",
                                                "convolver<double, 1>::loadDefaultCabinet"));
    const bool wasRelative = switchOn(m_block.relativePath);
    this->setBool(OVX_PARAM_IMPULSE_RELATIVE, true);
    this->setString(OVX_PARAM_IMPULSE_NAME, name);
    // A refused file leaves the cabinet as it was, its path mode included.
    if (m_bLastNameRefused && !wasRelative)
        this->setBool(OVX_PARAM_IMPULSE_RELATIVE, false);
    this->refreshGUI();
}

// ---- preparation ------------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        scopeName<tQUALITYMODE>("convolver<float, 0>::OnPrepare", "convolver<double, 1>::OnPrepare"));
    m_halfRate = switchOn(m_block.halfRate);
    checkFrequency(m_block.bassFrequency, kDefaultBassFrequency);
    checkFrequency(m_block.trebleFrequency, kDefaultTrebleFrequency);
    checkFrequency(m_block.bottomFrequency, kDefaultBottomFrequency);
    checkFrequency(m_block.brillianceFrequency, kDefaultBrillianceFrequency);

    // A preparation starts from silence: nothing a damaged block left behind survives it.
    for (Filter* filter : {&m_bassFilter, &m_trebleFilter, &m_bottomFilter, &m_brillianceFilter, &m_topCutFilter})
        ovxcClearHistory(*filter);
    this->clearHalfRateFilters();
    this->resetHalfRateState();
    m_iLastChannels = 0;

    loadImpulse();
    m_pRetired.reset();
    setupToneFilters();
    for (Buffer* buffer : {&m_work[0], &m_work[1], &m_bands[0], &m_bands[1]})
        buffer->grow(kReservedFrames);

    const float stressA = ovxCrackers::fixFloat(m_block.dist.stressA);
    const float stressB = ovxCrackers::fixFloat(m_block.dist.stressB);
    const float brilliance = ovxCrackers::fixFloat(m_block.brilliance);
    const float bottom = ovxCrackers::fixFloat(m_block.bottom);
    this->setFloat(OVX_PARAM_STRESS_A, stressA);
    this->setFloat(OVX_PARAM_STRESS_B, stressB);
    this->setFloat(OVX_PARAM_BRILLIANCE, brilliance);
    this->setFloat(OVX_PARAM_BOTTOM, bottom);
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::OnUnprepare()
{
    m_pConvolver.reset();
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::setupBandFilters()
{
    if (!m_pConvolver)
        return;
    const tFLOAT fs = tFLOAT(rate());
    m_bottomFilter.initLowPass(fs, tFLOAT(ovxCrackers::fixFloat(m_block.bottomFrequency)), tFLOAT(kBandQ));
    m_brillianceFilter.initHighPass(fs, tFLOAT(ovxCrackers::fixFloat(m_block.brillianceFrequency)), tFLOAT(kBandQ));
    m_topCutFilter.initLowPass(fs, tFLOAT(kTopCutFrequency), tFLOAT(kBandQ));
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::setupToneFilters()
{
    const tFLOAT fs = tFLOAT(rate());
    m_bassFilter.setSampleRate(fs);
    m_bassFilter.setFrequency(tFLOAT(ovxCrackers::fixFloat(m_block.bassFrequency)));
    m_bassFilter.setType(OVX_FILTER_LOW_SHELF);
    m_bassFilter.setQ(tFLOAT(kShelfQ));
    m_bassFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(m_block.bassDb)));
    m_trebleFilter.setSampleRate(fs);
    m_trebleFilter.setFrequency(tFLOAT(ovxCrackers::fixFloat(m_block.trebleFrequency)));
    m_trebleFilter.setType(OVX_FILTER_HIGH_SHELF);
    m_trebleFilter.setQ(tFLOAT(kShelfQ));
    m_trebleFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(m_block.trebleDb)));
}

// ---- processing -------------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (frames <= 0 || buffers == nullptr)
        return;
    if (frames <= kReservedFrames)
    {
        processPiece(buffers, frames, channelCount);
        return;
    }
    // A longer block goes through in pieces of the length the work buffers were sized for at the
    // preparation, so that nothing grows on the audio thread; every stage runs sample by sample in
    // order, so the pieces play exactly what the whole block would.
    const int n = std::clamp(channelCount, 1, 2);
    ovxcInPieces(frames, kReservedFrames, [&](int at, int count) {
        Buffer pieces[2];
        for (int c = 0; c < n; ++c)
            pieces[c].attach(buffers[c].data + at, count);
        processPiece(pieces, count, channelCount);
    });
}

template <typename tFLOAT, int tQUALITYMODE>
void convolver<tFLOAT, tQUALITYMODE>::processPiece(Buffer* buffers, int frames, int channelCount)
{
    const int n = std::clamp(channelCount, 1, 2);
    // Each channel pairs its half-rate samples with its own carry; a new channel count starts both
    // channels' pairing afresh, so the two never disagree.
    if (n != m_iLastChannels)
    {
        if (m_iLastChannels != 0 && m_halfRate)
            this->resetHalfRateState();
        m_iLastChannels = n;
    }

    for (Buffer* buffer : {&m_work[0], &m_work[1], &m_bands[0], &m_bands[1]})
        buffer->grow(frames);
    for (int c = 0; c < n; ++c)
        std::memcpy(m_work[c].data, buffers[c].data, sizeof(tFLOAT) * static_cast<std::size_t>(frames));

    // The bottom and brilliance bands of the dry input, each times its gain: the bottom band over
    // its input sample in m_work, the brilliance band in m_bands. They wait on nothing else, so
    // they run beside the convolver's output filter, two frames a step at half rate.
    const tFLOAT bottomGain = m_bottomGain;
    const tFLOAT brillianceGain = m_brillianceGain;
    Convolver* conv = m_pConvolver.get();
    const bool convolve = conv != nullptr && conv->isLoaded();
    for (int c = 0; c < n; ++c)
    {
        tFLOAT* x = buffers[c].data;
        tFLOAT* low = m_work[c].data;
        tFLOAT* high = m_bands[c].data;
        auto bottomFilter = m_bottomFilter.biquadLocal(c);
        auto brillianceFilter = m_brillianceFilter.firstOrderLocal(c);
        auto topCut = m_topCutFilter.firstOrderLocal(c);
        int done = 0;
        const auto band = [&](int i) {
            const tFLOAT dry = low[i];
            low[i] = bottomGain * bottomFilter.step(dry);
            high[i] = brillianceGain * topCut.step(brillianceFilter.step(dry));
        };
        halve(x, frames);
        const int count = m_halfRate ? this->decimateByTwo(x, frames, c) : frames;
        if (convolve && count > 0)
        {
            conv->convolveBlock(x, count, c);
            auto output = conv->m_outputFilter.biquadLocal(c);
            // The steps with every frame of their bands in the block.
            const int paired = std::min(count, m_halfRate ? frames / 2 : frames);
            int i = 0;
            if (m_halfRate)
                for (; i < paired; ++i)
                {
                    x[i] = output.step(x[i]);
                    band(2 * i);
                    band(2 * i + 1);
                }
            else if constexpr (std::is_same_v<tFLOAT, float>)
            {
                outputAndBandsOnLanes(x, low, high, paired, output, bottomFilter, brillianceFilter, topCut,
                                      bottomGain, brillianceGain);
                i = paired;
            }
            else
            {
                // At the full rate the output filter and the bottom band's filter step side by
                // side on the lanes of one vector.
                using W = typename ovxcLanes<tFLOAT>::type;
                auto filters = ovxcTakeSectionPair(output, bottomFilter);
                for (; i < paired; ++i)
                {
                    const tFLOAT dry = low[i];
                    const W y = filters.step(W{x[i], dry});
                    x[i] = y[0];
                    low[i] = bottomGain * y[1];
                    high[i] = brillianceGain * topCut.step(brillianceFilter.step(dry));
                }
                ovxcPutSectionPair(filters, output, bottomFilter);
            }
            for (; i < count; ++i)
                x[i] = output.step(x[i]);
            conv->m_outputFilter.put(output, c);
            done = m_halfRate ? 2 * paired : paired;
        }
        for (; done < frames; ++done)
            band(done);
        m_bottomFilter.put(bottomFilter, c);
        m_brillianceFilter.put(brillianceFilter, c);
        m_topCutFilter.put(topCut, c);
        if (m_halfRate)
            this->interpolateByTwo(x, frames, count, c);
        ovxFlushTinyRun(x, x, frames);
    }

    // The speaker distortion (two channels side by side), then per channel the tone filters on
    // its output, both histories in locals, and the bands added.
    if (n == 2)
        m_speakerDist.processPair(buffers[0].data, buffers[1].data, frames);
    else
        m_speakerDist.processBlock(buffers[0].data, frames, 0);
    for (int c = 0; c < n; ++c)
    {
        tFLOAT* x = buffers[c].data;
        const tFLOAT* low = m_work[c].data;
        const tFLOAT* high = m_bands[c].data;
        auto bass = m_bassFilter.firstOrderLocal(c);
        auto treble = m_trebleFilter.firstOrderLocal(c);
        for (int i = 0; i < frames; ++i)
            x[i] = (low[i] + treble.step(bass.step(x[i]))) + high[i];
        m_bassFilter.put(bass, c);
        m_trebleFilter.put(treble, c);
    }
}

// ---- parameters -------------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
float convolver<tFLOAT, tQUALITYMODE>::brillianceGainFor(float value) noexcept
{
    const float v = ovxCrackers::fixFloat(value);
    if (v < 0.1f)
        return 0.0f;
    const float t = std::min(std::max(0.05f * v, 0.0f), 1.0f);
    return 0.5f * std::exp(2.0f * std::log(0.1f) * (1.0f - t));
}

template <typename tFLOAT, int tQUALITYMODE>
float convolver<tFLOAT, tQUALITYMODE>::bottomGainFor(float value) noexcept
{
    const float v = ovxCrackers::fixFloat(value);
    if (v < 0.1f)
        return 0.0f;
    const float t = std::min(std::max(0.1f * v, 0.0f), 1.0f);
    return 2.5f * std::exp(2.0f * std::log(0.3f) * (1.0f - t));
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    switch (id)
    {
    case OVX_PARAM_CABINET_HALF_RATE:
        m_block.halfRate = switchWord(b);
        m_halfRate = b;
        loadImpulse();
        m_pRetired.reset();
        return true;
    case OVX_PARAM_IMPULSE_RELATIVE:
        m_block.relativePath = switchWord(b);
        return true;
    case OVX_PARAM_CABINET_HIRES:
        m_block.hiRes = switchWord(b);
        loadImpulse();
        m_pRetired.reset();
        return true;
    case OVX_PARAM_BASS_ADJUST:
        m_block.bassDb = f;
        m_bassFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(f)));
        return true;
    case OVX_PARAM_TREBLE_ADJUST:
        m_block.trebleDb = f;
        m_trebleFilter.setGainDb(tFLOAT(ovxShelfAdjustDb(f)));
        return true;
    case OVX_PARAM_BRILLIANCE:
        m_block.brilliance = f;
        m_brillianceGain = tFLOAT(brillianceGainFor(f));
        return true;
    case OVX_PARAM_BOTTOM:
        m_block.bottom = f;
        m_bottomGain = tFLOAT(bottomGainFor(f));
        return true;
    case OVX_PARAM_STRESS_A:
        m_block.dist.stressA = f;
        if (rate() > 0.0f)
            m_speakerDist.prepareStage1(tFLOAT(rate()), &m_block.dist);
        return true;
    case OVX_PARAM_STRESS_B:
        m_block.dist.stressB = f;
        if (rate() > 0.0f)
            m_speakerDist.prepareStage2(tFLOAT(rate()), &m_block.dist);
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool convolver<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    float value;
    switch (id)
    {
    case OVX_PARAM_CABINET_HALF_RATE:
        if (b)
            *b = switchOn(m_block.halfRate);
        return true;
    case OVX_PARAM_IMPULSE_RELATIVE:
        if (b)
            *b = switchOn(m_block.relativePath);
        return true;
    case OVX_PARAM_CABINET_HIRES:
        if (b)
            *b = switchOn(m_block.hiRes);
        return true;
    case OVX_PARAM_BASS_ADJUST: value = m_block.bassDb; break;
    case OVX_PARAM_TREBLE_ADJUST: value = m_block.trebleDb; break;
    case OVX_PARAM_BRILLIANCE: value = m_block.brilliance; break;
    case OVX_PARAM_BOTTOM: value = m_block.bottom; break;
    case OVX_PARAM_STRESS_A: value = m_block.dist.stressA; break;
    case OVX_PARAM_STRESS_B: value = m_block.dist.stressB; break;
    default: return false;
    }
    if (f)
        *f = ovxCrackers::fixFloat(value);
    return true;
}

template class convolver<float, 0>;
template class convolver<double, 1>;

void convolver_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("convolver", convolver, OVX_CATEGORY_SPEAKERS);
}

bool convolverInsertDefaultCabinet(Sn_miscNativeAccess* engine, Sn_miscCoreAccess* amplifier, const wxString& file)
{
    if (engine == nullptr || amplifier == nullptr)
        return false;
    // Either module already in the chain is its cabinet.
    if (engine->findModuleByName("convolver") != nullptr || engine->findModuleByName("speaker_01") != nullptr)
        return false;
    const int index = engine->getStockIndex("convolver");
    if (index < 0)
        return false;
    engine->insertModuleAfter(amplifier, index);
    Sn_miscCoreAccess* cabinet = engine->findModuleByName("convolver");
    if (cabinet == nullptr)
        return false;
    cabinet->loadDefaultCabinet(file);
    return true;
}
