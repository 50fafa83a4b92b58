#include "reverb_3.h"

#include "ovxByteText.h"
#include "ovxCrackers.h"
#include "ovxImpulseFile.h"
#include "ovxPaths.h"
#include "ovxTrace.h"
#include "ovxcGenericNative.h"
#include "ovxcRecordFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char* const kSource = "SonderixGen3/reverb_3";

std::string utf8(const wxString& text)
{
    const wxScopedCharBuffer buffer = text.utf8_str();
    return std::string(buffer.data(), buffer.length());
}

// The mix a stored value gives the convolver: sanitised and held to 0..10 (the stock range of
// "Reverb amount", 0..100), so a damaged program never drives the wet gain beyond 1.
float usableMix(float stored)
{
    return ovxcClampValue(ovxCrackers::fixFloat(stored), 0.0f, 10.0f);
}

wxString reverbFolder()
{
    return g_installationDir + "/reverbs/";
}

} // namespace

template <typename tFLOAT, int tQUALITYMODE>
const ovxCoefficientPage reverb_3<tFLOAT, tQUALITYMODE>::kTweakPages[3] = {
    {"Low end frequency adjust", offsetof(IRSettings, lowFrequency), 50.0f, 500.0f, 5.0f},
    {"Mid frequency adjust", offsetof(IRSettings, midFrequency), 100.0f, 1500.0f, 5.0f},
    {"High end frequency adjust", offsetof(IRSettings, highFrequency), 500.0f, 5000.0f, 5.0f},
};

