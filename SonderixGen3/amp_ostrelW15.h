#pragma once
// The larger Ostrel head: the smaller one's circuit on higher rails, an unbypassed input stage, its
// own knob networks and voicing, a pair of 6V6GTs whose output stage and transformer follow the
// sagging supply. No cabinet; mono.

#include "Snd3OstrelAmp.h"
#include "ovxModuleCoreInfo.h"

template <typename tFLOAT, int tQUALITYMODE>
class amp_ostrelW15 : public snd3OstrelAmp<tFLOAT, tQUALITYMODE, 20>
{
public:
    using Base = snd3OstrelAmp<tFLOAT, tQUALITYMODE, 20>;
    using Buffer = typename Base::Buffer;
    using Filter = typename Base::Filter;

    // The filters of the signal path by their place among the 20 (the others take no part).
    enum : int
    {
        kDriveInputShelf = 0,
        kPostV2aFilter1 = 1,
        kPostV2aFilter2 = 2,
        kDriveFilter1 = 3,
        kRythmFilter1 = 8,
        kRythmHighPass = 11,
        kDriveHighPass = 12,
        kMasterFilter1 = 13,
        kPreLtpFilter1 = 16,
        kPreLtpFilter2 = 17,
        kUnused = 18,
        kFeedbackFilter = 19,
    };

    explicit amp_ostrelW15(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(amp_ostrelW15)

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

void amp_ostrelW15_register(ovxModuleCoreList& cores);
