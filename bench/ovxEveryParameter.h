#pragma once
// Every parameter a module answers set to one point of its stock range, the way the all-modules
// suite reaches its parameters: what the output digests and the block-length probe share.
//
// Not for the audio thread.

#include "ovxStockParameters.h"

#include <cmath>

namespace ovxBench
{

// Every parameter the module answers set to the point `at` of its stock range (a switch turned
// over); the module's switch and output level stay.
template <typename M>
void setEveryParameter(M& module, const ovxStockParameterTable& stock, double at)
{
    float unused = 0.0f;
    bool on = false;
    for (int id = 0; id < OVX_STOCK_PARAMETER_COUNT; ++id)
    {
        const STOCK_PARAMETER& record = stock[id];
        const bool own = id != OVX_PARAM_MODULE_ENABLE && id != OVX_PARAM_MODULE_OUTPUT_LEVEL;
        if (!own || !module.getFloat(id, &unused))
            continue;
        const double v = record.fMin + at * (record.fMax - record.fMin);
        if (record.iType == OVX_PARAM_BOOL)
            module.setBool(id, module.getBool(id, &on) && !on);
        else if (ovxHasMappableRange(record) && record.iType == OVX_PARAM_INT)
            module.setInt(id, static_cast<int>(std::round(v)));
        else if (ovxHasMappableRange(record))
            module.setFloat(id, static_cast<float>(v));
    }
}

} // namespace ovxBench
