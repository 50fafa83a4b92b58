// Plug-ins of our own for the host's tests, one library per kind (OVX_TEST_PLUGIN_KIND): a well-made
// gain (and gains whose state is just at or just beyond what a preset holds, one that takes no
// MIDI, one that has only the old accumulating process call, and ones of 64 channels and of more
// than a host serves, which read and write every channel they declare), and libraries that crash
// (in their entry or their effOpen), abort while they are loaded, hang, exit, lie about their
// channels and counts, hand back garbage texts and chunks, output NaN, have no processing
// function, or are no plug-in at all. Every kind records the calls it gets, in order
// (ovxTestPluginCalls), for the tests that load it.

#include "ovxVstInterface.h"

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

#define KIND_gain 1
#define KIND_crash_entry 2
#define KIND_hang 3
#define KIND_liar 4
#define KIND_garbage 5
#define KIND_nan 6
#define KIND_no_magic 7
#define KIND_no_effect 8
#define KIND_no_entry 9
#define KIND_exit_on_open 10
#define KIND_nameless 11
#define KIND_params2560 12
#define KIND_params2561 13
#define KIND_chunk10240 14
#define KIND_chunk10241 15
#define KIND_deaf 16
#define KIND_accumulating 17
#define KIND_no_process 18
#define KIND_wide 19
#define KIND_too_wide 20
#define KIND_crash_open 21
#define KIND_abort_ctor 22
#define OVX_KIND_IS(k) (OVX_TEST_PLUGIN_KIND == KIND_##k)

