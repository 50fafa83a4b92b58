// A plug-in library of another maker as odd as one can be, for the hosted_plugin fuzz target: every
// answer it gives its host is read from the target's input (ovxFuzzHostedScript.h says how), which
// the target hands it before the host loads it: its record's counts, flags and functions, what its
// dispatcher answers and writes, the samples and parameter values it gives, the requests it makes of
// its host from inside any of its calls, the counts it changes with or without a word. Past the
// input's end it answers as a well-made stereo plug-in does.
//
// What the interface asks of a plug-in it keeps, so that whatever goes wrong is the host's: it
// writes only into what its host hands it (the lanes its record declares as a call begins, the
// frames of the call, a text's room in the host's buffer, the pointers a request gives), and it
// allocates nothing. And it checks its host: every lane, event list and time record it is handed is
// read whole (the address checker sees a bad pointer), and a text the host writes for it lands
// within the interface's room.

#include "ovxFuzzHostedScript.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace
{
ovxFuzzSessionReader* g_script = nullptr;
audioMasterCallback g_host = nullptr;

// The host broke its side: says what, and aborts so that the input is kept as a finding.
void promise(bool kept, const char* what)
{
    if (kept)
        return;
    std::fprintf(stderr, "the host broke a promise to its plug-in: %s\n", what);
    std::abort();
}

std::uint8_t scriptByte()
{
    return g_script ? g_script->byte() : 0;
}
std::int64_t scriptInteger()
{
    return g_script ? g_script->integer() : 0;
}
float scriptReal()
{
    return g_script ? g_script->real() : 0.0f;
}

VstInt32 toInt32(std::int64_t v)
{
    return static_cast<VstInt32>(std::clamp<std::int64_t>(v, std::numeric_limits<VstInt32>::min(),
                                                          std::numeric_limits<VstInt32>::max()));
}

// One instance a call of the entry makes; a host may hold several (a test of the file while one plays).
constexpr int kInstances = 4;
constexpr std::size_t kChunkRoom = 1 << 16;
struct Instance
{
    AEffect effect;
    bool used;
    ERect rect;
    std::uint8_t chunk[kChunkRoom];
};
Instance g_instances[kInstances];

// A record of the right magic that no host made, and one of none.
AEffect g_stranger;
AEffect g_noRecord;

Instance* instanceOf(AEffect* effect)
{
    for (Instance& instance : g_instances)
        if (instance.used && &instance.effect == effect)
            return &instance;
    return nullptr;
}

// The record's counts after a change the script asks for.
void changeCounts(AEffect* effect)
{
    effect->numInputs = toInt32(scriptInteger());
    effect->numOutputs = toInt32(scriptInteger());
}

// A request to the host, from inside any call of ours, as the script says.
void askHost(AEffect* effect)
{
    if (!g_host)
        return;
    const std::uint8_t what = scriptByte();
    AEffect* on = effect;
    switch ((what >> 5) & 3)
    {
    case 1: on = nullptr; break;
    case 2: on = &g_stranger; break;
    case 3: on = &g_noRecord; break;
    default: break;
    }
    switch (what & 31)
    {
    case 0: g_host(on, audioMasterVersion, 0, 0, nullptr, 0.0f); break;
    case 1:
    {
        const auto* time = reinterpret_cast<const VstTimeInfo*>(
            g_host(on, audioMasterGetTime, 0, static_cast<VstIntPtr>(scriptInteger()), nullptr, 0.0f));
        if (time)
        {
            VstTimeInfo copy;
            std::memcpy(&copy, time, sizeof copy);
            promise(copy.sampleRate >= 0.0 && copy.samplePos == copy.samplePos, "a time record of numbers");
            if (copy.flags & kVstTempoValid)
                promise(copy.tempo >= 1.0 && copy.tempo <= 999.0, "a tempo a host plays at");
        }
        break;
    }
    case 2:
        changeCounts(effect);
        g_host(on, audioMasterIOChanged, 0, 0, nullptr, 0.0f);
        break;
    case 3:
        g_host(on, audioMasterSizeWindow, toInt32(scriptInteger()), static_cast<VstIntPtr>(scriptInteger()), nullptr,
               0.0f);
        break;
    case 4: g_host(on, audioMasterGetSampleRate, 0, 0, nullptr, 0.0f); break;
    case 5: g_host(on, audioMasterGetBlockSize, 0, 0, nullptr, 0.0f); break;
    case 6:
    case 7:
    {
        // The room the interface gives these texts, exactly: a host that writes more is caught.
        static char room[kVstMaxVendorStrLen];
        g_host(on, (what & 31) == 6 ? audioMasterGetVendorString : audioMasterGetProductString, 0, 0, room, 0.0f);
        promise(std::memchr(room, 0, sizeof room) != nullptr, "a vendor or product text terminated within its room");
        break;
    }
    case 8:
    {
        // A question of any length, terminated or not within what the host may read.
        static char question[2 * kOvxFuzzHostedTextRoom];
        std::memset(question, 0, sizeof question);
        const std::size_t length = std::min<std::size_t>(scriptByte() * 2u, sizeof question);
        for (std::size_t i = 0; i < length; ++i)
            question[i] = static_cast<char>(scriptByte());
        g_host(on, audioMasterCanDo, 0, 0, scriptByte() & 1 ? nullptr : question, 0.0f);
        break;
    }
    case 9: g_host(on, audioMasterAutomate, toInt32(scriptInteger()), 0, nullptr, scriptReal()); break;
    case 10: g_host(on, audioMasterIdle, 0, 0, nullptr, 0.0f); break;
    case 11: g_host(on, audioMasterWantMidi, 0, 1, nullptr, 0.0f); break;
    case 12: g_host(on, audioMasterGetCurrentProcessLevel, 0, 0, nullptr, 0.0f); break;
    case 13: g_host(on, audioMasterBeginEdit, toInt32(scriptInteger()), 0, nullptr, 0.0f); break;
    case 14: g_host(on, audioMasterUpdateDisplay, 0, 0, nullptr, 0.0f); break;
    case 15: changeCounts(effect); break;   // without a word
    case 16:
        g_host(on, toInt32(scriptInteger()), toInt32(scriptInteger()), static_cast<VstIntPtr>(scriptInteger()), nullptr,
               scriptReal());
        break;
    default: break;   // no request
    }
}

// A text of the script's choosing into a host's buffer: as long as the host's room holds, ended or
// not, any bytes (a name in another encoding, a sequence cut in half).
void writeText(void* ptr)
{
    if (!ptr)
        return;
    auto* text = static_cast<char*>(ptr);
    const std::uint8_t shape = scriptByte();
    std::size_t length = 0;
    switch (shape & 3)
    {
    case 0: length = shape >> 2; break;                                  // short
    case 1: length = kVstMaxParamStrLen + (shape >> 2); break;           // past the interface's bound
    case 2: length = kOvxFuzzHostedTextRoom - 1 - (shape >> 2); break;   // most of the room
    default: length = kOvxFuzzHostedTextRoom; break;                     // all of it, no end
    }
    length = std::min(length, kOvxFuzzHostedTextRoom);
    for (std::size_t i = 0; i < length; ++i)
    {
        const std::uint8_t c = scriptByte();
        text[i] = static_cast<char>(c ? c : 'a' + i % 26);
    }
    if (length < kOvxFuzzHostedTextRoom)
        text[length] = 0;
}

void readLanes(float* const* lanes, int count, VstInt32 frames)
{
    promise(count == 0 || lanes != nullptr, "lists for the lanes declared");
    volatile float sink = 0.0f;
    for (int c = 0; c < count; ++c)
    {
        promise(lanes[c] != nullptr, "a buffer for every lane declared");
        for (VstInt32 i = 0; i < frames; ++i)
            sink = sink + lanes[c][i];
    }
}

template <bool tAccumulate>
void processing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    // The lanes as the record declares them now, as the call begins: the host served them.
    const int ins = std::max<VstInt32>(effect->numInputs, 0);
    const int outs = std::max<VstInt32>(effect->numOutputs, 0);
    promise(frames >= 0, "a count of frames");
    readLanes(inputs, ins, frames);
    readLanes(outputs, outs, frames);
    const std::uint8_t how = scriptByte();
    if (how & 0x80)
        askHost(effect);
    const float odd = scriptReal();
    for (int c = 0; c < outs; ++c)
        for (VstInt32 i = 0; i < frames; ++i)
        {
            const float in = c < ins ? inputs[c][i] : 0.0f;
            float v = 0.5f * in;
            switch (how & 7)
            {
            case 1: v = std::numeric_limits<float>::quiet_NaN(); break;
            case 2: v = i % 2 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity(); break;
            case 3: v = 1e-40f; break;
            case 4: v = 1e30f * in; break;
            case 5: v = odd; break;
            case 6: v = i == frames / 2 ? odd : v; break;
            default: break;
            }
            if constexpr (tAccumulate)
                outputs[c][i] += v;
            else
                outputs[c][i] = v;
        }
    if (how & 0x40)
        changeCounts(effect);
}

