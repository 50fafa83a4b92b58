// A VST 2 host session as bytes: what the vst_host_calls target reads from its input and what the
// seed maker writes as ordinary sessions. Only the interface's own header is needed, so both sides
// share this one description of the format.
//
// The first byte is the set-up: bit 0 the mix-down engine (the options file asks for it), bit 1 the
// usual start before the calls (opened, 48 kHz, resumed). Then call after call, each a byte that
// picks an entry of kOvxFuzzHostCalls (modulo their count) and that entry's arguments:
//   a request of the dispatcher: index (integer), value (integer), opt (real), then what its
//     pointer needs: a text or a chunk (bytes), an event list (a count byte, then three MIDI bytes
//     an event), nothing for the buffers the plug-in writes into;
//   setParameter: index, real; getParameter: index;
//   the three process calls: frames (integer), a byte of the signal and the buffers' layout;
//   setChunk of the plug-in's own last chunk, and a chunk round trip: index (integer).
// An integer is one byte: below the count of kOvxFuzzOddIntegers it picks one of them, else eight
// bytes follow, little-endian. A real is one byte in the same way over kOvxFuzzOddReals, else four
// bytes of a float follow. Bytes are a two-byte little-endian length and as many bytes. Past the
// input's end everything reads as zero bytes; the session ends there.
#pragma once

#include "ovxVstInterface.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

// What a call hands the plug-in through its pointer.
enum class ovxFuzzHostPointer : std::uint8_t
{
    none,                 // null
    textIn,               // a terminated text of the input, in a block of exactly its size
    textOut,              // a block of `bound` characters and the terminator for the plug-in to write
    rect,                 // an ERect* for the plug-in to point at its rectangle
    chunkOut,             // a void* for the plug-in to point at its chunk
    chunkIn,              // bytes of the input, in a block of exactly their size
    events,               // an event list of MIDI events
    pinProperties,        // a VstPinProperties record
    parameterProperties,  // a VstParameterProperties record
};

// The calls a host makes that are not dispatcher requests, as the table's negative opcodes.
enum ovxFuzzHostAction : VstInt32
{
    ovxFuzzSetParameter = -1,
    ovxFuzzGetParameter = -2,
    ovxFuzzProcess = -3,                // the accumulating call of old hosts
    ovxFuzzProcessReplacing = -4,
    ovxFuzzProcessDoubleReplacing = -5,
    ovxFuzzSetOwnChunk = -6,            // effSetChunk with the plug-in's last chunk
    ovxFuzzChunkRoundTrip = -7,         // effGetChunk, effSetChunk of it, compared
};

// The process call's signal and layout byte: the signal in the low three bits, then the layouts.
enum ovxFuzzSignal : std::uint8_t
{
    ovxFuzzSilence,
    ovxFuzzTone,         // a sine at 0.3
    ovxFuzzFullScale,    // a square wave at 1
    ovxFuzzLoud,         // a sine at 1000, far above full scale
    ovxFuzzNotFinite,    // the tone with a NaN and infinities in it
    ovxFuzzDenormal,     // noise at 1e-40
    ovxFuzzOffset,       // a constant 0.5
    ovxFuzzNoise,        // noise at full scale
};
constexpr std::uint8_t kOvxFuzzInPlace = 1 << 3;       // the output blocks are the input blocks
constexpr std::uint8_t kOvxFuzzOneBuffer = 1 << 4;     // both channels in one block

struct ovxFuzzHostCall
{
    VstInt32 opcode;  // an eff* request, or an ovxFuzzHostAction
    ovxFuzzHostPointer pointer = ovxFuzzHostPointer::none;
    int bound = 0;    // textOut: the characters the plug-in may write before the terminator
};