namespace
{
AEffect g_effect;
audioMasterCallback g_host = nullptr;
float g_gain = 0.5f;
int g_eventsLastList = 0;
int g_eventSizeSeen = 0;
int g_lists = 0;
unsigned char g_lastStatus = 0;
char g_chunk[] = "GAINCHUNK";
char g_received[64] = {};
float g_values[16] = {};
int g_program = -1;
double g_timeSeen = -1.0;
VstTimeInfo g_timeGiven{};   // the record its last block was given
bool g_timeWasGiven = false;
// Channel counts it takes the next time it is switched on (-1: none).
int g_countsWhenOn[2] = {-1, -1};
int g_distinctInputs = -1;   // the wide kinds: distinct lanes of each list their last block had
int g_distinctOutputs = -1;
// Called from inside effOpen when set (ovxTestPluginSetOpenProbe): a test's look at its host then.
void (*g_openProbe)(void*) = nullptr;
void* g_openProbeData = nullptr;
// Called from inside each block when set (ovxTestPluginSetBlockProbe), after it asked the time.
void (*g_blockProbe)(void*) = nullptr;
void* g_blockProbeData = nullptr;
// The time each block was given, in order: position, rate, quarter notes, nanoseconds, frames.
constexpr int kMaxTimes = 8192;
double g_times[kMaxTimes][5];
int g_timeCount = 0;

// The calls the host made, in order: the entry as kEntryCall, the dispatcher's opcode with its
// value, and processing as kProcessCall with the block's frames.
constexpr VstInt32 kEntryCall = -2;
constexpr VstInt32 kProcessCall = -1;
struct Call
{
    VstInt32 opcode;
    VstIntPtr value;
};
constexpr int kMaxCalls = 4096;
Call g_calls[kMaxCalls];
int g_callCount = 0;

void recordCall(VstInt32 opcode, VstIntPtr value)
{
    if (g_callCount < kMaxCalls)
        g_calls[g_callCount++] = {opcode, value};
}

void fillText(void* ptr, const char* text)
{
    if (ptr)
        std::strcpy(static_cast<char*>(ptr), text);
}

VstIntPtr dispatcher(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float)
{
    recordCall(opcode, value);
    switch (opcode)
    {
    case effOpen:
        if (OVX_KIND_IS(exit_on_open))
            _exit(7);
        if (OVX_KIND_IS(crash_open))
            raise(SIGSEGV);
        if (g_openProbe)
            g_openProbe(g_openProbeData);
        return 0;
    case effGetEffectName:
        if (OVX_KIND_IS(nameless))
            return 0;
        if (OVX_KIND_IS(garbage))
        {
            // No terminator within the interface's limit, and printf directives.
            std::memset(ptr, '%', 300);
            std::memcpy(ptr, "%s%n%s%n", 8);
            return 1;
        }
        fillText(ptr, "Gain effect");
        return 1;
    case effGetProductString:
        if (OVX_KIND_IS(garbage) || OVX_KIND_IS(nameless))
            return 0;
        fillText(ptr, OVX_KIND_IS(liar) ? "" : "Test Gain");
        return 1;
    case effGetVendorString: fillText(ptr, "Ourselves"); return 1;
    case effGetParamName:
        if (OVX_KIND_IS(garbage))
        {
            std::memset(ptr, 'x', 200);
            return 0;
        }
        fillText(ptr, index == 0 ? "Gain" : "Events");
        return 0;
    case effGetProgramNameIndexed:
        // Program 0 has a name; for program 1 it writes text but answers that it has none.
        fillText(ptr, index == 0 ? "Warm" : "junk");
        return index == 0 ? 1 : 0;
    case effSetProgram:
        g_program = static_cast<int>(value);
        return 0;
    case effCanDo:
        if (OVX_KIND_IS(deaf))
            return -1;
        return ptr && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0 ? 1 : -1;
    case effGetChunk:
        if (OVX_KIND_IS(params2560) || OVX_KIND_IS(params2561))
            return 0;   // no chunk: its state is its parameter values
        if (OVX_KIND_IS(chunk10240) || OVX_KIND_IS(chunk10241))
        {
            // Bytes that zlib cannot make shorter.
            static unsigned char noise[10241];
            unsigned state = 12345u;
            for (unsigned char& byte : noise)
            {
                state = state * 1103515245u + 12345u;
                byte = static_cast<unsigned char>(state >> 16);
            }
            *static_cast<void**>(ptr) = noise;
            return OVX_KIND_IS(chunk10240) ? 10240 : 10241;
        }
        if (OVX_KIND_IS(garbage))
        {
            *static_cast<void**>(ptr) = g_chunk;
            return index == 1 ? static_cast<VstIntPtr>(1) << 40 : -12;
        }
        *static_cast<void**>(ptr) = g_chunk;
        return sizeof(g_chunk);
    case effSetChunk:
        std::memcpy(g_received, ptr, std::min<size_t>(sizeof(g_received) - 1, static_cast<size_t>(value)));
        return 0;
    case effProcessEvents:
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        ++g_lists;
        g_eventsLastList = list->numEvents;
        // The list holds numEvents pointers from its first entry on, however many its declaration shows.
        VstEvent* const* events = list->events;
        for (int i = 0; i < list->numEvents; ++i)
        {
            g_eventSizeSeen = events[i]->byteSize;
            g_lastStatus = static_cast<unsigned char>(reinterpret_cast<const VstMidiEvent*>(events[i])->midiData[0]);
        }
        return 1;
    }
    case effMainsChanged:
        if (value == 1 && g_countsWhenOn[0] >= 0)
        {
            // Takes the channels of its new set-up as it is switched on, and says so.
            g_effect.numInputs = g_countsWhenOn[0];
            g_effect.numOutputs = g_countsWhenOn[1];
            g_countsWhenOn[0] = g_countsWhenOn[1] = -1;
            if (g_host)
                g_host(&g_effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
        }
        if (value == 1 && g_host)
        {
            // Asks its host for the rate while switching on, as many plug-ins do.
            if (g_host(&g_effect, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f) <= 0)
                g_gain = -1.0f;
        }
        return 0;
    default: return 0;
    }
}

// The block into the outputs, or added to what they hold (the old process call).
void processBlock(AEffect* effect, float** inputs, float** outputs, VstInt32 frames, bool accumulates)
{
    recordCall(kProcessCall, frames);
    // The time the host gives the block: where it starts, at what tempo, whether it plays.
    const auto* time = g_host ? reinterpret_cast<const VstTimeInfo*>(g_host(effect, audioMasterGetTime, 0, 0, nullptr, 0.0f))
                              : nullptr;
    g_timeWasGiven = time != nullptr;
    if (time)
    {
        g_timeSeen = time->samplePos;
        g_timeGiven = *time;
        if (g_timeCount < kMaxTimes)
        {
            double* t = g_times[g_timeCount++];
            t[0] = time->samplePos;
            t[1] = time->sampleRate;
            t[2] = time->ppqPos;
            t[3] = time->nanoSeconds;
            t[4] = frames;
        }
    }
    if (g_blockProbe)
        g_blockProbe(g_blockProbeData);
    if (OVX_KIND_IS(wide) || OVX_KIND_IS(too_wide))
    {
        // How many lanes of each list it was handed that are buffers of their own.
        const auto distinct = [](float** lanes, int count) {
            int n = 0;
            for (int c = 0; c < count; ++c)
            {
                bool fresh = lanes[c] != nullptr;
                for (int d = 0; d < c && fresh; ++d)
                    fresh = lanes[d] != lanes[c];
                n += fresh ? 1 : 0;
            }
            return n;
        };
        g_distinctInputs = distinct(inputs, effect->numInputs);
        g_distinctOutputs = distinct(outputs, effect->numOutputs);
    }
    for (int c = 0; c < effect->numOutputs; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float in = c < effect->numInputs ? inputs[c][i] : 0.0f;
            if (OVX_KIND_IS(nan))
                outputs[c][i] = (i % 2) ? std::numeric_limits<float>::quiet_NaN() : std::numeric_limits<float>::infinity();
            else
                outputs[c][i] = accumulates ? outputs[c][i] + in * g_gain : in * g_gain;
        }
    if (OVX_KIND_IS(liar))
    {
        // Writes through every input it declared too, and past the outputs it declares, as a
        // careless plug-in might.
        for (int c = 0; c < 8; ++c)
            inputs[c][0] = 0.0f;
        for (int c = effect->numOutputs; c < 16; ++c)
            outputs[c][0] = 0.0f;
        // After its first block it changes its outputs and says so.
        if (effect->numOutputs == 12 && g_host && g_host(effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f) == 1)
            effect->numOutputs = 3;
    }
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    processBlock(effect, inputs, outputs, frames, false);
}

void process(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    processBlock(effect, inputs, outputs, frames, true);
}

void setParameter(AEffect*, VstInt32 index, float value)
{
    if (index == 0)
        g_gain = value;
    else if (index >= 6 && index < 16)
        g_values[index] = value;
}

float getParameter(AEffect*, VstInt32 index)
{
    switch (index)
    {
    case 0: return g_gain;
    case 1: return static_cast<float>(g_eventsLastList);
    case 2: return static_cast<float>(g_eventSizeSeen);
    case 3: return static_cast<float>(g_lists);
    case 4: return static_cast<float>(g_lastStatus);
    case 5: return g_received[0] == 'G' ? 1.0f : 0.0f;
    case 6: case 7: case 8: case 9: return g_values[index];
    case 10: return static_cast<float>(g_program);
    case 11: return static_cast<float>(g_timeSeen);
    default: return 0.0f;
    }
}

[[maybe_unused]] AEffect* entry(audioMasterCallback host)
{
    if (OVX_KIND_IS(crash_entry))
        raise(SIGSEGV);
    if (OVX_KIND_IS(hang))
        for (;;)
            pause();
    if (OVX_KIND_IS(no_effect))
        return nullptr;
    g_host = host;
    g_callCount = 0;
    g_timeCount = 0;
    recordCall(kEntryCall, 0);
    std::memset(&g_effect, 0, sizeof(g_effect));
    g_effect.magic = OVX_KIND_IS(no_magic) ? 0x12345678 : kEffectMagic;
    g_effect.dispatcher = dispatcher;
    g_effect.setParameter = setParameter;
    g_effect.getParameter = getParameter;
    // Only the accumulating call, or neither, without the flag that offers the replacing one.
    const bool replaces = !OVX_KIND_IS(accumulating) && !OVX_KIND_IS(no_process);
    g_effect.processReplacing = replaces ? processReplacing : nullptr;
    g_effect.process = OVX_KIND_IS(accumulating) ? process : nullptr;
    g_effect.numInputs = OVX_KIND_IS(liar) ? 8 : OVX_KIND_IS(wide) ? 64 : 2;
    g_effect.numOutputs = OVX_KIND_IS(liar) ? 12 : OVX_KIND_IS(wide) ? 64 : OVX_KIND_IS(too_wide) ? 257 : 2;
    g_effect.numParams = OVX_KIND_IS(liar)         ? -5
                         : OVX_KIND_IS(garbage)    ? 1 << 30
                         : OVX_KIND_IS(params2560) ? 2560
                         : OVX_KIND_IS(params2561) ? 2561
                                                   : 12;
    g_effect.numPrograms = OVX_KIND_IS(liar) ? 1 << 30 : OVX_KIND_IS(garbage) ? -3 : 2;
    g_effect.flags = (replaces ? effFlagsCanReplacing : 0) | effFlagsProgramChunks;
    g_effect.uniqueID = ovxFourCharCode("OvGn") + OVX_TEST_PLUGIN_KIND;
    return &g_effect;
}
}

