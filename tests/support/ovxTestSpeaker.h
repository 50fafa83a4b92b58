#pragma once
// A speaker model made ready to play, as a speaker module would prepare it: a two-speaker cabinet
// of 55 x 40 x 22 cm, the first microphone model 15 cm off and 5 cm from the centre, and the
// distortion's stress at 1.2 and 2.4. The model's bands are whatever it holds.

#include "speaker_model.h"

template <typename tFLOAT, int tQUALITYMODE>
void ovxPrepareTestSpeaker(speaker_model<tFLOAT, tQUALITYMODE>& model, float rate)
{
    cabinetBoxRecord box{};
    box.height = 0.55f;
    box.width = 0.4f;
    box.depth = 0.22f;
    box.speakerCount = 2;
    mikingRecord mic{};
    mic.distance = 0.15f;
    mic.position = 0.05f;
    mic.on = 1;
    mic.model = 1;
    model.m_cabinet.prepare(rate, box);
    model.m_miking.prepare(rate, mic, box);
    speakerDistRecord dist{};
    dist.stressA = 1.2f;
    dist.stressB = 2.4f;
    model.prepareDistStage1(rate, dist);
    model.prepareDistStage2(rate, dist);
}
