// Host automation in both directions, addressed by automation index: a panel's parameter changes
// go to the host through the format wrapper (framed by the control's press and release), and the
// host's values go to the first module of the chain that knows the parameter; a report of the
// engine's own that the wrapper hands back on its way to the host sets no module.

#include "ovxcGenericNative.h"
#include "ovxcGenericNative_trace.h"

#include "ovxCrackers.h"
#include "ovxFormatWrapper.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#define OVX_ENGINE template <typename tFLOAT, int tQUALITYMODE>
#define OVX_NATIVE ovxcGenericNative<tFLOAT, tQUALITYMODE>

namespace
{
// Number check of incoming host values: infinity and NaN are refused, a denormal counts as 0.
bool acceptHostValue(float& value)
{
    const std::uint32_t exponent = std::bit_cast<std::uint32_t>(value) & 0x7F800000u;
    if (exponent == 0x7F800000u)
        return false;
    if (exponent == 0)
        value = 0.0f;
    return true;
}

float normalisedValue(float value, const STOCK_PARAMETER& record)
{
    return (value - record.fMin) / (record.fMax - record.fMin);
}

// What the 0..1 getter answers: cleaned (denormal 0, infinity or NaN 0.5) and within 0..1.
float toHostRange(float value)
{
    return std::clamp(ovxCrackers::fixFloat(value), 0.0f, 1.0f);
}

// The engine whose report to the host runs on this thread, and the report's index. The plug-in
// interface hands a plug-in's own report back to it as a value from the host, on the way there; its
// panel's module has the value already, and the first module of the chain that knows the parameter
// (which a value from the host sets) may be another one, which the echo would set too.
thread_local const void* t_reportingEngine = nullptr;
thread_local int t_reportingIndex = -1;

class ReportScope
{
public:
    ReportScope(const void* engine, int index) : m_pEngine(t_reportingEngine), m_iIndex(t_reportingIndex)
    {
        t_reportingEngine = engine;
        t_reportingIndex = index;
    }
    ~ReportScope()
    {
        t_reportingEngine = m_pEngine;
        t_reportingIndex = m_iIndex;
    }
    ReportScope(const ReportScope&) = delete;
    ReportScope& operator=(const ReportScope&) = delete;

private:
    const void* m_pEngine;
    int m_iIndex;
};

// What every report to the host shares: inert (true) while automation is off; false, with nothing
// sent, for a parameter without automation index (logged) or without a wrapper; else send runs
// with the automation index and the parameter's record, as the engine's report of that index.
template <typename tSEND>
bool report(const void* engine, bool enabled, const ovxStockParameterTable& table, const ovxFormatWrapper* host,
            int parameterId, tSEND&& send)
{
    if (!isAutomationAvailable() || !enabled)
        return true;
    const int index = isStockParameterId(parameterId) ? table[parameterId].iAutoParameterIndex : -1;
    if (index < 0)
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "iStockParameterIndex %d not automatable. Please find cause of misunderstanding.",
                     parameterId);
        return false;
    }
    if (!host)
        return false;
    ReportScope reporting(engine, index);
    send(index, table[parameterId]);
    return true;
}

// The report's trace row; its text and the name lookup are built only while tracing.
template <typename tENGINE>
void traceReport(tENGINE& engine, int index, double value, double min, double max)
{
    if (isTraceActive())
        OVX_GN_TRACE(OVX_LOG_TEXTDUMP, "Sending automation. Parameter %d, name %s, value %f. (Min = %f, Max = %f)",
                     index, engine.automatableParameterNameText(index), value, min, max);
}

const char* typeWord(int type)
{
    switch (type)
    {
    case OVX_PARAM_FLOAT: return "bIsFloat";
    case OVX_PARAM_BOOL: return "bIsBool";
    case OVX_PARAM_INT: return "bIsInt";
    default: return "UNKNOWN TYPE";
    }
}
} // namespace

// ---- reports to the host ----------------------------------------------------------------------

OVX_ENGINE bool OVX_NATIVE::sendAutomationFloat(int parameterId, float value)
{
    return report(this, m_bAutomationEnabled, m_stockParameters, m_pHost, parameterId,
                  [&](int index, const STOCK_PARAMETER& record)
                  {
                      // The first float report after a press opens the host's edit gesture; one
                      // outside a press (a knob still gliding after its release) opens none, as
                      // switches and whole numbers never do, since no release would end it.
                      if (m_bControlEditing && m_iCurrentAutomatableParameter == -1)
                      {
                          m_iCurrentAutomatableParameter = index;
                          m_pHost->beginParameterEdit(index);
                      }
                      traceReport(*this, index, value, record.fMin, record.fMax);
                      m_pHost->setParameterAutomated(index, value, record.fMin, record.fMax);
                  });
}

