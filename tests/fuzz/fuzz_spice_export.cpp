// The circuit simulator's AC export, any bytes at all, as the Bode comparison reads it.
//
// Promises checked: no crash or hang; every curve holds at least one point, as many frequencies as
// magnitudes, each frequency finite and above 0 and each magnitude finite within +-1000 dB; the
// count of skipped lines never exceeds the lines of the text; the same text reads the same twice.

#include "ovxFuzzSupport.h"

#include "ovxSpiceExport.h"

#include <cmath>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const ovxSpiceExport e = ovxParseSpiceExport(text, "fuzz");
    size_t lines = 1;
    for (char c : text)
        lines += c == '\n' || c == '\r';
    OVX_FUZZ_CHECK(e.skippedLines >= 0 && static_cast<size_t>(e.skippedLines) <= lines);
    for (const ovxSpiceCurve& curve : e.curves)
    {
        OVX_FUZZ_CHECK(!curve.frequencies.empty());
        OVX_FUZZ_CHECK(curve.frequencies.size() == curve.magnitudesDb.size());
        for (size_t i = 0; i < curve.frequencies.size(); ++i)
        {
            OVX_FUZZ_CHECK(std::isfinite(curve.frequencies[i]) && curve.frequencies[i] > 0.0);
            OVX_FUZZ_CHECK(std::isfinite(curve.magnitudesDb[i]) && std::fabs(curve.magnitudesDb[i]) <= 1000.0);
        }
    }
    const ovxSpiceExport again = ovxParseSpiceExport(text, "fuzz");
    OVX_FUZZ_CHECK(again.curves.size() == e.curves.size() && again.skippedLines == e.skippedLines);
    return 0;
}
