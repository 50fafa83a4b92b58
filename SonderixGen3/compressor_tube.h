#pragma once
// The tube compressor "compressor_tube": the signal is driven into an input triode stage; an RMS
// detector on a high-passed copy of that stage's output sets a gain, which is applied in front of
// an output triode stage; a transformer and an output gain follow. "Saturation" drives both stages
// harder and scales their outputs back by the same factor; the bass cut moves the detector's high
// pass from 10 to 200 Hz. Mono by default; in stereo one detector sets the gain of both channels.
// The tube stages compute in double precision in both engines.

#include "Snd3ModuleSupport.h"
#include "Snd3RmsCompressor.h"
#include "ovxModuleCoreInfo.h"
#include "ovxTweakPages.h"
#include "ovxcGenfilter.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxcTubeRecord.h"

#include <cstddef>
#include <cstdint>

// The preset block: 592 bytes, little-endian.
struct COMPRESSOR_TUBE_BLOCK
{
    SND3_COMPRESSOR_SETTINGS settings;   // attack, release, threshold, ratio
    ovxcTubeRecord inputStage;           // tweak page "Input stage"
    ovxcTubeRecord outputStage;          // tweak page "Output stage"
    ovxcTransformerRecord transformer;   // tweak page "Output transformer"
    float saturation;                    // 208
    std::int32_t bassCut;                // 19, switch word
    float outputLevelDb;                 // 113
    std::uint8_t reserved[128];          // zero when created, carried unchanged
};
static_assert(sizeof(COMPRESSOR_TUBE_BLOCK) == 592);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, inputStage) == 16);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, outputStage) == 196);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, transformer) == 376);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, saturation) == 452);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, bassCut) == 456);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, outputLevelDb) == 460);
static_assert(offsetof(COMPRESSOR_TUBE_BLOCK, reserved) == 464);

template <typename tFLOAT, int tQUALITYMODE>
class compressor_tube : public ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, COMPRESSOR_TUBE_BLOCK>
{
public:
    using Base = ovxcPresetBlockModule<tFLOAT, tQUALITYMODE, COMPRESSOR_TUBE_BLOCK>;
    using Buffer = typename Base::Buffer;
    using Compressor = snd3RmsCompressor<tFLOAT, tQUALITYMODE>;
    using Stage = ovxcTube3<double, 1>;

    enum : int
    {
        kBassCut = 19,
        kOutputLevel = 113,
        kSaturation = 208,
    };
    // The stored saturation is taken within its knob's range where it sets the drive.
    static constexpr float kMaxSaturation = 10.0f;

    explicit compressor_tube(Sn_miscNativeAccess* engine);
    OVX_MODULE_CREATE_FUNCTION(compressor_tube)

    const char* moduleName() override { return "compressor_tube"; }
    int moduleCategory() override { return OVX_CATEGORY_EFFECTS; }
    // Both stages (each with the attenuation that its mu asks for, in a scratch copy of its
    // record), the transformer, the detector's high pass and the detector from the block; bass
    // cut, saturation and output level through the module's own setters.
    // The two stages and the output transformer, each in a column of its own.
    bool buildTweakPages(tweakModuleDialog* dialog) override;
    void OnPrepare() override;
    void processBlock(Buffer* buffers, int frames, int channelCount) override;
    // Ratio 110, threshold 111, output level 113, attack 206, release 207, saturation 208, bass
    // cut 19; reads also the meter 120.
    bool setParameter(int id, float f, int i, bool b) override;
    bool getParameter(int id, float* f, int* i, bool* b) override;
    int maxChannels() override { return 1; }

    // The attenuation (dB) a stage record gets for its mu: 4.328 x 2 ln(2 / mu), or silence when
    // 2 / mu is not a positive finite number (mu 0 or below).
    static float attenuationForMu(float mu);

    const Compressor& compressor() const { return m_compressor; }
    tFLOAT outputGain() const { return m_outputGain; }
    tFLOAT drive() const { return m_drive; }
    tFLOAT inverseDrive() const { return m_inverseDrive; }
    const ovxcGenfilter<tFLOAT, tQUALITYMODE>& sideChainFilter() const { return m_sideChainFilter; }
    Stage& inputStage() { return m_inputStage; }
    Stage& outputStage() { return m_outputStage; }

protected:
    // Switched on again: the detector starts at rest, not at the level of a note played before
    // the switch-off, and the stages and the transformer from rest, as after a long silence.
    void OnSwitchedOn() override;

private:
    void writeDefaults() override;
    void startAtRest();

    Compressor m_compressor;
    tFLOAT m_outputGain = 1;
    Stage m_inputStage;
    Stage m_outputStage;
    ovxcTransformer<tFLOAT, tQUALITYMODE> m_transformer;
    ovxcGenfilter<tFLOAT, tQUALITYMODE> m_sideChainFilter;
    tFLOAT m_drive = tFLOAT(0.1f);
    tFLOAT m_inverseDrive = tFLOAT(10);
    // The drive the stages play at while it glides to m_drive after a change of the saturation:
    // the factor a sample and the samples left (0: the stages play at m_drive). Stages that have
    // played nothing since the prepare are at rest and take a new drive at once.
    tFLOAT m_playedDrive = tFLOAT(0.1f);
    tFLOAT m_driveStep = tFLOAT(1);
    int m_driveStepsLeft = 0;
    bool m_playedSincePrepare = false;
};

void compressor_tube_register(ovxModuleCoreList& cores);

extern template class compressor_tube<float, 0>;
extern template class compressor_tube<double, 1>;