OVX_ENGINE bool OVX_NATIVE::sendAutomationInt(int parameterId, int value)
{
    return report(this, m_bAutomationEnabled, m_stockParameters, m_pHost, parameterId,
                  [&](int index, const STOCK_PARAMETER& record)
                  {
                      traceReport(*this, index, value, 0.0, 1000000.0);
                      m_pHost->setParameterAutomated(index, value, static_cast<int>(record.fMin),
                                                     static_cast<int>(record.fMax));
                  });
}

OVX_ENGINE bool OVX_NATIVE::sendAutomationBool(int parameterId, bool value)
{
    return report(this, m_bAutomationEnabled, m_stockParameters, m_pHost, parameterId,
                  [&](int index, const STOCK_PARAMETER&)
                  {
                      traceReport(*this, index, value ? 1.0 : 0.0, 0.0, 1.0);
                      m_pHost->setParameterAutomated(index, value);
                  });
}

OVX_ENGINE void OVX_NATIVE::beginControlEdit()
{
    if (!isAutomationAvailable() || !m_bAutomationEnabled || !m_pHost)
        return;
    // An edit still open is dropped without closing it at the host.
    if (m_iCurrentAutomatableParameter != -1)
        OVX_GN_TRACE(OVX_LOG_BUG, "m_iCurrentAutomatableParameter != -1, Forcing... Probably double click.");
    m_iCurrentAutomatableParameter = -1;
    m_bControlEditing = true;
}

OVX_ENGINE void OVX_NATIVE::endControlEdit()
{
    m_bControlEditing = false;
    if (!isAutomationAvailable() || !m_bAutomationEnabled || !m_pHost || m_iCurrentAutomatableParameter == -1)
        return;
    m_pHost->endParameterEdit(m_iCurrentAutomatableParameter);
    m_iCurrentAutomatableParameter = -1;
}

// ---- values from the host ---------------------------------------------------------------------

// The current value of a parameter from the first module of the chain that answers it, asked by
// the parameter's type (a switch reads 1 or 0); false when no module answers.
template <typename tModules>
static bool readFromChain(tModules& modules, int id, const STOCK_PARAMETER& record, float& value)
{
    for (auto* module : modules)
    {
        bool b = false;
        int n = 0;
        if (record.iType == OVX_PARAM_FLOAT && module->getFloat(id, &value))
            return true;
        if (record.iType == OVX_PARAM_INT && module->getInt(id, &n))
        {
            value = static_cast<float>(n);
            return true;
        }
        if (record.iType == OVX_PARAM_BOOL && module->getBool(id, &b))
        {
            value = b ? 1.0f : 0.0f;
            return true;
        }
    }
    return false;
}

OVX_ENGINE float OVX_NATIVE::getHostAutomationFloat_0_1_Now(int automationIndex)
{
    const TraceRowsHandOver handOver{*this};
    return readHostAutomation(automationIndex, true);
}

OVX_ENGINE float OVX_NATIVE::getHostAutomationFloat_Now(int automationIndex)
{
    const TraceRowsHandOver handOver{*this};
    return readHostAutomation(automationIndex, false);
}

