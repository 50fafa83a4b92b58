/*
 * Turns stored knob and level values into linear gains, maps tone-control ids to tone-stack
 * fields, and lays out the amps' tweak pages. The page helpers share the dialog's current column
 * as their only state, so call order decides the layout: the preamp pages leave the dialog on a
 * fresh column, and the power-amp pages finish with the whole-amplifier row.
 */
#include "Snd3AmpModels.h"

#include "ovxCrackers.h"
#include "ovxTweakPages.h"
#include "ovxcModuleCore.h"

float snd3AmpOutputGain(float storedLevelDb, float offsetDb, float storedGainKnob, float dbPerGainStep)
{
    const float level = ovxLimitLevelDb(ovxCrackers::fixFloat(storedLevelDb));
    // Tested before the offset and gain terms are added: after the sum a silent level could no
    // longer be recognised and would give a small gain instead of 0.
    if (level == ovxSilenceDb)
        return 0.0f;
    // With level -6, offset 2, step 0.5 and knob 4 the sum is -6 + 2 - 2 = -6 dB, a gain of about
    // 0.5.
    const double db = static_cast<double>(level) + static_cast<double>(offsetDb) -
                      static_cast<double>(dbPerGainStep) * static_cast<double>(snd3AmpKnob(storedGainKnob));
    return ovxDbToLinear(static_cast<float>(db));
}

float snd3AmpKnobGain(float storedKnob, float offsetDb)
{
    return ovxDbToLinear(snd3AmpKnob(storedKnob) + offsetDb);
}

int snd3AmpToneKnob(int id) noexcept
{
    switch (id)
    {
    case OVX_PARAM_AMP_BASS_OLD:
    case OVX_PARAM_AMP_BASS: return 0;
    case OVX_PARAM_AMP_MID_OLD:
    case OVX_PARAM_AMP_MID: return 1;
    case OVX_PARAM_AMP_TREBLE_OLD:
    case OVX_PARAM_AMP_TREBLE: return 2;
    default: return -1;
    }
}

float& snd3AmpToneField(ovxcTonestackRecord& record, int knob) noexcept
{
    // Any index but 0 or 1 selects treble, even the -1 that snd3AmpToneKnob gives for other ids,
    // so that result must be screened out beforehand.
    return knob == 0 ? record.bass : knob == 1 ? record.middle : record.treble;
}

void snd3AmpAddPreampPages(tweakModuleDialog& dialog, std::initializer_list<snd3AmpTubePage> tubes,
                           ovxcTonestackRecord* tonestack)
{
    for (const snd3AmpTubePage& tube : tubes)
    {
        dialog.addTube(tube.record, tube.caption, tube.stage, 0, 0);
        dialog.advanceColumn();
    }
    dialog.addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog.advanceColumn();
    dialog.addTonestack(tonestack, "Tonestack", 0, -1, -1);
    dialog.advanceColumn();
    dialog.addPicture("tweak_arrow_right.png", "", -1, -1);
    dialog.advanceColumn();
}

void snd3AmpAddWholeAmpPages(tweakModuleDialog& dialog, const snd3AmpWholeAmpPages& row)
{
    dialog.addPowerSupply(row.supplyRecord, row.supply);
    dialog.addTransformer(row.transformer);
    if (row.feedback)
        dialog.addNFB(row.feedback);
    dialog.addSignalIO(row.signalRecord, row.signal);
}

void snd3AmpAddPowerAmpPages(tweakModuleDialog& dialog, std::initializer_list<snd3AmpTubePage> phaseInverter,
                             const snd3AmpTubePage& outputStage, const snd3AmpWholeAmpPages& row,
                             bool arrowBeforeOutput)
{
    for (const snd3AmpTubePage& half : phaseInverter)
        dialog.addTube(half.record, half.caption, half.stage, 0, 0);
    // An empty phase inverter placed no page, so advancing here would leave a blank column.
    if (phaseInverter.size() > 0)
        dialog.advanceColumn();
    if (arrowBeforeOutput)
    {
        dialog.addPicture("tweak_arrow_right.png", "", -1, -1);
        dialog.advanceColumn();
    }
    dialog.addTube(outputStage.record, outputStage.caption, outputStage.stage, 0, 0);
    dialog.advanceColumn();
    snd3AmpAddWholeAmpPages(dialog, row);
}