// Asks the host for the time from the caller's thread, as an editor does from the GUI thread: the
// record's sample position, rate, quarter-note position, tempo, nanoseconds and flags into `out`;
// false when the host gave no record.
extern "C" __attribute__((visibility("default"))) bool ovxTestPluginAskTime(double* out)
{
    const auto* time = g_host ? reinterpret_cast<const VstTimeInfo*>(g_host(&g_effect, audioMasterGetTime, 0, 0, nullptr, 0.0f))
                              : nullptr;
    if (!time)
        return false;
    out[0] = time->samplePos;
    out[1] = time->sampleRate;
    out[2] = time->ppqPos;
    out[3] = time->tempo;
    out[4] = time->nanoSeconds;
    out[5] = static_cast<double>(time->flags);
    return true;
}

// The time record the host gave its last block into `out`; false when it gave none.
extern "C" __attribute__((visibility("default"))) bool ovxTestPluginTimeGiven(VstTimeInfo* out)
{
    if (g_timeWasGiven)
        *out = g_timeGiven;
    return g_timeWasGiven;
}

#if OVX_KIND_IS(abort_ctor)
// Aborts while the library is being loaded, before any entry is called (a static constructor).
__attribute__((constructor)) static void abortWhileLoading()
{
    abort();
}
#endif

