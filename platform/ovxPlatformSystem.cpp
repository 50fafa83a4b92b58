/*
 * Reads /proc/cpuinfo once per process, splits the first processor's block into strings, and
 * answers questions about the processor from that kept result. The parser, the identifier
 * formatter and the class chooser work only on what they are passed, while the getters feed them
 * the shared record. When the text cannot be read the record stays empty, so the name and
 * identifier come out empty and the class is asked of the processor itself.
 */
#include "ovxPlatformSystem.h"

#include <fstream>
#include <sstream>
#include <wx/utils.h>

namespace
{
std::string_view trimmed(std::string_view s)
{
    // The result is a view into the caller's text, so it must not outlive that text.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Compares whole blank-separated words, so "sse" is not found in "sse2 ssse3".
bool hasFlag(std::string_view flags, std::string_view flag)
{
    std::size_t pos = 0;
    while (pos < flags.size())
    {
        while (pos < flags.size() && (flags[pos] == ' ' || flags[pos] == '\t'))
            ++pos;
        std::size_t end = pos;
        while (end < flags.size() && flags[end] != ' ' && flags[end] != '\t')
            ++end;
        if (flags.substr(pos, end - pos) == flag)
            return true;
        pos = end;
    }
    return false;
}

std::string readCpuInfoText()
{
    std::ifstream in("/proc/cpuinfo");
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The static is filled on the first call, and C++ makes that safe across threads. A failed read is
// kept too and not tried again.
const ovxCpuInfo& runningCpu()
{
    static const ovxCpuInfo info = ovxParseCpuInfo(readCpuInfoText());
    return info;
}
} // namespace

ovxCpuInfo ovxParseCpuInfo(std::string_view text)
{
    ovxCpuInfo info;
    bool seenProcessor = false;
    while (!text.empty())
    {
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // A last line without a newline is still parsed: substr with npos takes the rest, and the
        // empty view then ends the loop.
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);

        const std::size_t colon = line.find(':');
        // The blank line between two processors' blocks has no colon and is skipped here, so the
        // repeated "processor" key marks the boundary.
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string value(trimmed(line.substr(colon + 1)));
        if (key == "processor")
        {
            if (seenProcessor)
                break;   // the second processor's block begins
            seenProcessor = true;
        }
        else if (key == "model name" && info.name.empty())
            info.name = value;
        else if (key == "vendor_id" && info.vendor.empty())
            info.vendor = value;
        else if (key == "cpu family" && info.family.empty())
            info.family = value;
        else if (key == "model" && info.model.empty())
            info.model = value;
        else if (key == "stepping" && info.stepping.empty())
            info.stepping = value;
        else if (key == "flags" && info.flags.empty())
            info.flags = value;
    }
    return info;
}

std::string ovxGetProcessorName()
{
    return runningCpu().name;
}

std::string ovxFormatProcessorIdentifier(const ovxCpuInfo& info)
{
    // With a vendor missing but family 6 known, the result is "Unknown Family 6"; only when all
    // four fields are empty is it empty.
    if (info.vendor.empty() && info.family.empty() && info.model.empty() && info.stepping.empty())
        return {};
    std::string id = info.vendor.empty() ? std::string("Unknown") : info.vendor;
    if (!info.family.empty())
        id += " Family " + info.family;
    if (!info.model.empty())
        id += " Model " + info.model;
    if (!info.stepping.empty())
        id += " Stepping " + info.stepping;
    return id;
}

std::string ovxGetProcessorIdentifier()
{
    return ovxFormatProcessorIdentifier(runningCpu());
}

// The order of the tests matters: a newer processor also lists the older flags, so "mmx sse sse2"
// must meet the sse2 test first to give "pentium_4".
const char* ovxProcessorClassFromFlags(std::string_view flags)
{
    // The processor classes of a compiler's processor dispatch, best first.
    if (hasFlag(flags, "pni") || hasFlag(flags, "sse3"))
        return "pentium_4_sse3";
    if (hasFlag(flags, "sse2"))
        return "pentium_4";
    if (hasFlag(flags, "sse"))
        return hasFlag(flags, "fxsr") ? "pentium_iii" : "pentium_iii_no_xmm_regs";
    const bool mmx = hasFlag(flags, "mmx");
    const bool cmov = hasFlag(flags, "cmov");
    if (mmx && cmov)
        return "pentium_ii";
    if (mmx)
        return "pentium_MMX";
    if (cmov)
        return "pentium_pro";
    if (hasFlag(flags, "tsc") || hasFlag(flags, "cx8"))
        return "pentium";
    return "generic";
}

const char* ovxGetProcessorClassName()
{
    // The flags are empty when the file could not be read or has no "flags" line.
    const std::string& flags = runningCpu().flags;
    if (!flags.empty())
        return ovxProcessorClassFromFlags(flags);
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse3"))
        return "pentium_4_sse3";
    if (__builtin_cpu_supports("sse2"))
        return "pentium_4";
    if (__builtin_cpu_supports("sse"))
        return "pentium_iii";
    if (__builtin_cpu_supports("mmx"))
        return "pentium_MMX";
#endif
    return "generic";
}

std::string ovxGetOsDescription()
{
    return wxGetOsDescription().utf8_string();
}