// Every request the plug-in answers (its dispatcher's cases), and the other calls of a host. The
// text bounds are those the plug-in writes to: a parameter's name, label and display 8 characters,
// a program's name 24, the effect's name 32, the vendor and product 64.
constexpr ovxFuzzHostCall kOvxFuzzHostCalls[] = {
    {effOpen},
    {effClose},
    {effSetProgram},
    {effGetProgram},
    {effSetProgramName, ovxFuzzHostPointer::textIn},
    {effGetProgramName, ovxFuzzHostPointer::textOut, kVstMaxProgNameLen},
    {effGetParamLabel, ovxFuzzHostPointer::textOut, kVstMaxParamStrLen},
    {effGetParamDisplay, ovxFuzzHostPointer::textOut, kVstMaxParamStrLen},
    {effGetParamName, ovxFuzzHostPointer::textOut, kVstMaxParamStrLen},
    {effSetSampleRate},
    {effSetBlockSize},
    {effMainsChanged},
    {effEditGetRect, ovxFuzzHostPointer::rect},
    {effEditOpen},
    {effEditClose},
    {effEditIdle},
    {effGetChunk, ovxFuzzHostPointer::chunkOut},
    {effSetChunk, ovxFuzzHostPointer::chunkIn},
    {effProcessEvents, ovxFuzzHostPointer::events},
    {effCanBeAutomated},
    {effString2Parameter, ovxFuzzHostPointer::textIn},
    {effGetProgramNameIndexed, ovxFuzzHostPointer::textOut, kVstMaxProgNameLen},
    {effGetInputProperties, ovxFuzzHostPointer::pinProperties},
    {effGetOutputProperties, ovxFuzzHostPointer::pinProperties},
    {effGetPlugCategory},
    {effSetBypass},
    {effGetEffectName, ovxFuzzHostPointer::textOut, kVstMaxEffectNameLen},
    {effGetVendorString, ovxFuzzHostPointer::textOut, kVstMaxVendorStrLen},
    {effGetProductString, ovxFuzzHostPointer::textOut, kVstMaxProductStrLen},
    {effGetVendorVersion},
    {effVendorSpecific, ovxFuzzHostPointer::textIn},
    {effCanDo, ovxFuzzHostPointer::textIn},
    {effGetTailSize},
    {effIdle},
    {effGetParameterProperties, ovxFuzzHostPointer::parameterProperties},
    {effGetVstVersion},
    {effEditKeyDown},
    {effEditKeyUp},
    {effSetEditKnobMode},
    {effSetProcessPrecision},
    {effStartProcess},
    {effStopProcess},
    {effGetNumMidiInputChannels},
    {effGetNumMidiOutputChannels},
    {ovxFuzzSetParameter},
    {ovxFuzzGetParameter},
    {ovxFuzzProcess},
    {ovxFuzzProcessReplacing},
    {ovxFuzzProcessDoubleReplacing},
    {ovxFuzzSetOwnChunk},
    {ovxFuzzChunkRoundTrip},
};
constexpr std::size_t kOvxFuzzHostCallCount = sizeof(kOvxFuzzHostCalls) / sizeof(kOvxFuzzHostCalls[0]);

// The values odd hosts send: ends of ranges, the interface's sizes, our vendor tag, far beyond.
constexpr std::int64_t kOvxFuzzOddIntegers[] = {
    0, 1, 2, 3, 4, 5, 6, -1, -2, -5, 8, 24, 32, 36, 37, 38, 64, 127, 128, 129, 256, 1000, 1023, 1024, 1025, 4096,
    32767, 32768, 65536, 1000000, 1 << 30, std::numeric_limits<std::int32_t>::max(),
    std::numeric_limits<std::int32_t>::min(), 0x19742009, std::int64_t(1) << 32, std::int64_t(1) << 40,
    -(std::int64_t(1) << 40), std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min(),
};
constexpr float kOvxFuzzOddReals[] = {
    0.0f, 1.0f, 0.5f, 0.25f, 0.75f, -0.0f, -1.0f, -5.0f, 2.0f, 1e9f, -1e9f,
    std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 1e-40f,
    std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), 999.0f, 1000.0f, 8000.0f, 22050.0f,
    44100.0f, 48000.0f, 88200.0f, 96000.0f, 192000.0f, 384000.0f, 1e6f, 1e7f, 1.01e7f, 12.7f, 32768.0f,
};
constexpr std::size_t kOvxFuzzOddIntegerCount = sizeof(kOvxFuzzOddIntegers) / sizeof(kOvxFuzzOddIntegers[0]);
constexpr std::size_t kOvxFuzzOddRealCount = sizeof(kOvxFuzzOddReals) / sizeof(kOvxFuzzOddReals[0]);
static_assert(kOvxFuzzHostCallCount < 256 && kOvxFuzzOddIntegerCount < 255 && kOvxFuzzOddRealCount < 255);

constexpr std::uint8_t kOvxFuzzMixdown = 1 << 0;
constexpr std::uint8_t kOvxFuzzUsualStart = 1 << 1;

// Reads a session; past the end every read is zero.
class ovxFuzzSessionReader
{
public:
    ovxFuzzSessionReader(const std::uint8_t* data, std::size_t size) : m_pData(data), m_size(size) {}

