/*
 * Fills the stored records of the four-triode front with its factory values. Each function first
 * lets the general defaults write the whole record, then overrides single fields; in the other
 * order the defaults would wipe the overrides.
 */
#include "Snd3FourTriodeChain.h"

void snd3FourTriodeTubeDefaults(ovxcTubeRecord& input, ovxcTubeRecord& triode2, ovxcTubeRecord& triode3,
                                ovxcTubeRecord& triode4)
{
    ovxcTubeRecord& in = snd3TubeDefaults(input, 1);
    in.couplingFrequency = 6.0f;
    in.supplyVoltage = 402.0f;
    in.cathodeTrebleBoost = 1.1f;
    in.cathodeResistor = 1.8f;
    in.cathodeCapacitor = 1.0f;
    in.plateLoad = 220.0f;
    in.gridResistor = 1.0f;

    ovxcTubeRecord& t2 = snd3TubeDefaults(triode2, 1);
    t2.couplingFrequency = 45.0f;
    t2.supplyVoltage = 406.0f;
    t2.cathodeTrebleBoost = 1.2f;
    t2.cathodeResistor = 1.8f;
    t2.cathodeCapacitor = 1.65f;
    t2.plateLoad = 100.0f;
    t2.gridResistor = 555.0f;

    // A cold, unbypassed stage with a strong dynamic bias shift.
    ovxcTubeRecord& t3 = snd3TubeDefaults(triode3, 1);
    t3.couplingFrequency = 25.0f;
    t3.supplyVoltage = 406.0f;
    t3.dynamicBiasAmount = 3.0f;
    t3.cathodeResistor = 39.0f;
    t3.plateLoad = 100.0f;
    t3.gridResistor = 320.0f;
    // This stage sets no capacitor value or treble boost of its own, so those fields keep what the
    // type-1 defaults gave them.
    t3.noCathodeCapacitor = true;

    ovxcTubeRecord& t4 = snd3TubeDefaults(triode4, 1);
    t4.couplingFrequency = 10.0f;
    t4.supplyVoltage = 422.0f;
    t4.cathodeResistor = 1.8f;
    t4.cathodeCapacitor = 1.0f;
    t4.plateLoad = 220.0f;
    t4.gridResistor = 220.0f;
}

void snd3FourTriodeSignalDefaults(ovxcSignalIORecord& record)
{
    // The record type does not depend on the template arguments, so this one instance serves the
    // float and double builds alike.
    ovxcSignalIO<float, 0>::setDefaultRecord(&record);
    record.nominalInputLevel = 0.2f;
}
