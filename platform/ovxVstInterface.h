#pragma once
// The VST 2 binary interface, both sides: the effect record a plug-in hands to its host, the
// dispatcher and host-callback signatures, every request code, flag and record that a plug-in or a
// host of this system uses. Written from the published binary values of the interface (VST 2.4,
// 64-bit Linux layout); the static_asserts at the end pin the layout a host relies on.
//
// Strings handed across the interface are zero-terminated 8-bit texts. The kVstMax* limits give the
// number of characters a field may hold; the receiver's buffer has room for one byte more.

#include <cstddef>
#include <cstdint>

using VstInt16 = std::int16_t;
using VstInt32 = std::int32_t;
using VstInt64 = std::int64_t;
using VstIntPtr = std::intptr_t;

struct AEffect;

// The host's side: every request a plug-in makes of its host goes through this one function.
using audioMasterCallback = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                          void* ptr, float opt);

// The plug-in's side, reached through the effect record.
using AEffectDispatcherProc = VstIntPtr (*)(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                            void* ptr, float opt);
using AEffectProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, VstInt32 sampleFrames);
using AEffectProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                          VstInt32 sampleFrames);
using AEffectSetParameterProc = void (*)(AEffect* effect, VstInt32 index, float parameter);
using AEffectGetParameterProc = float (*)(AEffect* effect, VstInt32 index);

// The entry a plug-in library exports as "VSTPluginMain" (and, for older hosts, as "main").
using VstPluginMainProc = AEffect* (*)(audioMasterCallback host);

// The four characters "VstP" as one big-endian 32-bit value: the magic of every effect record.
constexpr VstInt32 kEffectMagic = 0x56737450;

