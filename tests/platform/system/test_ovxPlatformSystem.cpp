/*
 * Feeds fixed cpuinfo text and flag lists to the parsing functions, so those results do not depend
 * on the machine, and then compares the live queries with the machine running the test. The parsed
 * record is also passed to the identifier formatter, which ties the two steps together.
 */
#include "ovxPlatformSystem.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
// The second block differs in vendor and name, so a parser that reads past the blank line and
// overwrites the first processor's fields is caught.
const char* const kTwoProcessors =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "cpu family\t: 6\n"
    "model\t\t: 158\n"
    "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\n"
    "stepping\t: 10\n"
    "flags\t\t: fpu vme tsc cx8 cmov mmx fxsr sse sse2 pni ssse3\n"
    "\n"
    "processor\t: 1\n"
    "vendor_id\t: OtherVendor\n"
    "model name\t: Second\n";
} // namespace

TEST(PlatformSystem, CpuInfoOfTheFirstProcessor)
{
    const ovxCpuInfo info = ovxParseCpuInfo(kTwoProcessors);
    EXPECT_EQ(info.name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
    EXPECT_EQ(info.vendor, "GenuineIntel");
    EXPECT_EQ(info.family, "6");
    EXPECT_EQ(info.model, "158");
    EXPECT_EQ(info.stepping, "10");
    EXPECT_EQ(ovxFormatProcessorIdentifier(info), "GenuineIntel Family 6 Model 158 Stepping 10");
}

TEST(PlatformSystem, CpuInfoWithoutFieldsGivesEmptyTexts)
{
    // The last text has well-formed lines but none of the wanted keys; the identifier must then be
    // empty, not bare labels such as "Family Model".
    for (const char* text : {"", "garbage without colons\n\n", "processor : 0\nBogoMIPS : 100\n"})
    {
        const ovxCpuInfo info = ovxParseCpuInfo(text);
        EXPECT_EQ(info.name, "") << text;
        EXPECT_EQ(ovxFormatProcessorIdentifier(info), "") << text;
    }
}

TEST(PlatformSystem, ProcessorClassFromFlags)
{
    struct Case
    {
        const char* flags;
        const char* name;
    };
    // Rows drop one feature at a time: sse without fxsr gives pentium_iii_no_xmm_regs, and mmx
    // without cmov gives pentium_MMX. pni is the kernel's name for SSE3.
    const Case cases[] = {
        {"fpu tsc cx8 cmov mmx fxsr sse sse2 pni ssse3 avx2", "pentium_4_sse3"},
        {"fpu tsc cmov mmx fxsr sse sse2", "pentium_4"},
        {"fpu tsc cmov mmx fxsr sse", "pentium_iii"},
        {"fpu tsc cmov mmx sse", "pentium_iii_no_xmm_regs"},
        {"fpu tsc cmov mmx", "pentium_ii"},
        {"fpu tsc mmx", "pentium_MMX"},
        {"fpu tsc cmov", "pentium_pro"},
        {"fpu tsc", "pentium"},
        {"fpu", "generic"},
        {"", "generic"},
        {"sse2x psse pni2", "generic"},   // whole words only
    };
    for (const Case& c : cases)
        EXPECT_STREQ(ovxProcessorClassFromFlags(c.flags), c.name) << c.flags;
}

TEST(PlatformSystem, RunningMachine)
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    if (cpuinfo)
    {
        std::string all((std::istreambuf_iterator<char>(cpuinfo)), std::istreambuf_iterator<char>());
        EXPECT_EQ(ovxGetProcessorName(), ovxParseCpuInfo(all).name);
    }
#if defined(__x86_64__)
    // SSE2 is part of every x86-64 processor, so only these two classes can occur.
    EXPECT_STREQ(ovxGetProcessorClassName(), __builtin_cpu_supports("sse3") ? "pentium_4_sse3" : "pentium_4");
#endif
    EXPECT_FALSE(ovxGetOsDescription().empty());
}