void processReplacing(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    processing<false>(effect, inputs, outputs, frames);
}

void processAccumulating(AEffect* effect, float** inputs, float** outputs, VstInt32 frames)
{
    processing<true>(effect, inputs, outputs, frames);
}

float getParameter(AEffect* effect, VstInt32)
{
    if (scriptByte() & 1)
        askHost(effect);
    return scriptReal();
}

void setParameter(AEffect* effect, VstInt32, float value)
{
    promise(value == value, "a parameter value that is a number");
    if (scriptByte() & 1)
        askHost(effect);
}

VstIntPtr dispatcher(AEffect* effect, VstInt32 opcode, VstInt32, VstIntPtr value, void* ptr, float)
{
    Instance* self = instanceOf(effect);
    promise(self != nullptr, "requests to a record of ours that is open");
    const std::uint8_t how = scriptByte();
    if (how & 1)
        askHost(effect);
    if (how & 2)
        changeCounts(effect);
    const VstIntPtr answer = static_cast<VstIntPtr>(scriptInteger());
    switch (opcode)
    {
    case effClose:
        self->used = false;
        return answer;
    case effGetEffectName:
    case effGetProductString:
    case effGetVendorString:
    case effGetProgramName:
    case effGetProgramNameIndexed:
    case effGetParamName:
    case effGetParamDisplay:
    case effGetParamLabel:
        writeText(ptr);
        return answer;
    case effCanDo:
        promise(ptr != nullptr, "a question");
        promise(std::strlen(static_cast<const char*>(ptr)) < kOvxFuzzHostedTextRoom, "a question that ends");
        return answer;
    case effProcessEvents:
    {
        const auto* list = static_cast<const VstEvents*>(ptr);
        promise(list != nullptr && list->numEvents >= 0, "an event list");
        volatile int sink = 0;
        // The list's pointers run on past the two its declaration shows, as many as it counts.
        VstEvent* const* events = list->events;
        for (VstInt32 i = 0; i < list->numEvents; ++i)
        {
            const VstEvent* event = events[i];
            promise(event != nullptr, "an event behind every pointer of the list");
            promise(event->byteSize > 0, "an event's size");
            if (event->type == kVstMidiType)
                sink = sink + reinterpret_cast<const VstMidiEvent*>(event)->midiData[0];
        }
        return answer;
    }
    case effGetChunk:
    {
        promise(ptr != nullptr, "a place for the chunk's address");
        const std::size_t length = std::min<std::size_t>(scriptInteger() & 0xFFFFFF, kChunkRoom);
        for (std::size_t i = 0; i < length; ++i)
            self->chunk[i] = scriptByte();
        const std::uint8_t where = scriptByte();
        *static_cast<void**>(ptr) = where & 1 ? nullptr : self->chunk;
        // The size it claims: what it wrote, nothing, less than nothing, or more than any host
        // takes (never a size between its room and that: the host would have to read past it).
        switch ((where >> 1) & 3)
        {
        case 1: return 0;
        case 2: return -static_cast<VstIntPtr>(length) - 1;
        case 3: return (VstIntPtr(1) << 40) + static_cast<VstIntPtr>(length);
        default: return static_cast<VstIntPtr>(length);
        }
    }
    case effSetChunk:
    {
        const auto* bytes = static_cast<const std::uint8_t*>(ptr);
        promise(value >= 0 && (value == 0 || bytes != nullptr), "a chunk of a size");
        volatile std::uint8_t sink = 0;
        for (VstIntPtr i = 0; i < value; ++i)
            sink = sink + bytes[i];
        return answer;
    }
    case effEditGetRect:
    {
        promise(ptr != nullptr, "a place for the rectangle's address");
        self->rect.top = static_cast<std::int16_t>(scriptInteger());
        self->rect.left = static_cast<std::int16_t>(scriptInteger());
        self->rect.bottom = static_cast<std::int16_t>(scriptInteger());
        self->rect.right = static_cast<std::int16_t>(scriptInteger());
        *static_cast<ERect**>(ptr) = scriptByte() & 1 ? nullptr : &self->rect;
        return answer;
    }
    default: return answer;
    }
}

