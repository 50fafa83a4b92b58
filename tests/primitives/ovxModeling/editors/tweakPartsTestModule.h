// A module whose board has a page of every part kind that no module of this branch adds yet (the
// level, the signal stage, both power supplies, the feedback loop) besides a coefficient and a
// transformer page, each on real DSP objects that take their records when the module is prepared,
// as the amp models' do. It counts its preparations and says what its stages took.
#pragma once

#include "ovxEditorTestSupport.h"
#include "ovxLockProbe.h"

#include "ovxTweakPages.h"
#include "ovxcPowerSupply.h"
#include "ovxcPowerSupply35.h"
#include "ovxcSignalIO.h"
#include "ovxcTransformer.h"
#include "speaker_model.h"

template <typename tFLOAT, int tQUALITYMODE>
class TweakPartsModule : public ovxEditorTestModule<tFLOAT, tQUALITYMODE>
{
public:
    explicit TweakPartsModule(Sn_miscNativeAccess* engine) : ovxEditorTestModule<tFLOAT, tQUALITYMODE>(engine)
    {
        ovxcPowerSupply<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, &supplyRecord);
        ovxcPowerSupply35<tFLOAT, tQUALITYMODE>::setDefaultRecord(1, supply35Record, 4);
        ovxcSignalIO<tFLOAT, tQUALITYMODE>::setDefaultRecord(&signalRecord);
        ovxcTransformer<tFLOAT, tQUALITYMODE>::setDefaultRecord(10, transformerRecord);
        cabinet.speakerCount = 2;
        microphone.on = 1;
        microphone.model = 3;
    }
    OVX_MODULE_CREATE_FUNCTION(TweakPartsModule)
    static inline const char* const s_partsName = "test_parts";
    const char* moduleName() override { return s_partsName; }
    int moduleCategory() override { return OVX_CATEGORY_AMPS; }

    bool buildTweakPages(tweakModuleDialog* dialog) override
    {
        probe();
        dialog->addDB(&level, gains, inverseGains, 2, "Headroom");
        dialog->advanceColumn();
        dialog->addCoefficient(&coefficient, &coefficientCopy, "Texture", 0.0f, 1.0f, -1.0f);
        dialog->advanceColumn();
        dialog->addSignalIO(&signalRecord, &signal);
        dialog->addPowerSupply(&supplyRecord, &supply);
        dialog->addPowerSupply35(&supply35Record, &supply35);
        dialog->addNFB(&feedback);
        dialog->addTransformer(&transformerRecord);
        dialog->advanceColumn();
        dialog->addSpeakers(&cabinet, &speakerType, "Speakers", 0, -1, -1);
        dialog->addMicrophone(&microphone, 0, -1, -1);
        return true;
    }
    void OnPrepare() override
    {
        ++prepares;
        const tFLOAT rate = 44100;
        supply.configure(rate, &supplyRecord);
        supply35.configure(rate, supply35Record);
        signal.prepare(rate, &signalRecord);
        feedbackTaken = feedback;
        coefficientTaken = coefficient;
    }
    void OnUnprepare() override { ++unprepares; }
    // Probed before the base takes the engine lock for itself: what the caller held.
    void unprepare() override
    {
        probe();
        ovxEditorTestModule<tFLOAT, tQUALITYMODE>::unprepare();
    }

    // While probing, whether another thread (a host's program change) could have taken the engine
    // lock, and the module out of the chain, as the board built its pages or prepared it again.
    bool probing = false;
    std::vector<bool> openToOthers;

    float level = 0.0f;
    tFLOAT gains[2] = {1, 1};
    tFLOAT inverseGains[2] = {1, 1};
    float coefficient = 0.5f;
    float coefficientCopy = 0.5f;
    float feedback = 1.0f;
    ovxcSignalIORecord signalRecord;
    ovxcSignalIO<tFLOAT, tQUALITYMODE> signal;
    ovxcPowerSupplyRecord supplyRecord;
    ovxcPowerSupply<tFLOAT, tQUALITYMODE> supply;
    ovxcPowerSupply35Record supply35Record;
    ovxcPowerSupply35<tFLOAT, tQUALITYMODE> supply35;
    ovxcTransformerRecord transformerRecord;
    cabinetBoxRecord cabinet{};
    std::int32_t speakerType = 4;
    mikingRecord microphone{};

    int prepares = 0;
    int unprepares = 0;

private:
    void probe()
    {
        if (probing)
            openToOthers.push_back(ovxLockIsFreeForOthers(*this->getEngine()->getEngineLock()));
    }

public:
    float feedbackTaken = 0.0f;
    float coefficientTaken = 0.0f;
};

// Puts the parts module into the catalogue of the fixture's engine.
inline void addPartsModuleToStock(Sn_miscNativeAccess* engine)
{
    if (engine->getStockIndex(TweakPartsModule<float, 0>::s_partsName) >= 0)
        return;
    engine->getModuleCoreList()->push_back(MODULE_CORE_INFO(TweakPartsModule<float, 0>::s_partsName,
                                                            OVX_CATEGORY_AMPS,
                                                            THE_MODULE_ALLOCATORS(TweakPartsModule), true));
}
