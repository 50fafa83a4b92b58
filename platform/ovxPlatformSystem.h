#pragma once
// Facts about the machine and the operating system.

#include <string>
#include <string_view>

// What /proc/cpuinfo says about the first processor.
struct ovxCpuInfo
{
    std::string name;       // "model name"
    std::string vendor;     // "vendor_id"
    std::string family;     // "cpu family"
    std::string model;      // "model"
    std::string stepping;   // "stepping"
    std::string flags;      // "flags", blank-separated
};

// Parses the text of /proc/cpuinfo; only the first processor's block is read.
ovxCpuInfo ovxParseCpuInfo(std::string_view text);

// The processor's marketing name, e.g. "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz";
// empty when it cannot be read.
std::string ovxGetProcessorName();

// Vendor, family, model and stepping in one line, e.g. "GenuineIntel Family 6 Model 158 Stepping 10";
// empty when it cannot be read.
std::string ovxGetProcessorIdentifier();
std::string ovxFormatProcessorIdentifier(const ovxCpuInfo& info);

// The processor class name of the instruction-set level ("pentium_4_sse3", "pentium_4", ... "generic").
const char* ovxGetProcessorClassName();
// The same decision from a blank-separated cpuinfo flags list ("sse2 pni ...").
const char* ovxProcessorClassFromFlags(std::string_view flags);

// A one-line description of the running operating system.
std::string ovxGetOsDescription();
