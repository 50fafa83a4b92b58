// A stand-in plug-in library: it links the platform layer statically, as the plug-in does, and
// reports which module file that layer finds from inside the library.
#include "ovxPlatformPaths.h"

#include <string>

extern "C" __attribute__((visibility("default"))) const char* ovxProbeModuleFile()
{
    static std::string file;
    file = std::string(ovxPlatformModuleFile().utf8_str());
    return file.c_str();
}
