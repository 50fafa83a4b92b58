// The plug-in as an odd VST 2 host drives it: requests in any order and with any values, through
// the effect record only. The input is a host session (ovxFuzzVstSession.h says how it reads):
// which engine build, whether the host starts the plug-in the usual way first, then call after
// call. Each input gets a plug-in of its own, made as a host makes one and closed with effClose,
// the session's own or the host's last request.
//
// The plug-in has no editor in this process (the target never starts the toolkit's windows, as in
// a host without a display): the editor requests take their answers without one, and nothing can
// wait on a window or a dialog.
//
// Promises checked: every sample a process call writes is finite, the replacing call writes every
// frame it was given and nothing beyond them (nor anything for a count below one), and a replacing
// call right after another, no longer than a block before it, allocates nothing; the accumulating
// call leaves the host's output as it was, the double call (not offered) writes silence; a
// parameter reads back within 0..1; a text the plug-in writes is terminated within its bound; a
// chunk it hands out is readable to its last byte, and set again it is taken and gives the same
// parameters; can-do answers 1, 0 or -1 and the current program is -1 or one of the 128.

#include "ovxFuzzGuardedBlock.h"
#include "ovxFuzzVstHost.h"
#include "ovxFuzzVstSession.h"

#include "ovxAllocGuard.h"
#include "ovxEditorAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace
{
// Frames of one process call at most (a larger count is taken down to it: the target cannot hand
// over buffers of a billion frames), calls and frames of one session at most, so that a session
// stays well inside the hang limit.
constexpr VstInt32 kMaxFrames = 1 << 15;
constexpr int kMaxCalls = 400;
constexpr long kMaxSessionFrames = 1 << 18;

// The samples of a signal (ovxFuzzSignal) into x.
template <typename T>
void fillSignal(T* x, int frames, int signal, int channel)
{
    std::uint32_t noise = 0x9E3779B9u + static_cast<std::uint32_t>(channel);
    for (int i = 0; i < frames; ++i)
    {
        noise = noise * 1664525u + 1013904223u;
        const float white = static_cast<float>(noise >> 8) / 8388608.0f - 1.0f;
        const float sine = std::sin(0.03f * static_cast<float>(i) + static_cast<float>(channel));
        float v = 0.0f;
        switch (signal)
        {
        case ovxFuzzTone: v = 0.3f * sine; break;
        case ovxFuzzFullScale: v = (i / 50) % 2 ? 1.0f : -1.0f; break;
        case ovxFuzzLoud: v = 1000.0f * sine; break;
        case ovxFuzzNotFinite:
            v = 0.3f * sine;
            if (i % 37 == 5)
                v = std::numeric_limits<float>::quiet_NaN();
            else if (i % 53 == 7)
                v = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
            break;
        case ovxFuzzDenormal: v = 1e-40f * white; break;
        case ovxFuzzOffset: v = 0.5f; break;
        case ovxFuzzNoise: v = white; break;
        default: break;
        }
        x[i] = static_cast<T>(v);
    }
}

// One process call of the three, with buffers laid out as the layout bits say; steady: the call
// must allocate nothing.
template <typename T>
void runProcess(AEffect* effect, VstInt32 action, VstInt32 frames, std::uint8_t how, bool steady)
{
    const int held = std::max(frames, 0);
    const int signal = how & 7;
    const bool inPlace = how & kOvxFuzzInPlace;
    const int blocks = how & kOvxFuzzOneBuffer ? 1 : 2;
    std::vector<std::unique_ptr<ovxFuzzGuardedBlock<T>>> in, out;
    for (int c = 0; c < blocks; ++c)
    {
        in.emplace_back(new ovxFuzzGuardedBlock<T>(held));
        fillSignal(in.back()->data(), held, signal, c);
        if (!inPlace)
        {
            out.emplace_back(new ovxFuzzGuardedBlock<T>(held));
            // A replacing call must write every frame: a sample it leaves is not a number. The
            // accumulating call adds to what the host has there.
            if (action == ovxFuzzProcess)
                fillSignal(out.back()->data(), held, ovxFuzzTone, c + 2);
            else
                std::fill(out.back()->data(), out.back()->data() + held, std::numeric_limits<T>::quiet_NaN());
        }
    }
    auto& targets = inPlace ? in : out;
    std::vector<std::vector<T>> before;
    for (auto& block : targets)
        before.emplace_back(block->data(), block->data() + held);
    T* inputs[2] = {in[0]->data(), in[blocks - 1]->data()};
    T* outputs[2] = {targets[0]->data(), targets[blocks - 1]->data()};

    std::optional<ovxAllocGuard> guard;
    if (steady)
        guard.emplace();
    if constexpr (std::is_same_v<T, double>)
        effect->processDoubleReplacing(effect, inputs, outputs, frames);
    else if (action == ovxFuzzProcess)
        effect->process(effect, inputs, outputs, frames);
    else
        effect->processReplacing(effect, inputs, outputs, frames);
    if (guard)
        OVX_FUZZ_CHECK(guard->allocations() == 0);
    guard.reset();

    for (auto& block : in)
        OVX_FUZZ_CHECK(block->guardIntact());
    for (std::size_t b = 0; b < targets.size(); ++b)
    {
        OVX_FUZZ_CHECK(targets[b]->guardIntact());
        const T* x = targets[b]->data();
        if (frames <= 0 || action == ovxFuzzProcess)
        {
            // Nothing was the plug-in's to write, or the plug-in adds nothing (it offers replacing only).
            OVX_FUZZ_CHECK(std::equal(before[b].begin(), before[b].end(), x, [](T u, T v) {
                return std::memcmp(&u, &v, sizeof u) == 0;
            }));
            continue;
        }
        for (int i = 0; i < frames; ++i)
        {
            if constexpr (std::is_same_v<T, double>)
                OVX_FUZZ_CHECK(x[i] == 0.0);  // not offered: a host that calls it anyway gets silence
            else
                OVX_FUZZ_CHECK(std::isfinite(x[i]));
        }
    }
}

// Every parameter the plug-in counts, as the host reads them; each within 0..1.
std::vector<float> parameters(AEffect* effect)
{
    std::vector<float> values;
    for (VstInt32 i = 0; i < effect->numParams; ++i)
    {
        const float v = effect->getParameter(effect, i);
        OVX_FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
        values.push_back(v);
    }
    return values;
}

// A host session on one plug-in: the calls of the input, in order, until the input or the
// plug-in (effClose) ends.
class Session
{
public:
    Session(ovxFuzzSessionReader& input, ovxFuzzPlugin& plugin) : m_input(input), m_plugin(plugin) {}

    void run()
    {
        for (int calls = 0; calls < kMaxCalls && !m_input.atEnd() && m_plugin.isOpen(); ++calls)
        {
            const ovxFuzzHostCall& call = kOvxFuzzHostCalls[m_input.byte() % kOvxFuzzHostCallCount];
            step(call);
            m_previous = call.opcode;
        }
    }

private:
    void step(const ovxFuzzHostCall& call)
    {
        AEffect* effect = m_plugin.effect();
        switch (call.opcode)
        {
        case ovxFuzzSetParameter:
        {
            const auto index = static_cast<VstInt32>(m_input.integer());
            effect->setParameter(effect, index, m_input.real());
            return;
        }
        case ovxFuzzGetParameter:
        {
            const float v = effect->getParameter(effect, static_cast<VstInt32>(m_input.integer()));
            OVX_FUZZ_CHECK(v >= 0.0f && v <= 1.0f);
            return;
        }
        case ovxFuzzProcess:
        case ovxFuzzProcessReplacing:
        case ovxFuzzProcessDoubleReplacing: process(call.opcode); return;
        case ovxFuzzSetOwnChunk:
        {
            const auto index = static_cast<VstInt32>(m_input.integer());
            ovxFuzzBytes copy = m_ownChunk;  // the host's copy of what it was handed
            m_plugin.call(effSetChunk, index, static_cast<VstIntPtr>(copy.size()),
                          copy.empty() ? nullptr : copy.data());
            return;
        }
        case ovxFuzzChunkRoundTrip: roundTrip(static_cast<VstInt32>(m_input.integer())); return;
        default: dispatch(call); return;
        }
    }

    void dispatch(const ovxFuzzHostCall& call)
    {
        const auto index = static_cast<VstInt32>(m_input.integer());
        const auto value = static_cast<VstIntPtr>(m_input.integer());
        const float opt = m_input.real();
        if (call.opcode == effClose)
        {
            m_plugin.close();
            return;
        }
        switch (call.pointer)
        {
        case ovxFuzzHostPointer::none:
            checkAnswer(call.opcode, m_plugin.call(call.opcode, index, value, nullptr, opt));
            return;
        case ovxFuzzHostPointer::textIn:
        case ovxFuzzHostPointer::chunkIn:
        {
            // In a block of exactly its size (a text with its terminator), so that a read past it
            // is seen.
            ovxFuzzBytes bytes = m_input.bytes();
            if (call.pointer == ovxFuzzHostPointer::textIn)
            {
                bytes.erase(std::find(bytes.begin(), bytes.end(), 0), bytes.end());
                bytes.push_back(0);
            }
            std::unique_ptr<std::uint8_t[]> block(new std::uint8_t[bytes.size()]);
            std::copy(bytes.begin(), bytes.end(), block.get());
            // A chunk's size is its own; a host passes no other.
            const bool chunk = call.pointer == ovxFuzzHostPointer::chunkIn;
            const VstIntPtr size = chunk ? static_cast<VstIntPtr>(bytes.size()) : value;
            checkAnswer(call.opcode, m_plugin.call(call.opcode, index, size, bytes.empty() ? nullptr : block.get(), opt));
            return;
        }
        case ovxFuzzHostPointer::textOut:
        {
            const std::size_t bytes = static_cast<std::size_t>(call.bound) + 1;
            std::unique_ptr<char[]> text(new char[bytes]);
            std::memset(text.get(), 'x', bytes);
            m_plugin.call(call.opcode, index, value, text.get(), opt);
            OVX_FUZZ_CHECK(std::memchr(text.get(), 0, bytes) != nullptr);
            return;
        }
        case ovxFuzzHostPointer::rect:
        {
            ERect* rect = nullptr;
            if (m_plugin.call(call.opcode, index, value, &rect, opt) != 0)
            {
                OVX_FUZZ_CHECK(rect != nullptr);
                volatile VstInt16 corner = rect->right;
                (void)corner;
            }
            return;
        }
        case ovxFuzzHostPointer::chunkOut:
        {
            void* data = nullptr;
            const VstIntPtr size = m_plugin.call(call.opcode, index, value, &data, opt);
            OVX_FUZZ_CHECK(size >= 0 && (size == 0 || data != nullptr));
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            m_ownChunk.assign(bytes, bytes + size);  // read to its last byte
            return;
        }
        case ovxFuzzHostPointer::events: processEvents(index, value, opt); return;
        case ovxFuzzHostPointer::pinProperties:
        {
            auto pin = std::make_unique<VstPinProperties>();
            m_plugin.call(call.opcode, index, value, pin.get(), opt);
            return;
        }
        case ovxFuzzHostPointer::parameterProperties:
        {
            auto properties = std::make_unique<VstParameterProperties>();
            m_plugin.call(call.opcode, index, value, properties.get(), opt);
            return;
        }
        }
    }

    static void checkAnswer(VstInt32 opcode, VstIntPtr answer)
    {
        if (opcode == effCanDo)
            OVX_FUZZ_CHECK(answer >= -1 && answer <= 1);
        if (opcode == effGetProgram)
            OVX_FUZZ_CHECK(answer >= -1 && answer < OVX_VST_PROGRAMS);
    }

    // MIDI events of the input in a list of their count, as hosts lay them out.
    void processEvents(VstInt32 index, VstIntPtr value, float opt)
    {
        const int count = m_input.byte();
        std::vector<VstMidiEvent> events(static_cast<std::size_t>(count));
        std::vector<std::uint8_t> list(sizeof(VstEvents) + static_cast<std::size_t>(count) * sizeof(VstEvent*), 0);
        auto* header = reinterpret_cast<VstEvents*>(list.data());
        header->numEvents = count;
        auto* pointers = reinterpret_cast<VstEvent**>(list.data() + offsetof(VstEvents, events));
        for (int k = 0; k < count; ++k)
        {
            VstMidiEvent& e = events[static_cast<std::size_t>(k)];
            e = VstMidiEvent{};
            e.type = kVstMidiType;
            e.byteSize = sizeof(VstMidiEvent);
            e.deltaFrames = k;
            for (int b = 0; b < 3; ++b)
                e.midiData[b] = static_cast<char>(m_input.byte());
            pointers[k] = reinterpret_cast<VstEvent*>(&e);
        }
        m_plugin.call(effProcessEvents, index, value, header, opt);
    }

    void process(VstInt32 action)
    {
        VstInt32 frames = static_cast<VstInt32>(m_input.integer());
        const std::uint8_t how = m_input.byte();
        frames = std::min(frames, kMaxFrames);
        if (frames > 0 && m_sessionFrames + frames > kMaxSessionFrames)
            return;
        m_sessionFrames += std::max(frames, 0);
        // The engine sizes its buffers at the first block longer than any before; from block to
        // block after that it allocates nothing.
        const bool replacing = action == ovxFuzzProcessReplacing;
        const bool steady = replacing && m_previous == action && frames > 0 && frames <= m_longestBlock;
        if (replacing)
            m_longestBlock = std::max(m_longestBlock, frames);
        if (action == ovxFuzzProcessDoubleReplacing)
            runProcess<double>(m_plugin.effect(), action, frames, how, false);
        else
            runProcess<float>(m_plugin.effect(), action, frames, how, steady);
    }

    // The host stores the state and sets it again: the plug-in takes its own chunk, and its
    // parameters read as before.
    void roundTrip(VstInt32 index)
    {
        AEffect* effect = m_plugin.effect();
        const std::vector<float> before = parameters(effect);
        ovxFuzzBytes own = m_plugin.chunk(index);
        if (own.empty())
            return;
        m_plugin.call(effSetChunk, index, static_cast<VstIntPtr>(own.size()), own.data());
        OVX_FUZZ_CHECK(parameters(effect) == before);
        // Taken, not refused: the engine says so when handed the same bytes again.
        OVX_FUZZ_CHECK(m_plugin.engine()->setPreset(own.data(), static_cast<int>(own.size()), false));
        OVX_FUZZ_CHECK(parameters(effect) == before);
    }

    ovxFuzzSessionReader& m_input;
    ovxFuzzPlugin& m_plugin;
    ovxFuzzBytes m_ownChunk;
    long m_sessionFrames = 0;
    VstInt32 m_longestBlock = 0;
    VstInt32 m_previous = effOpen;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ovxFuzzSessionReader input(data, size);
    const std::uint8_t setUp = input.byte();
    // A session of an earlier input that a wrapper of another format claimed switched host
    // automation off for the process; every session starts with it on.
    setAutomationAvailable(true);
    ovxFuzzPlugin plugin((setUp & kOvxFuzzUsualStart) != 0, (setUp & kOvxFuzzMixdown) != 0);
    Session(input, plugin).run();
    // effClose last, unless the session closed already; a host may close without suspending.
    if (plugin.isOpen())
        plugin.close();
    return 0;
}
