// Any module of the catalogue, in either engine build, driven through its parameters as an odd
// host's automation, a MIDI controller and a damaged program drive them, while it plays: the
// input names the module and the host rate, then a session of its parameters set (any it answers,
// to any point of its stock range or to any value beyond it: NaN, infinities, huge, tiny), blocks
// of 1 to 8192 frames of silence, noise, a tone, full-scale noise or a signal near the flush line,
// a new preparation at another rate, its own preset block taken and given back, its channel mode
// switched, MIDI. The all-modules suite moves one parameter at a time from the defaults; here
// they move together, between blocks of any length.
//
// Promises checked: every sample the module gives is finite, whatever its parameters were set to
// (a value from outside is sanitised where it is used); a block, after the first since the module
// was prepared and no longer than one before it, allocates nothing.

#include "ovxFuzzEngine.h"
#include "ovxFuzzSupport.h"
#include "ovxFuzzVstSession.h"

#include "ovxAllocGuard.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kMaxActions = 48;
constexpr int kMaxFrames = 8192;            // the mix-down engine's block for a host block of 2048
constexpr long kMaxSessionFrames = 1 << 14;   // a few blocks of the longest: a session stays short
constexpr int kMaxPreparations = 4;           // a long impulse at 768 kHz takes a while to prepare
constexpr float kRates[] = {48000.0f, 44100.0f, 96000.0f, 192000.0f, 22050.0f};

enum Action : std::uint8_t
{
    actSet,
    actPlay,
    actPrepare,
    actPreset,
    actChannels,
    actMidi,
    actCount
};

struct Parameter
{
    int id;
    int type;
    float min, max;
};

template <typename tFLOAT, int tQUALITYMODE>
class Session
{
    using Module = ovxcModuleCore<tFLOAT, tQUALITYMODE>;
    using Buffer = typename Module::Buffer;

public:
    Session(ovxFuzzSessionReader& input, Snd3Native_Nova<tFLOAT, tQUALITYMODE>& engine)
        : m_input(input), m_engine(engine)
    {
        const std::vector<std::string>& names = ovxFuzzCatalogue();
        const std::string& name = names[static_cast<std::size_t>(pickOf(names.size()))];
        m_engine.setExternalSampleRate(kRates[m_input.byte() % std::size(kRates)]);
        m_module.reset(dynamic_cast<Module*>(m_engine.createNewModule(wxString(name))));
        OVX_FUZZ_CHECK(m_module != nullptr);
        m_module->prepare();
        for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
        {
            float f = 0.0f;
            if (id == OVX_PARAM_MODULE_ENABLE || id == OVX_PARAM_MODULE_OUTPUT_LEVEL || !m_module->getFloat(id, &f))
                continue;
            const STOCK_PARAMETER& record = m_engine.stockParameters()[id];
            m_parameters.push_back({id, record.iType, record.fMin, record.fMax});
        }
        for (Buffer* set : {m_buffers, m_branchA, m_branchB})
            for (int c = 0; c < 2; ++c)
                set[c].grow(kMaxFrames);
    }
    // The engine is the process's: the next input finds it at 48 kHz.
    ~Session()
    {
        m_module->unprepare();
        m_module.reset();
        m_engine.setExternalSampleRate(48000.0f);
    }