// Four characters as the big-endian 32-bit value the interface uses for identifiers ("2147").
constexpr VstInt32 ovxFourCharCode(const char (&text)[5])
{
    return static_cast<VstInt32>((static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24)
                                 | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16)
                                 | (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8)
                                 | static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

// The effect record: created by the plug-in, read and called by the host.
struct AEffect
{
    VstInt32 magic;                      // kEffectMagic
    AEffectDispatcherProc dispatcher;    // every request of the host (eff* codes)
    AEffectProcessProc process;          // accumulating process call of old hosts
    AEffectSetParameterProc setParameter;
    AEffectGetParameterProc getParameter;
    VstInt32 numPrograms;
    VstInt32 numParams;
    VstInt32 numInputs;
    VstInt32 numOutputs;
    VstInt32 flags;                      // effFlags*
    VstIntPtr resvd1;                    // reserved for the host
    VstIntPtr resvd2;                    // reserved for the host
    VstInt32 initialDelay;               // latency in frames
    VstInt32 realQualities;              // unused
    VstInt32 offQualities;               // unused
    float ioRatio;                       // unused
    void* object;                        // the plug-in's own object
    void* user;                          // free for the host
    VstInt32 uniqueID;
    VstInt32 version;                    // the plug-in's version
    AEffectProcessProc processReplacing;
    AEffectProcessDoubleProc processDoubleReplacing;
    char future[56];
};

// ---- effect flags (AEffect::flags) ----
enum VstAEffectFlags : VstInt32
{
    effFlagsHasEditor = 1 << 0,
    effFlagsHasClip = 1 << 1,             // unused
    effFlagsHasVu = 1 << 2,               // unused
    effFlagsCanMono = 1 << 3,             // unused
    effFlagsCanReplacing = 1 << 4,
    effFlagsProgramChunks = 1 << 5,
    effFlagsIsSynth = 1 << 8,
    effFlagsNoSoundInStop = 1 << 9,
    effFlagsExtIsAsync = 1 << 10,         // unused
    effFlagsExtHasBuffer = 1 << 11,       // unused
    effFlagsCanDoubleReplacing = 1 << 12,
};

// ---- requests of the host to the plug-in (dispatcher opcodes) ----
enum AEffectOpcodes : VstInt32
{
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,                  // value: program index
    effGetProgram = 3,
    effSetProgramName = 4,              // ptr: text
    effGetProgramName = 5,              // ptr: text buffer
    effGetParamLabel = 6,               // index, ptr: text buffer
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,                       // unused
    effSetSampleRate = 10,              // opt: rate in Hz
    effSetBlockSize = 11,               // value: frames
    effMainsChanged = 12,               // value: 0 = suspend, 1 = resume
    effEditGetRect = 13,                // ptr: ERect** to fill
    effEditOpen = 14,                   // ptr: the host's native parent window (an X11 window id here)
    effEditClose = 15,
    effEditDraw = 16,                   // unused
    effEditMouse = 17,                  // unused
    effEditKey = 18,                    // unused
    effEditIdle = 19,
    effEditTop = 20,                    // unused
    effEditSleep = 21,                  // unused
    effIdentify = 22,                   // unused
    effGetChunk = 23,                   // index: 1 = program, 0 = bank; ptr: void** to fill; answer: size
    effSetChunk = 24,                   // index: as above; value: size; ptr: data
    effProcessEvents = 25,              // ptr: VstEvents*
    effCanBeAutomated = 26,             // index
    effString2Parameter = 27,           // index, ptr: text
    effGetNumProgramCategories = 28,    // unused
    effGetProgramNameIndexed = 29,      // index, value: category, ptr: text buffer
    effCopyProgram = 30,                // unused
    effConnectInput = 31,               // unused
    effConnectOutput = 32,              // unused
    effGetInputProperties = 33,         // index, ptr: VstPinProperties*
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetCurrentPosition = 36,         // unused
    effGetDestinationBuffer = 37,       // unused
    effOfflineNotify = 38,
    effOfflinePrepare = 39,
    effOfflineRun = 40,
    effProcessVarIo = 41,
    effSetSpeakerArrangement = 42,
    effSetBlockSizeAndSampleRate = 43,  // unused
    effSetBypass = 44,                  // value: 1 = bypass
    effGetEffectName = 45,              // ptr: text buffer (kVstMaxEffectNameLen)
    effGetErrorText = 46,               // unused
    effGetVendorString = 47,            // ptr: text buffer (kVstMaxVendorStrLen)
    effGetProductString = 48,           // ptr: text buffer (kVstMaxProductStrLen)
    effGetVendorVersion = 49,
    effVendorSpecific = 50,             // index, value, ptr, opt: private to the two sides
    effCanDo = 51,                      // ptr: text; answer 1 yes, -1 no, 0 don't know
    effGetTailSize = 52,
    effIdle = 53,                       // the host's idle call outside the editor, after audioMasterNeedIdle
    effGetIcon = 54,                    // unused
    effSetViewPosition = 55,            // unused
    effGetParameterProperties = 56,     // index, ptr: VstParameterProperties*
    effKeysRequired = 57,               // unused
    effGetVstVersion = 58,
    effEditKeyDown = 59,                // index: character, value: virtual key, opt: modifiers
    effEditKeyUp = 60,
    effSetEditKnobMode = 61,            // value: knob mode
    effGetMidiProgramName = 62,
    effGetCurrentMidiProgram = 63,
    effGetMidiProgramCategory = 64,
    effHasMidiProgramsChanged = 65,
    effGetMidiKeyName = 66,
    effBeginSetProgram = 67,
    effEndSetProgram = 68,
    effGetSpeakerArrangement = 69,
    effShellGetNextPlugin = 70,
    effStartProcess = 71,
    effStopProcess = 72,
    effSetTotalSampleToProcess = 73,
    effSetPanLaw = 74,
    effBeginLoadBank = 75,
    effBeginLoadProgram = 76,
    effSetProcessPrecision = 77,        // value: kVstProcessPrecision32 or 64
    effGetNumMidiInputChannels = 78,
    effGetNumMidiOutputChannels = 79,
};

// ---- requests of the plug-in to the host (host-callback opcodes) ----
enum AudioMasterOpcodes : VstInt32
{
    audioMasterAutomate = 0,                      // index: parameter, opt: normalised value
    audioMasterVersion = 1,                       // answer: the host's interface version (2400)
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterPinConnected = 4,                  // unused
    // 5 has no name
    audioMasterWantMidi = 6,                      // value: 1
    audioMasterGetTime = 7,                       // value: wanted fields; answer: VstTimeInfo*
    audioMasterProcessEvents = 8,                 // ptr: VstEvents*
    audioMasterSetTime = 9,                       // unused
    audioMasterTempoAt = 10,                      // unused
    audioMasterGetNumAutomatableParameters = 11,  // unused
    audioMasterGetParameterQuantization = 12,     // unused
    audioMasterIOChanged = 13,
    audioMasterNeedIdle = 14,                     // the plug-in wants effIdle calls
    audioMasterSizeWindow = 15,                   // index: width, value: height
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetInputLatency = 18,
    audioMasterGetOutputLatency = 19,
    audioMasterGetPreviousPlug = 20,              // unused
    audioMasterGetNextPlug = 21,                  // unused
    audioMasterWillReplaceOrAccumulate = 22,      // unused
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetAutomationState = 24,
    audioMasterOfflineStart = 25,
    audioMasterOfflineRead = 26,
    audioMasterOfflineWrite = 27,
    audioMasterOfflineGetCurrentPass = 28,
    audioMasterOfflineGetCurrentMetaPass = 29,
    audioMasterSetOutputSampleRate = 30,          // unused
    audioMasterGetOutputSpeakerArrangement = 31,  // unused
    audioMasterGetVendorString = 32,              // ptr: text buffer (kVstMaxVendorStrLen)
    audioMasterGetProductString = 33,             // ptr: text buffer (kVstMaxProductStrLen)
    audioMasterGetVendorVersion = 34,
    audioMasterVendorSpecific = 35,
    audioMasterSetIcon = 36,                      // unused
    audioMasterCanDo = 37,                        // ptr: text
    audioMasterGetLanguage = 38,
    audioMasterOpenWindow = 39,                   // unused
    audioMasterCloseWindow = 40,                  // unused
    audioMasterGetDirectory = 41,
    audioMasterUpdateDisplay = 42,
    audioMasterBeginEdit = 43,                    // index: parameter
    audioMasterEndEdit = 44,                      // index: parameter
    audioMasterOpenFileSelector = 45,
    audioMasterCloseFileSelector = 46,
    audioMasterEditFile = 47,                     // unused
    audioMasterGetChunkFile = 48,                 // unused
    audioMasterGetInputSpeakerArrangement = 49,   // unused
};

// ---- text limits (characters, without the terminator) ----
constexpr int kVstMaxProgNameLen = 24;
constexpr int kVstMaxParamStrLen = 8;
constexpr int kVstMaxVendorStrLen = 64;
constexpr int kVstMaxProductStrLen = 64;
constexpr int kVstMaxEffectNameLen = 32;
constexpr int kVstMaxNameLen = 64;
constexpr int kVstMaxLabelLen = 64;
constexpr int kVstMaxShortLabelLen = 8;
constexpr int kVstMaxCategLabelLen = 24;
constexpr int kVstMaxFileNameLen = 100;

// ---- the editor rectangle (effEditGetRect) ----
struct ERect
{
    VstInt16 top;
    VstInt16 left;
    VstInt16 bottom;
    VstInt16 right;
};

// ---- events (effProcessEvents, audioMasterProcessEvents) ----
enum VstEventTypes : VstInt32
{
    kVstMidiType = 1,
    kVstAudioType = 2,      // unused
    kVstVideoType = 3,      // unused
    kVstParameterType = 4,  // unused
    kVstTriggerType = 5,    // unused
    kVstSysExType = 6,
};

// Every event begins with these four fields; byteSize counts the bytes of the whole event.
struct VstEvent
{
    VstInt32 type;
    VstInt32 byteSize;
    VstInt32 deltaFrames;  // position in the block
    VstInt32 flags;
    char data[16];
};

// An event list: numEvents pointers follow (the declared two are only the start).
struct VstEvents
{
    VstInt32 numEvents;
    VstIntPtr reserved;
    VstEvent* events[2];
};

enum VstMidiEventFlags : VstInt32
{
    kVstMidiEventIsRealtime = 1 << 0,
};

struct VstMidiEvent
{
    VstInt32 type;         // kVstMidiType
    VstInt32 byteSize;     // sizeof(VstMidiEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;        // VstMidiEventFlags
    VstInt32 noteLength;
    VstInt32 noteOffset;
    char midiData[4];      // status, data 1, data 2, zero
    char detune;
    char noteOffVelocity;
    char reserved1;
    char reserved2;
};

struct VstMidiSysexEvent
{
    VstInt32 type;         // kVstSysExType
    VstInt32 byteSize;     // sizeof(VstMidiSysexEvent)
    VstInt32 deltaFrames;
    VstInt32 flags;
    VstInt32 dumpBytes;
    VstIntPtr resvd1;
    char* sysexDump;
    VstIntPtr resvd2;
};

// ---- time and transport (audioMasterGetTime) ----
enum VstTimeInfoFlags : VstInt32
{
    kVstTransportChanged = 1,
    kVstTransportPlaying = 1 << 1,
    kVstTransportCycleActive = 1 << 2,
    kVstTransportRecording = 1 << 3,
    kVstAutomationWriting = 1 << 6,
    kVstAutomationReading = 1 << 7,
    kVstNanosValid = 1 << 8,
    kVstPpqPosValid = 1 << 9,
    kVstTempoValid = 1 << 10,
    kVstBarsValid = 1 << 11,
    kVstCyclePosValid = 1 << 12,
    kVstTimeSigValid = 1 << 13,
    kVstSmpteValid = 1 << 14,
    kVstClockValid = 1 << 15,
};

struct VstTimeInfo
{
    double samplePos;
    double sampleRate;
    double nanoSeconds;
    double ppqPos;
    double tempo;
    double barStartPos;
    double cycleStartPos;
    double cycleEndPos;
    VstInt32 timeSigNumerator;
    VstInt32 timeSigDenominator;
    VstInt32 smpteOffset;
    VstInt32 smpteFrameRate;
    VstInt32 samplesToNextClock;
    VstInt32 flags;  // VstTimeInfoFlags
};

// ---- pins, parameters, categories, precision, process levels ----
enum VstPinPropertiesFlags : VstInt32
{
    kVstPinIsActive = 1 << 0,
    kVstPinIsStereo = 1 << 1,
    kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties
{
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 arrangementType;
    char shortLabel[kVstMaxShortLabelLen];
    char future[48];
};

enum VstParameterFlags : VstInt32
{
    kVstParameterIsSwitch = 1 << 0,
    kVstParameterUsesIntegerMinMax = 1 << 1,
    kVstParameterUsesFloatStep = 1 << 2,
    kVstParameterUsesIntStep = 1 << 3,
    kVstParameterSupportsDisplayIndex = 1 << 4,
    kVstParameterSupportsDisplayCategory = 1 << 5,
    kVstParameterCanRamp = 1 << 6,
};

struct VstParameterProperties
{
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[kVstMaxLabelLen];
    VstInt32 flags;
    VstInt32 minInteger;
    VstInt32 maxInteger;
    VstInt32 stepInteger;
    VstInt32 largeStepInteger;
    char shortLabel[kVstMaxShortLabelLen];
    VstInt16 displayIndex;
    VstInt16 category;
    VstInt16 numParametersInCategory;
    VstInt16 reserved;
    char categoryLabel[kVstMaxCategLabelLen];
    char future[16];
};

enum VstPlugCategory : VstInt32
{
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
    kPlugCategSynth = 2,
    kPlugCategAnalysis = 3,
    kPlugCategMastering = 4,
    kPlugCategSpacializer = 5,
    kPlugCategRoomFx = 6,
    kPlugSurroundFx = 7,
    kPlugCategRestoration = 8,
    kPlugCategOfflineProcess = 9,
    kPlugCategShell = 10,
    kPlugCategGenerator = 11,
};

enum VstProcessPrecision : VstInt32
{
    kVstProcessPrecision32 = 0,
    kVstProcessPrecision64 = 1,
};

enum VstProcessLevels : VstInt32
{
    kVstProcessLevelUnknown = 0,
    kVstProcessLevelUser = 1,
    kVstProcessLevelRealtime = 2,
    kVstProcessLevelPrefetch = 3,
    kVstProcessLevelOffline = 4,
};

enum VstAutomationStates : VstInt32
{
    kVstAutomationUnsupported = 0,
    kVstAutomationOff = 1,
    kVstAutomationRead = 2,
    kVstAutomationWrite = 3,
    kVstAutomationReadWrite = 4,
};

// ---- keys of the editor (effEditKeyDown, effEditKeyUp) ----
struct VstKeyCode
{
    VstInt32 character;
    unsigned char virt;
    unsigned char modifier;
};

// The interface version this side speaks.
constexpr VstInt32 kVstVersion = 2400;

// The layout hosts and plug-ins agree on (x86-64, 8-byte alignment).
static_assert(sizeof(void*) == 8, "the interface is laid out for 64-bit processes");
static_assert(offsetof(AEffect, dispatcher) == 8);
static_assert(offsetof(AEffect, numPrograms) == 40);
static_assert(offsetof(AEffect, flags) == 56);
static_assert(offsetof(AEffect, resvd1) == 64);
static_assert(offsetof(AEffect, initialDelay) == 80);
static_assert(offsetof(AEffect, object) == 96);
static_assert(offsetof(AEffect, uniqueID) == 112);
static_assert(offsetof(AEffect, processReplacing) == 120);
static_assert(offsetof(AEffect, processDoubleReplacing) == 128);
static_assert(sizeof(AEffect) == 192);
static_assert(sizeof(ERect) == 8);
static_assert(sizeof(VstEvent) == 32);
static_assert(offsetof(VstEvents, events) == 16);
static_assert(sizeof(VstMidiEvent) == 32);
static_assert(offsetof(VstMidiEvent, midiData) == 24);
static_assert(sizeof(VstMidiSysexEvent) == 48);
static_assert(sizeof(VstTimeInfo) == 88);
static_assert(sizeof(VstPinProperties) == 128);
static_assert(sizeof(VstParameterProperties) == 152);