template <typename tFLOAT, int tQUALITYMODE>
reverb_3<tFLOAT, tQUALITYMODE>::reverb_3(Sn_miscNativeAccess* engine) : Core(engine)
{
    std::memset(static_cast<void*>(&m_block), 0, sizeof m_block);
    writeDefaults();
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_3<tFLOAT, tQUALITYMODE>::writeDefaults()
{
    // What a new module holds: also the gains and the frequencies (0 until the first load puts
    // the usable ones in), so a reset never keeps the shaping of the program before.
    IRSettings& s = m_block.settings;
    std::memset(s.name, 0, sizeof s.name);
    s.writeName(kDefaultImpulse);
    s.pathMode = ovxcRecordSwitch::kOn;
    s.halfRate = ovxcRecordSwitch::kOn;
    s.mix = 1.0f;
    s.reserved = 0;
    s.lowGainDb = s.midGainDb = s.highGainDb = 0.0f;
    s.lowFrequency = s.midFrequency = s.highFrequency = 0.0f;
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::setPresetBlock(const unsigned char* data, int size)
{
    if (!ovxReadPresetBlock(&m_block, kPresetSize, data, size))
        writeDefaults();
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
unsigned char* reverb_3<tFLOAT, tQUALITYMODE>::OnGetPreset()
{
    return ovxCopyPresetBlock(&m_block, kPresetSize);
}

// ---- loading ----------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::ensureConvolver()
{
    if (m_pConvolver && m_iOrder == kEngineOrder)
        return true;
    m_pConvolver.reset();
    m_iOrder = 0;
    m_pConvolver.reset(createFFTConvolver<tFLOAT, tQUALITYMODE>(kEngineOrder));
    if (!m_pConvolver)
    {
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Out of memory creating the convolver");
        return false;
    }
    m_iOrder = kEngineOrder;
    m_pConvolver->reserveBlock(kReservedFrames);
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
typename reverb_3<tFLOAT, tQUALITYMODE>::LoadRequest reverb_3<tFLOAT, tQUALITYMODE>::currentRequest()
{
    LoadRequest request;
    m_block.settings.readName(request.name);
    request.pathMode = m_block.settings.pathMode;
    request.halfRate = m_block.settings.halfRate;
    request.rate = this->getHostSampleRate();
    return request;
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::reloadImpulse()
{
    if (!ensureConvolver())
        return false;
    const LoadRequest request = currentRequest();
    IRSettings record = m_block.settings;
    record.mix = usableMix(record.mix);
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> prepared;
    if (m_pPrepared && m_preparedRequest == request)
        prepared = std::move(m_pPrepared);
    else
        prepared = m_pConvolver->prepareLoad(request.rate, record, reverbFolder());
    m_pPrepared.reset();
    const bool loaded = m_pConvolver->commitLoad(&record, prepared);
    if (!loaded)
        trace(kSource, __LINE__, OVX_LOG_ERROR, "Reverb impulse %s not loaded", request.name.c_str());
    // The frequencies the convolver could not use come back repaired; the block keeps them (and
    // its own mix, which the convolver only saw held to its range).
    const float storedMix = m_block.settings.mix;
    m_block.settings = record;
    m_block.settings.mix = storedMix;
    // `prepared` now holds the impulse that was replaced: freed once the lock is given back.
    m_pRetired = std::move(prepared);
    return loaded;
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_3<tFLOAT, tQUALITYMODE>::OnPrepare()
{
    ovxScopeTrace scope(kSource, __LINE__,
                        tQUALITYMODE == 1 ? "reverb_3<double, 1>::OnPrepare" : "reverb_3<float, 0>::OnPrepare");
    // A preparation starts the reverb afresh, as a new module starts it: a held convolver keeps
    // the phase of its blocks and FIFOs from what it played, so it is built again here (a new
    // name set between preparations still reuses it).
    m_pConvolver.reset();
    m_iOrder = 0;
    reloadImpulse();
    m_pRetired.reset();
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::setString(int id, const wxString& value)
{
    const std::string name = utf8(value);
    if (id != OVX_PARAM_IMPULSE_NAME || name.size() >= IRSettings::kNameBytes)
        return Core::setString(id, value);

    // Read, condition and transform the file without holding the engine lock.
    LoadRequest request;
    IRSettings record;
    Convolver* conv = nullptr;
    this->lockEngine();
    if (ensureConvolver())
    {
        conv = m_pConvolver.get();
        request = currentRequest();
        record = m_block.settings;
    }
    this->unlockEngine();
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> prepared;
    if (conv)
    {
        request.name = name;
        record.writeName(name);
        prepared = conv->prepareLoad(request.rate, record, reverbFolder());
    }

    this->lockEngine();
    if (conv && conv == m_pConvolver.get())
    {
        m_pPrepared = std::move(prepared);
        m_preparedRequest = request;
    }
    const bool result = setStringParameter(id, value);
    m_pPrepared.reset();
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> replaced = std::move(m_pRetired);
    this->unlockEngine();
    return result;
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::setStringParameter(int id, const wxString& value)
{
    if (id != OVX_PARAM_IMPULSE_NAME)
        return false;
    char previous[IRSettings::kNameBytes];
    std::memcpy(previous, m_block.settings.name, sizeof previous);
    if (!m_block.settings.writeName(utf8(value)))
    {
        // It does not fit the 256-byte field: the current reverb and its name stay.
        trace(kSource, __LINE__, OVX_LOG_WARNING, "Reverb impulse name refused: longer than %zu bytes: %s",
              IRSettings::kNameBytes - 1, utf8(value).c_str());
        ovxImpulseFile::reportLoadFailure(value);
        return true;
    }
    if (!reloadImpulse())
    {
        // The convolver kept the impulse that plays (the user has been told why): so does the name.
        std::memcpy(m_block.settings.name, previous, sizeof previous);
    }
    return true;
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::getStringParameter(int id, wxString* value)
{
    if (id != OVX_PARAM_IMPULSE_NAME)
        return false;
    std::string name;
    m_block.settings.readName(name);
    if (value)
        *value = ovxTextFromBytes(name);
    return true;
}

// ---- processing ----------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
void reverb_3<tFLOAT, tQUALITYMODE>::OnSwitchedOn()
{
    if (m_pConvolver)
        m_pConvolver->clearHistory();
}

template <typename tFLOAT, int tQUALITYMODE>
void reverb_3<tFLOAT, tQUALITYMODE>::processBlock(Buffer* buffers, int frames, int channelCount)
{
    if (!m_pConvolver || frames <= 0 || buffers == nullptr)
        return;
    const int n = std::clamp(channelCount, 1, 2);
    tFLOAT* channels[2] = {buffers[0].data, buffers[1].data};
    // A block that brings a NaN or an infinity: the reverb would only give it back a partition
    // and more later, where the engine no longer looks for it and the convolver would keep it.
    // So the block goes back broken at once, for the engine to drop, and nothing of it is kept.
    for (int c = 0; c < n; ++c)
        for (int i = 0; i < frames; ++i)
            if (!std::isfinite(channels[c][i]))
            {
                m_pConvolver->clearHistory();
                for (int k = 0; k < n; ++k)
                    std::fill(channels[k], channels[k] + frames, std::numeric_limits<tFLOAT>::quiet_NaN());
                return;
            }
    m_pConvolver->processBuffers(channels, frames, n);
}

// ---- parameters ----------------------------------------------------------------------------------------

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::setParameter(int id, float f, int, bool b)
{
    IRSettings& s = m_block.settings;
    switch (id)
    {
    case OVX_PARAM_REVERB_LOW_GAIN:
        s.lowGainDb = f;
        if (m_pConvolver)
            m_pConvolver->setLowGain(ovxCrackers::fixFloat(f));
        return true;
    case OVX_PARAM_REVERB_MID_GAIN:
        s.midGainDb = f;
        if (m_pConvolver)
            m_pConvolver->setMidGain(ovxCrackers::fixFloat(f));
        return true;
    case OVX_PARAM_REVERB_HIGH_GAIN:
        s.highGainDb = f;
        if (m_pConvolver)
            m_pConvolver->setHighGain(ovxCrackers::fixFloat(f));
        return true;
    case OVX_PARAM_IMPULSE_RELATIVE:
        s.pathMode = b ? ovxcRecordSwitch::kOn : 0;
        return true;
    case OVX_PARAM_REVERB_AMOUNT:
        s.mix = 0.1f * f;
        if (m_pConvolver)
            m_pConvolver->setMix(usableMix(s.mix));
        return true;
    default:
        return false;
    }
}

template <typename tFLOAT, int tQUALITYMODE>
bool reverb_3<tFLOAT, tQUALITYMODE>::getParameter(int id, float* f, int*, bool* b)
{
    const IRSettings& s = m_block.settings;
    float value;
    switch (id)
    {
    case OVX_PARAM_REVERB_LOW_GAIN: value = s.lowGainDb; break;
    case OVX_PARAM_REVERB_MID_GAIN: value = s.midGainDb; break;
    case OVX_PARAM_REVERB_HIGH_GAIN: value = s.highGainDb; break;
    case OVX_PARAM_REVERB_AMOUNT: value = ovxcScaledKnobValue(s.mix, 10.0f); break;
    case OVX_PARAM_IMPULSE_RELATIVE:
        if (b)
            *b = ovxcRecordSwitch::isOn(s.pathMode);
        return true;
    default:
        return false;
    }
    if (f)
        *f = id == OVX_PARAM_REVERB_AMOUNT ? value : ovxCrackers::fixFloat(value);
    return true;
}

template class reverb_3<float, 0>;
template class reverb_3<double, 1>;

void reverb_3_register(ovxModuleCoreList& cores)
{
    REGISTER_CORE("reverb_3", reverb_3, OVX_CATEGORY_EFFECTS);
}