    bool atEnd() const { return m_at >= m_size; }
    std::uint8_t byte() { return atEnd() ? 0 : m_pData[m_at++]; }
    std::int64_t integer() { return oddOrRaw(kOvxFuzzOddIntegers); }
    float real() { return oddOrRaw(kOvxFuzzOddReals); }
    std::vector<std::uint8_t> bytes()
    {
        std::size_t length = byte();
        length |= std::size_t(byte()) << 8;
        std::vector<std::uint8_t> out;
        while (out.size() < length && !atEnd())
            out.push_back(byte());
        return out;
    }

private:
    // One of the odd values, or the bytes of one that follow (little-endian).
    template <typename T, std::size_t N>
    T oddOrRaw(const T (&odd)[N])
    {
        const std::uint8_t pick = byte();
        if (pick < N)
            return odd[pick];
        std::uint8_t raw[sizeof(T)];
        for (std::uint8_t& b : raw)
            b = byte();
        T value;
        std::memcpy(&value, raw, sizeof value);
        return value;
    }

    const std::uint8_t* m_pData;
    std::size_t m_size;
    std::size_t m_at = 0;
};

// Writes a session the reader reads back call for call.
class ovxFuzzSessionWriter
{
public:
    explicit ovxFuzzSessionWriter(std::uint8_t setUp) { m_bytes.push_back(setUp); }

    // A dispatcher request with its numbers; its pointer's bytes, if any, follow with text(),
    // chunk() or events().
    ovxFuzzSessionWriter& dispatch(VstInt32 opcode, std::int64_t index = 0, std::int64_t value = 0, float opt = 0.0f)
    {
        call(opcode);
        return integer(index).integer(value).real(opt);
    }
    ovxFuzzSessionWriter& setParameter(std::int64_t index, float value)
    {
        return call(ovxFuzzSetParameter).integer(index).real(value);
    }
    ovxFuzzSessionWriter& getParameter(std::int64_t index) { return call(ovxFuzzGetParameter).integer(index); }
    ovxFuzzSessionWriter& process(VstInt32 action, std::int64_t frames, std::uint8_t signal)
    {
        call(action).integer(frames);
        m_bytes.push_back(signal);
        return *this;
    }
    ovxFuzzSessionWriter& chunkAction(VstInt32 action, std::int64_t index) { return call(action).integer(index); }
    ovxFuzzSessionWriter& text(const std::string& text)
    {
        return chunk(std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    ovxFuzzSessionWriter& chunk(const std::vector<std::uint8_t>& bytes)
    {
        const std::size_t length = bytes.size() < 0xFFFF ? bytes.size() : 0xFFFF;
        m_bytes.push_back(static_cast<std::uint8_t>(length & 0xFF));
        m_bytes.push_back(static_cast<std::uint8_t>(length >> 8));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
        return *this;
    }
    // MIDI messages of three bytes each.
    ovxFuzzSessionWriter& events(const std::vector<std::uint8_t>& midi)
    {
        m_bytes.push_back(static_cast<std::uint8_t>(midi.size() / 3));
        m_bytes.insert(m_bytes.end(), midi.begin(), midi.begin() + static_cast<std::ptrdiff_t>(midi.size() / 3 * 3));
        return *this;
    }
    // The values as the reader's byte(), integer() and real() read them.
    ovxFuzzSessionWriter& byte(std::uint8_t value)
    {
        m_bytes.push_back(value);
        return *this;
    }
    ovxFuzzSessionWriter& integer(std::int64_t value) { return oddOrRaw(kOvxFuzzOddIntegers, value); }
    ovxFuzzSessionWriter& real(float value) { return oddOrRaw(kOvxFuzzOddReals, value); }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }

private:
    ovxFuzzSessionWriter& call(VstInt32 opcode)
    {
        std::size_t k = 0;
        while (k + 1 < kOvxFuzzHostCallCount && kOvxFuzzHostCalls[k].opcode != opcode)
            ++k;
        m_bytes.push_back(static_cast<std::uint8_t>(k));
        return *this;
    }
    // The odd value's pick when it is one (bit for bit), else 0xFF and its bytes.
    template <typename T, std::size_t N>
    ovxFuzzSessionWriter& oddOrRaw(const T (&odd)[N], T value)
    {
        for (std::size_t k = 0; k < N; ++k)
            if (std::memcmp(&odd[k], &value, sizeof value) == 0)
            {
                m_bytes.push_back(static_cast<std::uint8_t>(k));
                return *this;
            }
        std::uint8_t raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof raw);
        m_bytes.push_back(0xFF);
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof raw);
        return *this;
    }

    std::vector<std::uint8_t> m_bytes;
};
