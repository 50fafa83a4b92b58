/*
 * Puts a C++ object behind the C record of function pointers that a VST 2 host calls. The
 * AudioEffect constructor fills the record with entry functions; an entry that runs the effect
 * finds the object again through fromAeffect and calls the matching virtual method, with
 * exceptions caught on the way. Requests by opcode reach AudioEffectX::dispatcher first, and what
 * it does not know falls through to AudioEffect::dispatcher. Calls in the other direction, from
 * the effect to the host, go through callHost. The object ends itself at effClose, so the record
 * must not be used after that request.
 */
#include "ovxVstEffect.h"

#include "ovxTrace.h"

#include <wx/thread.h>

#include <cstring>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/VST/ovxVstEffect";

// A C++ exception must never unwind into the host's C code: it is logged and the request fails.
void reportException(const char* where, const std::exception* e)
{
    // A null e stands for a thrown object that is not a std::exception and so has no text to log.
    trace(kSource, __LINE__, OVX_LOG_BUG, "Exception in %s: %s", where, e ? e->what() : "unknown");
}

// Runs one entry from the host on the effect that owns the record. A record that is not ours, or
// a call that threw, answers zero (nothing for a call without answer).
template <typename tCALL>
auto guarded(AEffect* e, const char* where, tCALL&& call) -> decltype(call(std::declval<AudioEffect&>()))
{
    using Result = decltype(call(std::declval<AudioEffect&>()));
    AudioEffect* effect = AudioEffect::fromAeffect(e);
    // Result() also compiles for void, so this one template serves the entries with an answer and
    // those without.
    if (!effect)
        return Result();
    try
    {
        // On effClose the effect may have deleted itself by the time this returns, so nothing
        // after the call may touch it; the handlers below use only the name in where.
        return call(*effect);
    }
    catch (const std::exception& x)
    {
        reportException(where, &x);
    }
    catch (...)
    {
        reportException(where, nullptr);
    }
    return Result();
}

// The rows of a call that a host makes on its audio thread are written off it (ovxAudioThreadRows):
// the blocks always, and the calls a host makes between its blocks (parameters, MIDI events, the
// program number, the queries behind its displays) when they come from another thread than the
// GUI thread.
class HostAudioCallRows
{
public:
    explicit HostAudioCallRows(bool onAudioThread)
    {
        // The optional makes the scope conditional: once emplaced it lasts until the entry
        // returns, otherwise no ovxAudioThreadRows is created at all.
        if (onAudioThread)
            m_rows.emplace();
    }

private:
    std::optional<ovxAudioThreadRows> m_rows;
};

// Decides only how log rows are written, not whether a request is carried out. An opcode that is
// not listed, such as effSetProgram or effGetChunk, gets no such scope from dispatchEntry,
// whatever thread it comes on.
bool isBetweenBlocksCall(VstInt32 opcode)
{
    switch (opcode)
    {
    case effProcessEvents:
    case effGetProgram:
    // What a host shows and asks beside its blocks: they read and change nothing.
    case effGetProgramName:
    case effGetProgramNameIndexed:
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
    case effCanBeAutomated:
    case effGetParameterProperties:
    case effEditIdle:
    case effCanDo:
    case effGetVstVersion:
    case effGetEffectName:
    case effGetVendorString:
    case effGetProductString:
    case effGetVendorVersion:
    case effGetPlugCategory:
    case effGetTailSize:
    case effGetInputProperties:
    case effGetOutputProperties:
    case effGetNumMidiInputChannels:
    case effGetNumMidiOutputChannels: return true;
    default: return false;
    }
}

VstIntPtr dispatchEntry(AEffect* e, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Declared before guarded runs, so it is still in place when a caught exception is logged.
    // Example: effGetProgram from a worker thread gets the scope, the same request from the main
    // thread does not.
    const HostAudioCallRows rows(isBetweenBlocksCall(opcode) && !wxThread::IsMain());
    return guarded(e, "dispatcher", [&](AudioEffect& effect) { return effect.dispatcher(opcode, index, value, ptr, opt); });
}

void setParameterEntry(AEffect* e, VstInt32 index, float value)
{
    const HostAudioCallRows rows(!wxThread::IsMain());
    guarded(e, "setParameter", [&](AudioEffect& effect) { effect.setParameter(index, value); });
}

