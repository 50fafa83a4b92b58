#pragma once
// Speaker model files ("speakers/model_<n>.eq8" below the installation folder): the tonal
// fingerprint of one loudspeaker type as eight filter bands. The current layout, 384 bytes, is the
// eight-band equaliser's module preset (two switch words and its 376-byte block), so a preset saved
// from that module serves as a model file; the older 228-byte layout is converted on reading.
// Files carry no magic number: the length alone tells the layouts apart.
//
//   eq8Block block;
//   ovxSpeakerModelLayout layout = ovxSpeakerModelFile::parse(bytes, size, block);   // outside bytes
//
// parse is the entry point for any bytes from outside (files, fuzzing): it reads nothing beyond
// `size`, allocates nothing and accepts exactly the two lengths. Any thread.

#include "ovxcFilterRecord.h"

#include <wx/string.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The band data of a speaker model (the eight-band equaliser's preset block): 376 bytes.
struct eq8Block
{
    std::int32_t bandOn[8];       // 2006: band i takes part in the bank
    std::int32_t bandBiquad[8];   // 2006: band i runs its biquad, otherwise its first-order section
    ovxcFilterRecord band[8];
    std::uint8_t reserved[24];    // not read; zero when we write a block

    static constexpr std::size_t kSize = 376;
};
static_assert(sizeof(eq8Block) == eq8Block::kSize);
static_assert(offsetof(eq8Block, bandBiquad) == 32);
static_assert(offsetof(eq8Block, band) == 64);
static_assert(offsetof(eq8Block, reserved) == 352);

enum class ovxSpeakerModelLayout
{
    invalid,   // any other length: not a speaker model file
    current,   // 384 bytes
    old,       // 228 bytes, converted to the current block
};

namespace ovxSpeakerModelFile
{
inline constexpr std::size_t kCurrentSize = 384;
inline constexpr std::size_t kOldSize = 228;
inline constexpr std::size_t kOldBandSize = 20;   // an old band: the first 20 bytes of a filter record

// Reads a file's bytes into `block`. Current layout: the two leading switch words are ignored and
// the block is taken as it stands. Old layout: the header word is ignored, switch words other than
// 2006 become 0, each band gets its 20 stored bytes followed by 16 zero bytes, and the reserved
// bytes are zero. `block` is written only when the answer is not invalid.
ovxSpeakerModelLayout parse(const std::uint8_t* bytes, std::size_t size, eq8Block& block) noexcept;

// The current 384-byte image of a block: two switch words of 2006, then the block.
std::array<std::uint8_t, kCurrentSize> encode(const eq8Block& block) noexcept;

// The path of model file n: "<folder>/speakers/model_<n>.eq8" (the folder as it stands, no
// separator removed; a negative number keeps its sign).
wxString path(const wxString& installationFolder, int number);

// Writes the current layout through the safe writer (temporary file, checked writes, rename): the
// old file stays whole when anything fails. False then. GUI or worker thread (blocking I/O).
bool write(const wxString& filePath, const eq8Block& block);

// A block with every band off and every record of type 0 (a model that leaves the sound alone).
eq8Block flatBlock() noexcept;
} // namespace ovxSpeakerModelFile
