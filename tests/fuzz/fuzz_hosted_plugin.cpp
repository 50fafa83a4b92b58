// The built-in VST 2 host with a plug-in of another maker as odd as one can be: our scripted plug-in
// (ovxFuzzScriptedPlugin.cpp), whose every answer, sample and request of its host comes from the
// input, loaded as the host loads any library and driven through the host object as the module
// and the file test drive it: loads, preparations at any rate, size and channel count, blocks of any
// length (none, more than prepared), state and parameters, texts, programs, MIDI, the editor's
// rectangle, time requests and the outer host's time, unloads, file tests. The input is read by both
// sides in the order of their calls (ovxFuzzHostedScript.h); each input gets a host object of its own.
//
// Promises checked: a block's every sample comes back finite (the driver's own are), nothing past
// its frames is touched, and the block allocates nothing whatever the plug-in asks of the host
// meanwhile; names are at most the kept length, texts at most the interface's longest; counts,
// parameter values, chunk sizes and the editor's rectangle lie within the host's bounds; and the
// plug-in's own checks of what the host hands it (lanes, event lists, time records, texts) hold.

#include "ovxFuzzGuardedBlock.h"
#include "ovxFuzzHostedScript.h"
#include "ovxFuzzScriptedLibrary.h"
#include "ovxFuzzSupport.h"

#include "ovxAllocGuard.h"
#include "ovxVSThost.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Frames of one block and of one session at most, calls of one session at most, so that a session
// stays well inside the hang limit; the longest block a host object is prepared for.
constexpr int kMaxFrames = 8192;
constexpr long kMaxSessionFrames = 1 << 18;
constexpr int kMaxCalls = 300;

int channelsOf(std::uint8_t pick)
{
    return kOvxFuzzHostedChannels[pick % kOvxFuzzHostedChannelCount];
}

// The driver's own samples: finite, so that whatever is not finite afterwards is the host's doing.
void fillSignal(float* x, int frames, std::uint8_t signal, int channel)
{
    std::uint32_t noise = 0x9E3779B9u + static_cast<std::uint32_t>(channel);
    for (int i = 0; i < frames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float white = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        switch (signal % 4)
        {
        case 1: x[i] = 0.3f * std::sin(0.03f * static_cast<float>(i) + static_cast<float>(channel)); break;
        case 2: x[i] = white; break;
        case 3: x[i] = 1e-40f * white; break;
        default: x[i] = 0.0f; break;
        }
    }
}

class Session
{
public:
    explicit Session(ovxFuzzSessionReader& input) : m_input(input) {}

    void run()
    {
        load();
        for (int calls = 0; calls < kMaxCalls && !m_input.atEnd(); ++calls)
            step(static_cast<ovxFuzzHostedAction>(m_input.byte() % ovxFuzzHostedCount));
    }

private:
    void load()
    {
        if (m_host.loadPlugin(OVX_FUZZ_SCRIPTED_PLUGIN))
            checkLoaded();
        else
            OVX_FUZZ_CHECK(!m_host.isLoaded() && !m_host.getLoadError().empty());
    }

    void checkLoaded()
    {
        OVX_FUZZ_CHECK(m_host.isLoaded());
        OVX_FUZZ_CHECK(m_host.getName().size() <= static_cast<std::size_t>(OVX_VST_MAX_NAME));
        checkCounts();
    }

    void checkCounts()
    {
        OVX_FUZZ_CHECK(m_host.getNumInputs() >= 0 && m_host.getNumInputs() <= OVX_VST_MAX_CHANNELS);
        OVX_FUZZ_CHECK(m_host.getNumOutputs() >= 0 && m_host.getNumOutputs() <= OVX_VST_MAX_CHANNELS);
        OVX_FUZZ_CHECK(m_host.getNumParams() >= 0 && m_host.getNumParams() <= OVX_VST_MAX_PARAMS);
        OVX_FUZZ_CHECK(m_host.getNumPrograms() >= 0 && m_host.getNumPrograms() <= OVX_VST_MAX_PROGRAMS);
    }

