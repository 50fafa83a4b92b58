#pragma once
// The face of a tube stage (ovxcTube35 and ovxcTube3) that modules configure through and hand to the
// tweak dialog and the tube editor, whatever the stage's family and sample type.

#include "ovxcTubeRecord.h"

#include <cstdint>

class Sn_ovxcTube
{
public:
    virtual ~Sn_ovxcTube() = default;

    // Rebuilds the stage from the record and keeps a copy; may repair the record's bias-shift corner
    // in place. Configuration only (the owner's prepare or parameter path, serialised with
    // processing); allocates the stage's tables the first time only.
    virtual void configure(float sampleRate, ovxcTubeRecord* record) = 0;
    void configure(float sampleRate, ovxcTubeRecord& record) { configure(sampleRate, &record); }

    // Fills the record with the defaults of the type for the stage's family. Any thread.
    virtual void setDefaultRecord(std::int32_t type, ovxcTubeRecord* record) = 0;

    // Corner frequencies of the last configure, as the tube editor shows them.
    virtual float getMillerFrequency() = 0;
    virtual float getBypassCutFrequency() = 0;
    virtual float getBypassGainDb() = 0;

    // Spare slots; every stage answers 0.
    virtual int getSpare1() { return 0; }
    virtual int getSpare2() { return 0; }
    virtual int getSpare3() { return 0; }
    virtual int getSpare4() { return 0; }
    virtual int getSpare5() { return 0; }
};
