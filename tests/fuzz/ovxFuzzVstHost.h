// A plug-in instance as the fuzz targets of the VST 2 entries see it: made the way a host makes
// one (its version answered), opened, at 48 kHz and resumed (or only made, for a target that drives
// the start itself), and driven through its effect record only: the dispatcher and the process
// function a host calls.
#pragma once

#include "ovxFuzzSupport.h"

#include "ovxVSTWrapper.h"

#include <cmath>
#include <string>

inline VstIntPtr ovxFuzzHostCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

class ovxFuzzPlugin
{
public:
    // started: the usual start (opened, 48 kHz, resumed); else only made. mixdown: the options
    // file asks for the mix-down engine, as a user's would.
    explicit ovxFuzzPlugin(bool started = true, bool mixdown = false)
    {
        const std::string options = std::string("[options]\r\nqualitymode=") + (mixdown ? "true" : "false") + "\r\n";
        ovxFuzzPlace::get().write("options.ini", reinterpret_cast<const std::uint8_t*>(options.data()), options.size());
        m_pEffect = (new ovxVSTWrapper(ovxFuzzHostCallback))->getAeffect();
        if (!started)
            return;
        call(effOpen);
        call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        call(effMainsChanged, 0, 1);
    }
    ~ovxFuzzPlugin()
    {
        if (!m_pEffect)
            return;
        call(effMainsChanged, 0, 0);
        close();
    }
    ovxFuzzPlugin(const ovxFuzzPlugin&) = delete;
    ovxFuzzPlugin& operator=(const ovxFuzzPlugin&) = delete;

    // The host's last request: the plug-in deletes itself, and nothing of it is touched afterwards.
    void close()
    {
        call(effClose);
        m_pEffect = nullptr;
    }
    bool isOpen() const { return m_pEffect != nullptr; }
    AEffect* effect() const { return m_pEffect; }

    // The engine behind the effect, for setting up what a user would have set up before.
    Sn_miscNativeAccess* engine()
    {
        return static_cast<ovxVSTWrapper*>(AudioEffect::fromAeffect(m_pEffect))->getCurrentEngine();
    }
    VstIntPtr call(VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return m_pEffect->dispatcher(m_pEffect, opcode, index, value, ptr, opt);
    }
    // The program (or, index 0, the bank) as the host's get-chunk request hands it over.
    ovxFuzzBytes chunk(VstInt32 index = 1)
    {
        void* data = nullptr;
        const VstIntPtr size = call(effGetChunk, index, 0, &data);
        OVX_FUZZ_CHECK(size >= 0 && (size == 0 || data != nullptr));
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        return ovxFuzzBytes(bytes, bytes + size);
    }
    // One block of a tone through the host's process call; every output sample must be finite.
    void play()
    {
        float left[128], right[128], outLeft[128], outRight[128];
        for (int i = 0; i < 128; ++i)
        {
            left[i] = 0.3f * std::sin(0.03f * static_cast<float>(i));
            right[i] = -left[i];
        }
        float* inputs[2] = {left, right};
        float* outputs[2] = {outLeft, outRight};
        m_pEffect->processReplacing(m_pEffect, inputs, outputs, 128);
        for (int i = 0; i < 128; ++i)
            OVX_FUZZ_CHECK(std::isfinite(outLeft[i]) && std::isfinite(outRight[i]));
    }

private:
    AEffect* m_pEffect = nullptr;
};
