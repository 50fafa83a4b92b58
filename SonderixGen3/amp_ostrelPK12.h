#pragma once
// The smaller Ostrel head: a rhythm and a drive channel after a common 12AX7 input stage, a tone
// stack with a mid-pull/thick switch, the Master volume with its voicing shelves, a long-tailed
// pair with negative feedback and a push-pull pair of EL84s. No cabinet; mono.

#include "Snd3OstrelAmp.h"
#include "ovxModuleCoreInfo.h"

template <typename tFLOAT, int tQUALITYMODE>
class amp_ostrelPK12 : public snd3OstrelAmp<tFLOAT, tQUALITYMODE, 24>
{
public:
    using Base = snd3OstrelAmp<tFLOAT, tQUALITYMODE, 24>;
    using Buffer = typename Base::Buffer;
    using Filter = typename Base::Filter;

    // The filters of the signal path by their place among the 24 (the others take no part).
    enum : int
    {
        kDriveFilter1 = 3,
        kRythmFilter1 = 9,
        kPostV2aFilter = 14,
        kMasterFilter1 = 17,
        kPreLtpFilter1 = 20,
        kPreLtpFilter2 = 21,
        kLtpCouplingFilter = 22,
        kFeedbackFilter = 23,
    };

    explicit amp_ostrelPK12(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_ostrelPK12)

    // Audio thread, under the engine lock; no allocation.
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    using Base::driveFilter;
    using Base::masterFilter;
    using Base::rythmFilter;

protected:
    void writeDefaults() override;
    void driveStep() override;
    void updateRythmFilters() override;
    void updateMasterFilters() override;
    void designFixedFilters() override;
};

void amp_ostrelPK12_register(ovxModuleCoreList& cores);
