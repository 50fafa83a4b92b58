#pragma once
// The factory content's models: the speaker types behind "speakers/model_<n>.eq8", the cabinet
// impulses of "impulses/" and the reverb impulses of "reverbs/". Every file is computed from the
// descriptions below, the same bytes on every run; nothing is recorded or drawn.
//
// Cabinets are rendered with the program's own speaker model (speaker_model: the speaker type's
// eight bands, the cabinet box with its reflections and resonances, the microphone model and its
// placement before one, two or four speakers), followed by the parts of a miked cabinet that model
// does not hold, each a documented physical approximation (see ovxContentModels.cpp):
//   - the back of the cabinet: a sealed box makes the driver a second-order high pass at the box
//     resonance, with a little bump; an open back lets the rear wave cancel the front one below the
//     dipole corner c / (2 pi D), a further 6 dB per octave on top of the driver's free-air roll-off;
//   - the speaker's directivity: a 12-inch cone beams like a rigid piston, so a microphone off its
//     axis (towards the edge of the cone, or far off to the side) hears the highs fall from the
//     frequency where k a sin(phi) = 1.6;
//   - the microphone's proximity effect: a pressure-gradient capsule adds the term c / (j omega r)
//     (half of it for a cardioid), r the radius of the wavefront's curvature at the capsule (the
//     distance from a point the cone's radius behind the baffle), held by the capsule's own
//     low-frequency roll-off to at most +8 dB;
//   - the microphone's own off-axis loss when it is angled to the cone (a piston of the capsule's
//     size), and a ribbon's roll-off above 8 kHz;
//   - a distant microphone's floor reflection (path difference over the floor, reflection 0.5);
//   - the cone's top: above about 8 kHz a paper cone breaks up, a further sixth-order roll-off.
// Each cabinet file is that design made for the cabinet module that plays it: cut short where
// the module still plays it as designed, and scaled for its loader, which cuts an impulse where it
// falls below a threshold of full scale (see renderCabinet).
// Reverbs come from a room model (image-source early reflections of a shoebox room and a
// frequency-dependent exponentially decaying diffuse tail with the Sabine decay time), a plate
// model (dense decaying noise with the plate's frequency-dependent damping and its dispersive,
// high-first onset) and a spring model (per spring, a dispersive run from each end to the other
// whose delay rises with frequency, the transit time for the lows and a set time later for each
// octave above: the lows travel faster, every arrival is a rising chirp).

#include "ovxSpeakerModelFile.h"

#include <string>
#include <vector>

namespace ovxContent
{
constexpr int kRate = 48000;   // every impulse file is written at this rate

// ---- speakers -----------------------------------------------------------------------------------

struct SpeakerType
{
    int number;              // n of "speakers/model_<n>.eq8"
    const char* description;
    // 0: no bands at all (the speakers editor's "None").
    bool flat;
    float resonance;         // Hz, the cone's free resonance (high pass and its bump)
    float resonanceQ;
    float bumpDb;            // height of the resonance bump
    float lowMidHz, lowMidDb;            // the broad dip between the resonance and the mids
    float breakupHz, breakupDb, breakupQ;    // first cone break-up peak
    float upperHz, upperDb, upperQ;          // second break-up peak
    float notchHz, notchDb;                  // the cancellation dip above the break-up
    float rollOffHz, rollOffQ;               // first high roll-off (second order)
    float topHz;                             // second, steeper top roll-off
};
const std::vector<SpeakerType>& speakerTypes();
eq8Block speakerBlock(const SpeakerType& type);

// ---- cabinets -----------------------------------------------------------------------------------

enum class Back { closed, open };

enum class MicKind { dynamic, condenser, ribbon };

struct Microphone
{
    const char* name;     // as the file names carry it
    int model;            // the speaker model's microphone model (0..19)
    MicKind kind;
    float directivity;    // pressure-gradient share: 0 omni, 0.5 cardioid, 1 figure eight
    float capsuleRadius;  // m
};

struct CabinetImpulse
{
    const char* file;          // below "impulses/"
    const char* description;
    int speakerType;
    int speakers;              // 1, 2 or 4
    float width, height, depth;   // inner size, m
    Back back;
    float backCorner;          // Hz: closed: box resonance; open: the dipole corner
    float backQ;               // closed: the box's total Q
    Microphone microphone;
    float distance;            // m from the baffle
    float coneOffset;          // m from the centre of the nearest cone towards its edge
    float micAngle;            // radians the microphone is turned away from the cone's axis
    bool centred = false;      // in front of the middle of the cabinet rather than of one cone
};
const std::vector<CabinetImpulse>& cabinetImpulses();

// The cabinet as designed: its model's impulse response at kRate, `frames` long, peak 1.
std::vector<float> designCabinet(const CabinetImpulse& cabinet, int frames = 8192);

// The cabinet's file: its design (computed `frames` long) cut short where the cabinet module still
// plays it as designed, faded out at its end and scaled so that the module's loader cuts it inside
// the fade (its peak lies above full scale).
std::vector<float> renderCabinet(const CabinetImpulse& cabinet, int frames);

// The cabinet module's speaker stage at its default stresses, which the files are made to play
// through.
constexpr float kCabinetStressA = 0.6f, kCabinetStressB = 2.4f;

// ---- reverbs ------------------------------------------------------------------------------------

enum class ReverbKind { room, plate, spring };

struct ReverbImpulse
{
    const char* file;          // below "reverbs/"
    const char* description;
    ReverbKind kind;
    int channels;
    float seconds;             // length written
    // room: size in m (x, y, z) and mean absorption; plate: decay at low and high frequencies.
    float sizeX, sizeY, sizeZ;
    float absorption;
    float decayLow, decayHigh;   // s (plate)
    // spring: springs in the tank, their transit times (s), the loop gain, top frequency and how
    // much later each octave of a run arrives.
    int springs;
    float transit[3];
    float loopGain;
    float springTop;           // Hz
    float dispersion;          // s per octave
    unsigned seed;
};
const std::vector<ReverbImpulse>& reverbImpulses();

// Interleaved samples at kRate: a room or a plate at peak 0.5, a spring scaled for the reverb
// loader (see ovxContentModels.cpp).
std::vector<float> renderReverb(const ReverbImpulse& reverb);

// The delay of one run of spring `spring` of a tank from end to end at frequency f, in seconds.
double springDelay(const ReverbImpulse& reverb, int spring, double f);

// Sabine's decay time of a shoebox room: 0.161 V / (S a).
double sabineDecay(double x, double y, double z, double absorption);
} // namespace ovxContent
