/*
 * Reads spring impulse files ahead of time and puts them into the convolver that plays them. A
 * normalised request decides whether a file has to be read: prefetch compares it with what is
 * loaded or already waiting, reads outside the engine lock and parks the result. prepare, run
 * under that lock, takes the parked impulse if its request matches and otherwise reads the file
 * itself. The loaded request, the parked impulse and its request are shared between the two, so
 * prefetch touches them only while it holds the lock.
 */
#include "Snd3NamedPreamp.h"

#include "ovxPaths.h"
#include "ovxTrace.h"

#include <cstring>

wxString snd3ReverbFolder()
{
    return g_installationDir + "/reverbs/";
}

template <typename tFLOAT, int tQUALITYMODE>
bool snd3SpringReverb<tFLOAT, tQUALITYMODE>::Request::operator==(const Request& other) const
{
    // The settings are compared byte for byte, so any field that should not cause a reload has to
    // be normalised in requestFor first. The valid flag keeps a default Request from matching a
    // real one.
    return valid == other.valid && rate == other.rate && std::memcmp(&settings, &other.settings, sizeof settings) == 0;
}

template <typename tFLOAT, int tQUALITYMODE>
typename snd3SpringReverb<tFLOAT, tQUALITYMODE>::Request snd3SpringReverb<tFLOAT, tQUALITYMODE>::requestFor(
    float sampleRate, const IRSettings& settings)
{
    Request request;
    request.settings = settings;
    // With the mix zeroed, turning the reverb knob from 3 to 7 leaves the request equal and reads
    // no file.
    request.settings.mix = 0.0f;
    // Only the name up to its NUL names the file: what lies behind it does not make another request.
    std::string name;
    if (settings.readName(name))
    {
        std::memset(request.settings.name, 0, sizeof request.settings.name);
        std::memcpy(request.settings.name, name.data(), name.size());
    }
    request.rate = sampleRate;
    request.valid = true;
    return request;
}

template <typename tFLOAT, int tQUALITYMODE>
void snd3SpringReverb<tFLOAT, tQUALITYMODE>::prefetch(Sn_miscCoreAccess& owner, const IRSettings& settings,
                                                       const wxString& folder)
{
    owner.lockEngine();
    const float rate = owner.getHostSampleRate();
    const Request request = requestFor(rate, settings);
    const IRSettings record = settings;
    Convolver* convolver = m_pConvolver.get();
    const bool wanted = !(request == m_current) && !(m_pPrefetched && request == m_prefetchedFor);
    owner.unlockEngine();
    if (!wanted)
        return;

    // prepareLoad leaves the convolver as it is: any convolver of the order reads for every other.
    std::unique_ptr<Convolver> fresh;
    if (!convolver)
    {
        fresh.reset(createFFTConvolver<tFLOAT, tQUALITYMODE>(springReverbOrder()));
        if (!fresh)
            return;
        fresh->reserveBlock(kReservedFrames);
        convolver = fresh.get();
    }
    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> prepared = convolver->prepareLoad(rate, record, folder);

    owner.lockEngine();
    // The lock was released during the read, so a convolver may have been installed meanwhile;
    // that one stays and the fresh one is freed on return.
    if (!m_pConvolver)
        m_pConvolver = std::move(fresh);
    m_pPrefetched = std::move(prepared);
    m_prefetchedFor = request;
    ++m_iReads;
    owner.unlockEngine();
}

template <typename tFLOAT, int tQUALITYMODE>
bool snd3SpringReverb<tFLOAT, tQUALITYMODE>::prepare(float sampleRate, const IRSettings& settings,
                                                      const wxString& folder, const char* sourceFile)
{
    if (m_pConvolver && m_pConvolver->m_iOrder != springReverbOrder())
    {
        m_pConvolver.reset();
        m_current = Request();
    }
    if (!m_pConvolver)
    {
        m_pConvolver.reset(createFFTConvolver<tFLOAT, tQUALITYMODE>(springReverbOrder()));
        if (!m_pConvolver)
        {
            trace(sourceFile, __LINE__, OVX_LOG_ERROR, "Out of memory creating the spring reverb: the preamp plays dry");
            m_bLoaded = false;
            return false;
        }
        m_pConvolver->reserveBlock(kReservedFrames);
        // A new convolver holds no impulse. If the old request stayed, the test below could match
        // it and skip the load.
        m_current = Request();
    }
    const Request request = requestFor(sampleRate, settings);
    if (request == m_current)
        return m_bLoaded;

    std::unique_ptr<ovxcPreparedImpulse<tFLOAT>> prepared;
    if (m_pPrefetched && m_prefetchedFor == request)
        prepared = std::move(m_pPrefetched);
    else
    {
        prepared = m_pConvolver->prepareLoad(sampleRate, settings, folder);
        ++m_iReads;
    }
    // Drops an impulse parked for another request, such as one read for 44100 Hz when the
    // preparation runs at 48000 Hz.
    m_pPrefetched.reset();
    IRSettings record = settings;
    // Committing a refused file posts the loader's box; an owner that never plays it only logs.
    if (m_bLogOnly && !(prepared && prepared->loaded))
        m_bLoaded = false;
    else
        m_bLoaded = m_pConvolver->commitLoad(&record, prepared);
    // Recorded after a refusal too, so preparing again with the same request returns false at once
    // without another read or log line.
    m_current = request;
    if (!m_bLoaded)
    {
        std::string name;
        settings.readName(name);
        trace(sourceFile, __LINE__, OVX_LOG_ERROR, "Spring reverb impulse %s not loaded: the preamp plays dry",
              name.c_str());
    }
    m_pRetired = std::move(prepared);
    return m_bLoaded;
}

template class snd3SpringReverb<float, 0>;
template class snd3SpringReverb<double, 1>;
