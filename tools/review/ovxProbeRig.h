#pragma once
// A module alone in a fresh engine of either build at a host rate, played in host blocks of the
// probe's size: what the meter probe and the delay probe share.
//
// Not for the audio thread: everything here allocates.

#include "ovxFactoryPhrase.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ovxReview
{

template <typename tFLOAT, int tQUALITYMODE>
struct ProbeRig
{
    ovxFormatWrapperLive wrapper;
    ovxFactoryPhrase::Engine<tFLOAT, tQUALITYMODE> engine{&wrapper};
    ovxcModuleCore<tFLOAT, tQUALITYMODE>* module = nullptr;
    double fs;
    int block;
    std::vector<float> l, r;

    // The catalogue's module `name` (null: an empty chain) at the host rate, its fades run out and
    // the engine's ramps finished.
    ProbeRig(const char* name, double rate, int hostBlock) : fs(rate), block(hostBlock), l(hostBlock), r(hostBlock)
    {
        engine.unprepareProcessing();
        engine.setExternalSampleRate(static_cast<float>(rate));
        engine.prepareProcessing();
        engine.setChain({});
        if (name && engine.appendModule(name))
        {
            module = engine.modules().back();
            ovxFactoryPhrase::runOutFades(*module);
        }
        engine.finishRamps();
    }
    // Both channels through the engine in host blocks, the chain running as after a note:
    // before(the frame the block starts at) ahead of each block, after(the seconds played of this
    // call so far) once it played; the outputs into outLeft and outRight where given.
    template <typename tBEFORE, typename tAFTER>
    void play(const std::vector<double>& left, const std::vector<double>& right, tBEFORE&& before, tAFTER&& after,
              std::vector<double>* outLeft = nullptr, std::vector<double>* outRight = nullptr)
    {
        engine.runOnSilence();
        for (std::vector<double>* out : {outLeft, outRight})
            if (out)
                out->assign(left.size(), 0.0);
        for (std::size_t at = 0; at < left.size(); at += static_cast<std::size_t>(block))
        {
            before(at);
            const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(block), left.size() - at);
            for (std::size_t i = 0; i < n; ++i)
            {
                l[i] = static_cast<float>(left[at + i]);
                r[i] = static_cast<float>(right[at + i]);
            }
            float* io[2] = {l.data(), r.data()};
            engine.processReplacing(io, io, static_cast<int>(n));
            for (std::size_t i = 0; i < n; ++i)
            {
                if (outLeft)
                    (*outLeft)[at + i] = l[i];
                if (outRight)
                    (*outRight)[at + i] = r[i];
            }
            after(static_cast<double>(at + n) / fs);
        }
    }
};

} // namespace ovxReview