    int index() { return static_cast<int>(std::clamp<std::int64_t>(m_input.integer(), INT32_MIN, INT32_MAX)); }

    void step(ovxFuzzHostedAction action)
    {
        switch (action)
        {
        case ovxFuzzHostedPrepare:
        {
            const float rate = m_input.real();
            const int frames = static_cast<int>(std::clamp<std::int64_t>(m_input.integer(), -1, kMaxFrames));
            const int channels = channelsOf(m_input.byte());
            m_host.prepareProcessing(rate, frames, channels, index());
            checkCounts();
            if (m_host.isLoaded() && rate > 0.0f && std::isfinite(rate) && frames > 0 && channels > 0 && channels <= OVX_VST_MAX_CHANNELS)
                OVX_FUZZ_CHECK(m_host.preparedLanes() >= std::max(OVX_VST_SPARE_LANES, channels));
            return;
        }
        case ovxFuzzHostedProcess: process(); return;
        case ovxFuzzHostedChunk:
        {
            const std::vector<std::uint8_t> chunk = m_host.getChunk();
            OVX_FUZZ_CHECK(static_cast<std::int64_t>(chunk.size()) <= OVX_VST_MAX_CHUNK);
            if (m_input.byte() & 1)
                m_host.setChunk(chunk.data(), chunk.size());
            return;
        }
        case ovxFuzzHostedSetChunk:
        {
            const std::vector<std::uint8_t> bytes = m_input.bytes();
            m_host.setChunk(bytes.data(), bytes.size());
            return;
        }
        case ovxFuzzHostedParams:
        {
            const std::vector<float> values = m_host.getParams();
            OVX_FUZZ_CHECK(values.size() <= static_cast<std::size_t>(m_host.getNumParams()));
            std::vector<float> set(std::min<std::size_t>(m_input.byte() * 8u, 2048));
            for (float& v : set)
                v = m_input.real();
            // Any count up to the values there are (an owner's count is its own array's).
            const int size = static_cast<int>(set.size());
            m_host.setParams(set.data(), m_input.byte() & 1 ? size : std::min(index(), size));
            return;
        }
        case ovxFuzzHostedParameter:
        {
            const int at = index();
            OVX_FUZZ_CHECK(std::isfinite(m_host.getParameter(at)));
            m_host.setParameter(at, m_input.real());
            return;
        }
        case ovxFuzzHostedText:
        {
            static const VstInt32 kTexts[] = {effGetParamName, effGetParamDisplay, effGetParamLabel};
            const std::uint8_t which = m_input.byte() % 4;
            const int at = index();
            const std::string text = which == 3 ? m_host.getProgramName(at) : m_host.getParamText(kTexts[which], at);
            OVX_FUZZ_CHECK(text.size() < kOvxFuzzHostedTextRoom);
            return;
        }
        case ovxFuzzHostedProgram: m_host.loadPreset(index()); return;
        case ovxFuzzHostedMidi:
        {
            // A few messages, or a flood beyond the queue.
            const int count = m_input.byte() & 1 ? OVX_VST_MIDI_QUEUE + 40 : m_input.byte() % 8;
            const std::uint8_t status = m_input.byte(), a = m_input.byte(), b = m_input.byte();
            for (int i = 0; i < count; ++i)
                m_host.addMidiMessage(status, a + i, b);
            return;
        }
        case ovxFuzzHostedEditorRect:
        {
            int width = 0, height = 0;
            if (m_host.getEditorRect(width, height))
                OVX_FUZZ_CHECK(width >= 1 && width <= OVX_VST_MAX_EDITOR_SIDE && height >= 1
                               && height <= OVX_VST_MAX_EDITOR_SIDE);
            m_host.idleEditor();
            return;
        }
        case ovxFuzzHostedExactSizes: m_host.setExactBlockSizes(m_input.byte() & 1); return;
        case ovxFuzzHostedTimeRequest: OVX_FUZZ_CHECK(m_host.answerTimeRequest() != nullptr); return;
        case ovxFuzzHostedSuspendResume:
            if (m_input.byte() & 1)
                m_host.suspend();
            else
                m_host.resume();
            return;
        case ovxFuzzHostedReload: load(); return;
        case ovxFuzzHostedUnload:
            m_host.unloadPlugin();
            OVX_FUZZ_CHECK(!m_host.isLoaded() && m_host.getName().empty());
            return;
        case ovxFuzzHostedFileTest:
        {
            std::int32_t id = 0;
            std::string name;
            ovxVSThost::queryFileTry(OVX_FUZZ_SCRIPTED_PLUGIN, id, name);
            OVX_FUZZ_CHECK(name.size() <= static_cast<std::size_t>(OVX_VST_MAX_NAME));
            return;
        }
        case ovxFuzzHostedReport: m_host.reportCounts(m_input.byte() & 1); return;
        case ovxFuzzHostedOuterTime:
        {
            if (m_input.byte() & 1)
            {
                ovxVSThost::setOuterTransport(nullptr);
                return;
            }
            VstTimeInfo time{};
            time.samplePos = m_input.real();
            time.sampleRate = m_input.real();
            time.nanoSeconds = m_input.real();
            time.ppqPos = m_input.real();
            time.tempo = m_input.real();
            time.barStartPos = m_input.real();
            time.cycleStartPos = m_input.real();
            time.cycleEndPos = m_input.real();
            time.timeSigNumerator = index();
            time.timeSigDenominator = index();
            time.flags = index();
            ovxVSThost::setOuterTransport(&time);
            return;
        }
        case ovxFuzzHostedCount: return;
        }
    }