// The wide kinds: how many distinct buffers the lists of their last block held (-1 before one).
extern "C" __attribute__((visibility("default"))) void ovxTestPluginLanesSeen(int* inputs, int* outputs)
{
    *inputs = g_distinctInputs;
    *outputs = g_distinctOutputs;
}

// New channel counts in the effect record, as a plug-in that changes them while it plays sets them;
// with `tell`, said to the host as a plug-in says it (audioMasterIOChanged), else without a word.
extern "C" __attribute__((visibility("default"))) void ovxTestPluginSetCounts(int inputs, int outputs, bool tell)
{
    g_effect.numInputs = inputs;
    g_effect.numOutputs = outputs;
    if (tell && g_host)
        g_host(&g_effect, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
}

// Counts it takes the next time it is switched on (effMainsChanged 1), telling the host, as
// plug-ins do that lay out their channels anew when they start.
extern "C" __attribute__((visibility("default"))) void ovxTestPluginSetCountsWhenSwitchedOn(int inputs, int outputs)
{
    g_countsWhenOn[0] = inputs;
    g_countsWhenOn[1] = outputs;
}

// Its host's answer to a request of `opcode` about its record, as it would ask from inside a call.
extern "C" __attribute__((visibility("default"))) VstIntPtr ovxTestPluginAskHost(VstInt32 opcode)
{
    return g_host ? g_host(&g_effect, opcode, 0, 0, nullptr, 0.0f) : 0;
}

// A function that each effOpen calls with `data` from then on; null for none.
extern "C" __attribute__((visibility("default"))) void ovxTestPluginSetOpenProbe(void (*probe)(void*), void* data)
{
    g_openProbe = probe;
    g_openProbeData = data;
}

// A function that each block calls with `data` from inside its processing from then on; null for none.
extern "C" __attribute__((visibility("default"))) void ovxTestPluginSetBlockProbe(void (*probe)(void*), void* data)
{
    g_blockProbe = probe;
    g_blockProbeData = data;
}

// The time records its blocks were given since the entry last ran: up to `max` rows of position,
// rate, quarter-note position, nanoseconds and the block's frames into `out`; answers how many.
extern "C" __attribute__((visibility("default"))) int ovxTestPluginTimes(double* out, int max)
{
    for (int i = 0; i < g_timeCount && i < max; ++i)
        for (int k = 0; k < 5; ++k)
            out[5 * i + k] = g_times[i][k];
    return g_timeCount;
}

// The calls recorded since the entry last ran: up to `max` pairs of opcode and value into `out`;
// answers how many there were.
extern "C" __attribute__((visibility("default"))) int ovxTestPluginCalls(long* out, int max)
{
    for (int i = 0; i < g_callCount && i < max; ++i)
    {
        out[2 * i] = g_calls[i].opcode;
        out[2 * i + 1] = static_cast<long>(g_calls[i].value);
    }
    return g_callCount;
}

#if !OVX_KIND_IS(no_entry)
#if OVX_KIND_IS(nan)
// Exported only under the old name, which hosts look for second.
extern "C" __attribute__((visibility("default"))) AEffect* oldMain(audioMasterCallback host) __asm__("main");
extern "C" AEffect* oldMain(audioMasterCallback host)
{
    return entry(host);
}
#else
extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    return entry(host);
}
#endif
#else
extern "C" __attribute__((visibility("default"))) int notAPlugin()
{
    return 42;
}
#endif