OVX_ENGINE float OVX_NATIVE::readHostAutomation(int automationIndex, bool normalised)
{
    if (!isAutomationAvailable() || !m_bAutomationEnabled)
        return 0.0f;
    ovxCriticalSectionLocker lock(m_engineLock);
    if (automationIndex < 0 || automationIndex >= getAutomatableParameterCount())
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "iAutoParameterIndex out of range");
        return 0.0f;
    }
    const int id = m_automatableParameters[static_cast<size_t>(automationIndex)];
    const STOCK_PARAMETER& record = m_stockParameters[id];
    if (!normalised)
        OVX_GN_TRACE(OVX_LOG_VERBOSE, "%s", typeWord(record.iType));

    float r = 0.0f;
    if (readFromChain(m_modules, id, record, r))
    {
        if (normalised)
        {
            if (record.iType != OVX_PARAM_BOOL)
                r = normalisedValue(r, record);
            r = toHostRange(r);
            OVX_GN_TRACE(OVX_LOG_VERBOSE, "getHostAutomationFloat_0_1_Now returning: (%d, %f)", automationIndex, r);
            return r;
        }
        // Some hosts read a switch back expecting the exact value they wrote.
        if (record.iType == OVX_PARAM_BOOL && (r > 0.5f) == (record.fCachedValue > 0.5f))
        {
            OVX_GN_TRACE(OVX_LOG_WARNING,
                         "The actual boolean value of this parameter is the same as the one that is cached. We "
                         "will therefor take a chance at returning the cached floating point value. Apple Pro "
                         "Tools suck.");
            OVX_GN_TRACE(OVX_LOG_WARNING, "Returning %f instead of %f", record.fCachedValue, r);
            r = record.fCachedValue;
        }
        r = ovxCrackers::fixFloat(r);
        OVX_GN_TRACE(OVX_LOG_VERBOSE, "getHostAutomationFloat_Now returning: (%d, %f)", automationIndex, r);
        return r;
    }

    if (normalised)
    {
        // The cache of plain values cannot answer here: the normalised one can, and stays in 0..1.
        r = toHostRange(m_fCachedValue01[automationIndex]);
        OVX_GN_TRACE(OVX_LOG_WARNING, "Parameter currently not automatable. Using caching value... (%d, %f, %f)", id,
                     record.fCachedValue, r);
        return r;
    }
    OVX_GN_TRACE(OVX_LOG_WARNING, "Parameter currently not automatable. Using cache value... (%d, %f)", automationIndex,
                 record.fCachedValue);
    return record.fCachedValue;
}

OVX_ENGINE bool OVX_NATIVE::setHostAutomationFloat_0_1(int automationIndex, float value)
{
    const TraceRowsHandOver handOver{*this};
    return receiveHostAutomation(automationIndex, value, true);
}

OVX_ENGINE bool OVX_NATIVE::setHostAutomationFloat(int automationIndex, float value)
{
    const TraceRowsHandOver handOver{*this};
    return receiveHostAutomation(automationIndex, value, false);
}

OVX_ENGINE bool OVX_NATIVE::receiveHostAutomation(int automationIndex, float value, bool normalised)
{
    if (!isAutomationAvailable() || !m_bAutomationEnabled)
        return true;
    const bool inRange = automationIndex >= 0 && automationIndex < getAutomatableParameterCount();
    if (isTraceActive())
        OVX_GN_TRACE(OVX_LOG_TEXTDUMP, "Incoming automation. Parameter %d, name %s, value %f", automationIndex,
                     automatableParameterNameText(automationIndex), value);
    if (!acceptHostValue(value))
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "Tried to feed invalid number through automation. iAutoParameterIndex %d",
                     automationIndex);
        return false;
    }
    ovxCriticalSectionLocker lock(m_engineLock);
    if (!inRange)
    {
        OVX_GN_TRACE(OVX_LOG_ERROR, "iAutoParameterIndex out of range");
        return false;
    }
    const int id = m_automatableParameters[static_cast<size_t>(automationIndex)];
    STOCK_PARAMETER& record = m_stockParameters[id];
    // The cache keeps what the host sent, before any module saw it.
    record.fCachedValue = value;
    m_fCachedValue01[automationIndex] = toHostRange(normalised ? value : normalisedValue(value, record));
    if (!normalised)
        OVX_GN_TRACE(OVX_LOG_VERBOSE, "%s", typeWord(record.iType));
    // This engine's own report on its way to the host: the caches keep it for the host's reads,
    // and no module is set by it.
    if (t_reportingEngine == this && t_reportingIndex == automationIndex)
        return true;
    const float plain = normalised ? record.fMin + (record.fMax - record.fMin) * value : value;

    // The first module of the chain that knows the parameter takes it.
    for (Module* module : m_modules)
    {
        bool taken = false;
        switch (record.iType)
        {
        case OVX_PARAM_FLOAT: taken = module->setFloat(id, plain); break;
        case OVX_PARAM_BOOL: taken = module->setBool(id, value > 0.5f); break;
        case OVX_PARAM_INT: taken = module->setInt(id, ovxAutomationToInt(plain)); break;
        default: break;
        }
        if (taken)
        {
            if (ovxModulePanelAccess* panel = module->getPanel())
                panel->reflectGUI(false);
            return true;
        }
    }
    OVX_GN_TRACE(OVX_LOG_WARNING, "Parameter currently not automatable. Caching instead... (%d, %f)",
                 normalised ? id : automationIndex, value);
    return false;
}

template class ovxcGenericNative<float, 0>;
template class ovxcGenericNative<double, 1>;