// The record of a new instance, as the script makes it: past the input's end a well-made stereo
// plug-in of four parameters and two programs that takes MIDI and has an editor.
AEffect* makeRecord(Instance& instance)
{
    AEffect& e = instance.effect;
    std::memset(&e, 0, sizeof e);
    const std::uint8_t shape = scriptByte();
    e.magic = shape == 0xFE ? 0 : kEffectMagic;
    e.dispatcher = dispatcher;
    e.processReplacing = processReplacing;
    e.process = processAccumulating;
    e.setParameter = setParameter;
    e.getParameter = getParameter;
    e.numInputs = 2;
    e.numOutputs = 2;
    e.numParams = 4;
    e.numPrograms = 2;
    e.flags = effFlagsCanReplacing | effFlagsHasEditor;
    e.uniqueID = ovxFourCharCode("OvFz");
    if (shape & 1)
        changeCounts(&e);
    if (shape & 2)
    {
        e.numParams = toInt32(scriptInteger());
        e.numPrograms = toInt32(scriptInteger());
    }
    if (shape & 4)
        e.flags = toInt32(scriptInteger());
    if (shape & 8)
        e.processReplacing = nullptr;
    if (shape & 16)
        e.process = nullptr;
    if (shape & 32)
    {
        e.getParameter = nullptr;
        e.setParameter = nullptr;
    }
    if (shape & 64)
        e.uniqueID = toInt32(scriptInteger());
    instance.used = true;
    return &e;
}
}  // namespace

// The input the next calls read; null: the well-made plug-in's answers.
// The input the next calls read (null: the well-made plug-in's answers); every instance of the
// input before is gone.
extern "C" __attribute__((visibility("default"))) void ovxFuzzScriptedPluginUse(ovxFuzzSessionReader* script)
{
    g_script = script;
    for (Instance& instance : g_instances)
        instance.used = false;
}

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host)
{
    g_host = host;
    g_stranger.magic = kEffectMagic;
    g_stranger.dispatcher = dispatcher;
    if (host)
        host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f);
    if (scriptByte() == 0xFF)
        return nullptr;
    for (Instance& instance : g_instances)
        if (!instance.used)
            return makeRecord(instance);
    return nullptr;
}