    void run()
    {
        for (int i = 0; i < kMaxActions && !m_input.atEnd(); ++i)
            step(static_cast<Action>(m_input.byte() % actCount));
    }

private:
    std::int64_t pickOf(std::size_t count)
    {
        const std::int64_t value = m_input.integer();
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(value) % count);
    }

    // Whether a new preparation is within the session's share.
    bool mayPrepare() { return ++m_preparations <= kMaxPreparations; }

    void prepared()
    {
        m_module->prepare();
        m_blocks = 0;
        m_longest = 0;
    }

    // A value for the parameter: a point of its stock range, or anything at all.
    void set()
    {
        if (m_parameters.empty())
            return;
        const Parameter& p = m_parameters[static_cast<std::size_t>(pickOf(m_parameters.size()))];
        const std::uint8_t how = m_input.byte();
        const float raw = m_input.real();
        double value = raw;
        if (!(how & 1))
        {
            // The range's point at the fraction the input gives, both ends among them (a MIDI
            // controller's 0 to 127 are such points); a real outside 0 to 1 gives its fraction part.
            const double fraction = raw >= 0.0f && raw <= 1.0f ? static_cast<double>(raw)
                                    : std::isfinite(raw)       ? std::fabs(std::fmod(static_cast<double>(raw), 1.0))
                                                               : 0.0;
            value = p.min + (static_cast<double>(p.max) - p.min) * fraction;
        }
        switch (p.type)
        {
        case OVX_PARAM_BOOL: m_module->setBool(p.id, how & 2); break;
        case OVX_PARAM_INT:
            m_module->setInt(p.id, !(value > INT_MIN) ? INT_MIN : value >= INT_MAX ? INT_MAX : static_cast<int>(value));
            break;
        default: m_module->setFloat(p.id, static_cast<float>(value)); break;
        }
    }

    tFLOAT sample(std::uint8_t signal, int c, int i)
    {
        m_noise = m_noise * 1664525u + 1013904223u;
        const double white = static_cast<double>(m_noise >> 8) / 8388608.0 - 1.0;
        switch (signal % 5)
        {
        case 0: return 0;
        case 1: return static_cast<tFLOAT>(0.5 * white);
        case 2: return static_cast<tFLOAT>(0.5 * std::sin(0.031 * (m_phase + i) + c));
        case 3: return static_cast<tFLOAT>(white);
        default: return static_cast<tFLOAT>(1e-30 * white);
        }
    }

    void play()
    {
        const int frames = static_cast<int>(std::clamp<std::int64_t>(m_input.integer(), 1, kMaxFrames));
        const std::uint8_t signal = m_input.byte();
        if ((m_sessionFrames += frames) > kMaxSessionFrames)
            return;
        const int channels = m_module->getChannelMode() == 1 ? 1 : 2;
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const tFLOAT v = sample(signal, c, i);
                m_buffers[c].data[i] = m_branchA[c].data[i] = m_branchB[channels - 1 - c].data[i] = v;
            }
        m_phase += frames;
        {
            // The first block after a preparation may find work the preparation left; later ones
            // no longer than one before them find every buffer grown.
            const bool steady = m_blocks > 0 && frames <= m_longest;
            ovxAllocGuard armed;
            if (m_module->routingKind() == 3)
                m_module->mergeBranches(m_branchA, m_branchB, m_buffers, frames, channels);
            else
                m_module->processBlock(m_buffers, frames, channels);
            if (steady)
                OVX_FUZZ_CHECK(armed.allocations() == 0);
        }
        ++m_blocks;
        m_longest = std::max(m_longest, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                OVX_FUZZ_CHECK(std::isfinite(static_cast<double>(m_buffers[c].data[i])));
    }

    void step(Action action)
    {
        switch (action)
        {
        case actSet: set(); return;
        case actPlay: play(); return;
        case actPrepare:
        {
            const float rate = kRates[m_input.byte() % std::size(kRates)];
            if (!mayPrepare())
                return;
            m_module->unprepare();
            m_engine.setExternalSampleRate(rate);   // the engine prepares again at a new rate
            prepared();
            return;
        }
        case actPreset:
        {
            if (!mayPrepare())
                return;
            // Its own block back, as a program saved and loaded again gives it.
            std::unique_ptr<unsigned char[]> block(m_module->OnGetPreset());
            const int size = m_module->presetDataSize();
            m_module->unprepare();
            m_module->setPresetBlock(block.get(), block ? size : 0);
            prepared();
            return;
        }
        case actChannels:
        {
            const int mode = m_input.byte() & 1 ? 1 : 2;
            if (!mayPrepare())
                return;
            m_module->unprepare();
            m_module->setChannelMode(mode);
            prepared();
            return;
        }
        case actMidi:
        {
            const std::uint8_t status = m_input.byte(), a = m_input.byte(), b = m_input.byte();
            m_module->OnMidiMessage(status, a, b);
            return;
        }
        case actCount: return;
        }
    }

    ovxFuzzSessionReader& m_input;
    Snd3Native_Nova<tFLOAT, tQUALITYMODE>& m_engine;
    std::unique_ptr<Module> m_module;
    std::vector<Parameter> m_parameters;
    Buffer m_buffers[2], m_branchA[2], m_branchB[2];
    std::uint32_t m_noise = 0x5eedu;
    long m_phase = 0;
    int m_blocks = 0;
    int m_longest = 0;
    int m_preparations = 0;
    long m_sessionFrames = 0;
};

template <typename tFLOAT, int tQUALITYMODE>
void playSession(Snd3Native_Nova<tFLOAT, tQUALITYMODE>& engine, const std::uint8_t* data, std::size_t size)
{
    ovxFuzzSessionReader input(data, size);
    Session<tFLOAT, tQUALITYMODE> session(input, engine);
    session.run();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Modules that load factory files (cabinets, reverbs, speaker models) find the build's.
    static const bool placed = (ovxFuzzPlace::get().linkFactoryContent(), true);
    (void)placed;
    static ovxFuzzEngine<float, 0> realtime;
    static ovxFuzzEngine<double, 1> mixdown;
    // The first byte picks the engine build; the rest is the session.
    if (size == 0)
        return 0;
    if (data[0] & 1)
        playSession(mixdown.engine, data + 1, size - 1);
    else
        playSession(realtime.engine, data + 1, size - 1);
    return 0;
}
