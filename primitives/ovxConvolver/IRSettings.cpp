/*
 * Fills a settings record with defaults and moves its name between the fixed byte field and a
 * std::string, with the first NUL as the end mark.
 */
#include "IRSettings.h"

#include "ovxCrackers.h"

void IRSettings::setDefaults(IRSettings& record) noexcept
{
    static constexpr char kDefaultName[] = "Default.ewav";
    // sizeof counts the NUL, so 13 bytes are copied.
    std::memcpy(record.name, kDefaultName, sizeof(kDefaultName));
    record.pathMode = ovxcRecordSwitch::kOn;
    record.halfRate = ovxcRecordSwitch::kOn;
    record.mix = 0.0f;
    record.reserved = 0;
    record.lowGainDb = 0.0f;
    record.lowFrequency = kDefaultLowFrequency;
    record.midGainDb = 0.0f;
    record.midFrequency = kDefaultMidFrequency;
    record.highGainDb = 0.0f;
    record.highFrequency = kDefaultHighFrequency;
}

bool IRSettings::readName(std::string& out) const
{
    // The bounded search keeps a name without a NUL from being read on into pathMode.
    const void* end = std::memchr(name, 0, kNameBytes);
    if (end == nullptr)
    {
        out.clear();
        return false;
    }
    out.assign(name, static_cast<const char*>(end));
    return true;
}

bool IRSettings::writeName(const std::string& text) noexcept
{
    // An embedded NUL is refused because readName would return the name cut short there.
    if (text.size() >= kNameBytes || text.find('\0') != std::string::npos)
        return false;
    std::memcpy(name, text.data(), text.size());
    name[text.size()] = '\0';
    return true;
}