float getParameterEntry(AEffect* e, VstInt32 index)
{
    const HostAudioCallRows rows(!wxThread::IsMain());
    return guarded(e, "getParameter", [&](AudioEffect& effect) { return effect.getParameter(index); });
}

void processReplacingEntry(AEffect* e, float** inputs, float** outputs, VstInt32 frames)
{
    // Unconditional, unlike in the parameter entries: a block counts as audio work even when the
    // host processes it on the main thread.
    const HostAudioCallRows rows(true);
    guarded(e, "processReplacing", [&](AudioEffect& effect) { effect.processReplacing(inputs, outputs, frames); });
}

void processDoubleReplacingEntry(AEffect* e, double** inputs, double** outputs, VstInt32 frames)
{
    const HostAudioCallRows rows(true);
    guarded(e, "processDoubleReplacing", [&](AudioEffect& effect) { effect.processDoubleReplacing(inputs, outputs, frames); });
}

// The accumulating call of old hosts adds the effect's output to theirs; this effect offers
// replacing only, so it adds nothing.
void processAccumulatingEntry(AEffect*, float**, float**, VstInt32) {}

// Asked before a string request goes to its override: with a null pointer the override is not
// called and the host gets 0.
bool isText(const void* ptr)
{
    return ptr != nullptr;
}
}  // namespace

// ---- AudioEffect ---------------------------------------------------------------------------------

