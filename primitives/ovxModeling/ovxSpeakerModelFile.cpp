/*
 * Turns speaker model bytes into an eq8Block and back. parse chooses the layout by length and
 * rebuilds an old block field by field through readInt32 and switchWord; encode makes the current
 * image, which write hands to the safe writer. The functions share no state and need no order of
 * calls.
 */
#include "ovxSpeakerModelFile.h"

#include "ovxCrackers.h"
#include "ovxSafeWrite.h"

#include <cstring>

namespace {

std::int32_t readInt32(const std::uint8_t* at) noexcept
{
    // Copied rather than cast, as the address need not be aligned for an int32; the bytes are
    // taken in the machine's own order.
    std::int32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

std::int32_t switchWord(std::int32_t stored) noexcept
{
    return ovxcRecordSwitch::isOn(stored) ? ovxcRecordSwitch::kOn : 0;
}

} // namespace

namespace ovxSpeakerModelFile
{

ovxSpeakerModelLayout parse(const std::uint8_t* bytes, std::size_t size, eq8Block& block) noexcept
{
    if (bytes == nullptr)
        return ovxSpeakerModelLayout::invalid;
    if (size == kCurrentSize)
    {
        std::memcpy(&block, bytes + 8, eq8Block::kSize);
        return ovxSpeakerModelLayout::current;
    }
    if (size != kOldSize)
        return ovxSpeakerModelLayout::invalid;

    // Old bands start at 68 and 68 + 8 x 20 = 228, so the last one ends exactly with the file. The
    // value-initialisation supplies the zeros for what the old layout does not store.
    eq8Block converted{};
    const std::uint8_t* on = bytes + 4;
    const std::uint8_t* biquad = bytes + 36;
    const std::uint8_t* bands = bytes + 68;
    for (int i = 0; i < 8; ++i)
    {
        converted.bandOn[i] = switchWord(readInt32(on + 4 * i));
        converted.bandBiquad[i] = switchWord(readInt32(biquad + 4 * i));
        std::memcpy(static_cast<void*>(&converted.band[i]), bands + kOldBandSize * static_cast<std::size_t>(i), kOldBandSize);
    }
    block = converted;
    return ovxSpeakerModelLayout::old;
}

std::array<std::uint8_t, kCurrentSize> encode(const eq8Block& block) noexcept
{
    std::array<std::uint8_t, kCurrentSize> image{};
    const std::int32_t on = ovxcRecordSwitch::kOn;
    std::memcpy(image.data(), &on, 4);
    std::memcpy(image.data() + 4, &on, 4);
    std::memcpy(image.data() + 8, &block, eq8Block::kSize);
    return image;
}

wxString path(const wxString& installationFolder, int number)
{
    return wxString::Format("%s/speakers/model_%d.eq8", installationFolder, number);
}

bool write(const wxString& filePath, const eq8Block& block)
{
    const std::array<std::uint8_t, kCurrentSize> image = encode(block);
    return ovxWriteFileSafely(filePath, image.data(), image.size());
}

eq8Block flatBlock() noexcept
{
    return eq8Block{};
}

} // namespace ovxSpeakerModelFile