    // One block through the host, in buffers of exactly its frames (new ones each block, so that a
    // pointer kept from an earlier block points at freed memory).
    void process()
    {
        const int frames = static_cast<int>(std::clamp<std::int64_t>(m_input.integer(), -2, kMaxFrames));
        const int channels = channelsOf(m_input.byte());
        const std::uint8_t how = m_input.byte();
        const float rate = how & 0x80 ? m_input.real() : m_host.getSampleRate();
        if (frames > 0 && (m_sessionFrames += frames) > kMaxSessionFrames)
            return;
        const int held = std::max(frames, 0);
        const int lists = std::clamp(channels, 1, OVX_VST_MAX_CHANNELS + 1);
        std::vector<std::unique_ptr<ovxFuzzGuardedBlock<float>>> blocks;
        std::vector<float*> pointers;
        for (int c = 0; c < lists; ++c)
        {
            blocks.emplace_back(new ovxFuzzGuardedBlock<float>(held));
            fillSignal(blocks.back()->data(), held, how, c);
            pointers.push_back(blocks.back()->data());
        }
        {
            ovxAllocGuard armed;
            m_host.processReplacing(pointers.data(), frames, channels, rate);
            OVX_FUZZ_CHECK(armed.allocations() == 0);
        }
        for (auto& block : blocks)
        {
            OVX_FUZZ_CHECK(block->guardIntact());
            OVX_FUZZ_CHECK(std::all_of(block->data(), block->data() + held, [](float v) { return std::isfinite(v); }));
        }
        checkCounts();
    }

    ovxFuzzSessionReader& m_input;
    ovxVSThost m_host;
    long m_sessionFrames = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzPlace::get();
    ovxFuzzSessionReader input(data, size);
    ovxFuzzScriptedLibrary::get().use(&input);
    {
        Session session(input);
        session.run();
    }
    // The outer host's time is the thread's: the next input starts without it.
    ovxVSThost::setOuterTransport(nullptr);
    ovxFuzzScriptedLibrary::get().use(nullptr);
    return 0;
}