AudioEffect::AudioEffect(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : audioMaster(audioMaster), numPrograms(numPrograms), numParams(numParams)
{
    // The magic number and the dispatcher address are the two marks by which fromAeffect
    // recognises a record as one of ours.
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = processAccumulatingEntry;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.flags = 0;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer and cast back to exactly that type in fromAeffect. A
    // derived class with several bases may have other addresses for its other parts, so no other
    // pointer type may be stored here.
    cEffect.object = this;
    cEffect.uniqueID = ovxFourCharCode("NoEf");
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    cEffect.processDoubleReplacing = processDoubleReplacingEntry;
}

AudioEffect::~AudioEffect()
{
    // The effect owns its editor. It is deleted while the record still leads to this object, but
    // the derived parts are already destroyed, so virtual calls the editor makes from its
    // destructor reach the versions of this class.
    delete editor;
    editor = nullptr;
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

AudioEffect* AudioEffect::fromAeffect(AEffect* effect)
{
    // Other VST 2 plug-ins carry the same magic number, so the dispatcher address is what tells
    // our records from theirs. The null test has to come first, since the others read through the
    // pointer.
    if (!effect || effect->magic != kEffectMagic || effect->dispatcher != dispatchEntry)
        return nullptr;
    return static_cast<AudioEffect*>(effect->object);
}

void AudioEffect::setFlag(VstInt32 flag, bool state)
{
    // Only the bits in flag change. Example: flags 5 with flag 4 switched off gives 1.
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

void AudioEffect::setNumParams(VstInt32 params)
{
    // The count is kept twice, in the member for our own code and in the record for the host; both
    // must be changed together.
    numParams = params;
    cEffect.numParams = params;
}

void AudioEffect::setEditor(AEffEditor* newEditor)
{
    editor = newEditor;
    // The host learns from this flag whether there is an editor, so it has to follow the pointer;
    // passing null clears it.
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::processDoubleReplacing(double**, double** outputs, VstInt32 sampleFrames)
{
    // The fallback for an effect without double processing: it writes silence and ignores the
    // inputs. A negative frame count must stop here, because as a size_t it would become a huge
    // length for memset.
    if (!outputs || sampleFrames <= 0)
        return;
    // The outputs array must hold as many pointers as the record's numOutputs; a channel whose
    // pointer is null is skipped.
    for (VstInt32 c = 0; c < cEffect.numOutputs; ++c)
        if (outputs[c])
            std::memset(outputs[c], 0, sizeof(double) * static_cast<std::size_t>(sampleFrames));
}

void AudioEffect::setParameterAutomated(VstInt32 index, float value)
{
    // The value is set before the host is told, so a host that reads the parameter back from
    // within the callback already gets the new one.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

VstInt32 AudioEffect::getChunk(void** data, bool)
{
    // No chunk by default: size 0, with the host's pointer cleared so that it does not keep an old
    // address.
    if (data)
        *data = nullptr;
    return 0;
}

VstIntPtr AudioEffect::callHost(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    // Without a callback the answer is 0, which the callers below treat as a refusal or as no
    // answer. The record's address tells the host which instance is calling.
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

VstInt32 AudioEffect::getMasterVersion()
{
    const VstIntPtr version = callHost(audioMasterVersion);
    // Anything outside 1 to 0x7ffffffe counts as unknown and gives 0, so the cast cannot cut off
    // digits. Example: 2400 comes back as 2400, a negative answer as 0.
    return version > 0 && version < 0x7fffffff ? static_cast<VstInt32>(version) : 0;
}

VstInt32 AudioEffect::getCurrentUniqueId()
{
    return static_cast<VstInt32>(callHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle()
{
    callHost(audioMasterIdle);
}

VstIntPtr AudioEffect::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effOpen: open(); return 0;
    case effClose:
        close();
        // No member may be touched after this, here or in an override that passed effClose down to
        // this method; the answer is therefore a constant.
        delete this;
        return 1;
    case effSetProgram:
        // The host's number is checked here so that setProgram gets valid ones from this path.
        // With 128 programs, 0 to 127 pass, while -1 and 128 are ignored; the answer is 0 either
        // way.
        if (value >= 0 && value < numPrograms)
            setProgram(static_cast<VstInt32>(value));
        return 0;
    case effGetProgram: return getProgram();
    case effSetProgramName: setProgramName(static_cast<const char*>(ptr)); return 0;
    case effGetProgramName:
        if (isText(ptr))
            getProgramName(static_cast<char*>(ptr));
        return 0;
    case effGetParamLabel:
        if (isText(ptr))
            getParameterLabel(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamDisplay:
        if (isText(ptr))
            getParameterDisplay(index, static_cast<char*>(ptr));
        return 0;
    case effGetParamName:
        if (isText(ptr))
            getParameterName(index, static_cast<char*>(ptr));
        return 0;
    case effSetSampleRate: setSampleRate(opt); return 0;
    case effSetBlockSize: setBlockSize(static_cast<VstInt32>(value)); return 0;
    case effMainsChanged:
        // Zero means switched off; any other value resumes.
        if (value == 0)
            suspend();
        else
            resume();
        return 0;
    case effEditGetRect:
        if (editor)
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        // Without an editor the host's rectangle pointer is cleared, so it cannot go on using an
        // earlier one.
        if (ptr)
            *static_cast<ERect**>(ptr) = nullptr;
        return 0;
    case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor)
            editor->close();
        return 0;
    case effEditIdle:
        if (editor)
            editor->idle();
        return 0;
    // A non-zero index asks for the single program, 0 for the whole bank. The answer is the
    // chunk's size in bytes, and its address goes out through ptr.
    case effGetChunk: return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        // The size travels in a pointer-sized value; a chunk never exceeds what an int counts.
        if (value < 0 || value > 0x7fffffff)
            return 0;
        return setChunk(ptr, static_cast<VstInt32>(value), index != 0);
    default: return 0;
    }
}

// ---- AudioEffectX --------------------------------------------------------------------------------

AudioEffectX::AudioEffectX(audioMasterCallback audioMaster, VstInt32 numPrograms, VstInt32 numParams)
    : AudioEffect(audioMaster, numPrograms, numParams)
{
}

VstPlugCategory AudioEffectX::getPlugCategory()
{
    // Follows the flag the host also sees in the record, so the two agree as long as this method
    // is not overridden.
    return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

VstIntPtr AudioEffectX::dispatcher(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt)
{
    switch (opcode)
    {
    case effProcessEvents: return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
    case effString2Parameter: return string2parameter(index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProgramNameIndexed:
        if (!isText(ptr))
            return 0;
        // In this request the category travels in value and the program number in index, hence the
        // crossed arguments.
        return getProgramNameIndexed(static_cast<VstInt32>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
    case effGetInputProperties:
        // The condition groups as (ptr && call) ? 1 : 0, so a null pointer answers 0 without
        // reaching the override. The requests below written this way work alike.
        return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetOutputProperties:
        return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
    case effGetPlugCategory: return getPlugCategory();
    case effSetBypass: return setBypass(value != 0) ? 1 : 0;
    case effGetEffectName: return isText(ptr) && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorString: return isText(ptr) && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetProductString: return isText(ptr) && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
    case effGetVendorVersion: return getVendorVersion();
    case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
    case effCanDo: return canDo(static_cast<char*>(ptr));
    case effGetTailSize: return getGetTailSize();
    case effGetParameterProperties:
        return ptr && getParameterProperties(index, static_cast<VstParameterProperties*>(ptr)) ? 1 : 0;
    case effGetVstVersion: return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp:
        if (editor)
        {
            // The three parts of a key arrive in unrelated arguments: the character in index, the
            // virtual key in value and the modifier bits as a float in opt. Modifiers of 2.0
            // become 2.
            VstKeyCode key{index, static_cast<unsigned char>(value), static_cast<unsigned char>(opt)};
            return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
        }
        return 0;
    case effSetEditKnobMode: return editor && editor->setKnobMode(static_cast<VstInt32>(value)) ? 1 : 0;
    case effSetProcessPrecision: return setProcessPrecision(static_cast<VstInt32>(value)) ? 1 : 0;
    case effStartProcess: return startProcess();
    case effStopProcess: return stopProcess();
    case effGetNumMidiInputChannels: return getNumMidiInputChannels();
    case effGetNumMidiOutputChannels: return getNumMidiOutputChannels();
    // Opening, closing, programs, chunks and the basic editor requests are handled there. After
    // effClose this object no longer exists, so the answer is passed straight back.
    default: return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

void AudioEffectX::wantEvents(VstInt32 filter)
{
    callHost(audioMasterWantMidi, 0, filter);
}

float AudioEffectX::updateSampleRate()
{
    const VstIntPtr rate = callHost(audioMasterGetSampleRate);
    // A host that gives no rate leaves the last known one in place. The member is written
    // directly, so an override of setSampleRate does not run. Example: 48000 becomes 48000.0,
    // while 0 keeps the old value.
    if (rate > 0)
        sampleRate = static_cast<float>(rate);
    return sampleRate;
}

VstInt32 AudioEffectX::updateBlockSize()
{
    const VstIntPtr size = callHost(audioMasterGetBlockSize);
    // Sizes that are zero, negative or too large for an int leave the known block size as it was.
    if (size > 0 && size <= 0x7fffffff)
        blockSize = static_cast<VstInt32>(size);
    return blockSize;
}

bool AudioEffectX::beginEdit(VstInt32 index)
{
    // Opens an edit gesture on a parameter; endEdit with the same index closes it, and the
    // automated values belong between the two.
    return callHost(audioMasterBeginEdit, index) != 0;
}

bool AudioEffectX::endEdit(VstInt32 index)
{
    return callHost(audioMasterEndEdit, index) != 0;
}

bool AudioEffectX::ioChanged()
{
    return callHost(audioMasterIOChanged) != 0;
}

bool AudioEffectX::sizeWindow(VstInt32 width, VstInt32 height)
{
    // The width travels in the index argument and the height in the value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}

bool AudioEffectX::getHostVendorString(char* text)
{
    if (!text)
        return false;
    // Emptied first, so a host that does not answer leaves an empty string and not old contents.
    text[0] = 0;
    const bool answered = callHost(audioMasterGetVendorString, 0, 0, text) != 0;
    // Writes one place past the field's length, so the caller's buffer needs kVstMaxVendorStrLen +
    // 1 characters.
    text[kVstMaxVendorStrLen] = 0;  // a host that fills the whole field leaves no terminator
    return answered;
}

bool AudioEffectX::getHostProductString(char* text)
{
    if (!text)
        return false;
    text[0] = 0;
    const bool answered = callHost(audioMasterGetProductString, 0, 0, text) != 0;
    // Here too the buffer needs one character more than the maximum, kVstMaxProductStrLen + 1.
    text[kVstMaxProductStrLen] = 0;
    return answered;
}

VstInt32 AudioEffectX::getHostVendorVersion()
{
    return static_cast<VstInt32>(callHost(audioMasterGetVendorVersion));
}

VstInt32 AudioEffectX::canHostDo(const char* text)
{
    const VstIntPtr answer = callHost(audioMasterCanDo, 0, 0, const_cast<char*>(text));
    // Reduces the answer to its sign: 1 for yes, -1 for no, 0 for not known. Example: an answer of
    // 5 gives 1.
    return answer > 0 ? 1 : (answer < 0 ? -1 : 0);
}

VstTimeInfo* AudioEffectX::getTimeInfo(VstInt32 filter)
{
    // The structure belongs to the host. The result is null when the host has no time to give or
    // there is no callback, so callers must test it before reading.
    return reinterpret_cast<VstTimeInfo*>(callHost(audioMasterGetTime, 0, filter));
}
