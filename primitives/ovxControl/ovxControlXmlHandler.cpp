/*
 * Turns the properties of one XRC node into setter calls and field writes on a skinned control.
 * Each apply method goes through one of the typed readers, which first ask HasParam, so an absent
 * property leaves the control as it was. A derived handler creates the control first, then runs
 * the apply methods in its own order and ends with finishControl. The readers look at the node XRC
 * is handling at that moment, so they are of use only while a resource is being created.
 */
#include "ovxControlXmlHandler.h"

#include "ovxSkinText.h"

#include <wx/intl.h>
#include <wx/xml/xml.h>

#include <cmath>

ovxControlXmlHandler::ovxControlXmlHandler()
{
    // Registers the common wxWidgets window style names, so that GetStyle can resolve them in a
    // node's "style".
    AddWindowStyles();
}

wxObject* ovxControlXmlHandler::finishControl(ovxControl* control)
{
    SetupWindow(control);
    // Comes after SetupWindow, which applies the node's generic window properties such as colours
    // and font.
    control->adoptNotebookBackground();
    return control;
}

wxString ovxControlXmlHandler::propertyText(const wxString& name)
{
    const wxXmlNode* node = GetParamNode(name);
    if (node == nullptr)
        return wxString();
    wxString raw = GetNodeContent(node);
    // The lookup uses the raw text, so catalogue keys keep their underscores and backslashes;
    // ovxXrcText runs on the result. Empty text is kept out because gettext catalogues hold their
    // header under the empty key.
    if (!raw.empty() && GetResource() && (GetResource()->GetFlags() & wxXRC_USE_LOCALE) &&
        node->GetAttribute("translate", "1") != "0")
        raw = wxGetTranslation(raw, GetResource()->GetDomain());
    return ovxXrcText(raw);
}

bool ovxControlXmlHandler::readNumber(const wxString& name, float* value)
{
    if (!HasParam(name))
        return false;
    double parsed = 0.0;
    if (!ovxReadNumber(propertyText(name), &parsed))
        parsed = 0.0;
    // A finite double can still overflow a float: "1e300" parses, becomes infinite here and is
    // stored as 0.
    const float narrowed = static_cast<float>(parsed);
    *value = std::isfinite(narrowed) ? narrowed : 0.0f;
    // True means present, not readable: "abc" in "fMin" still leads to setMin(0).
    return true;
}

bool ovxControlXmlHandler::readInteger(const wxString& name, long* value)
{
    if (!HasParam(name))
        return false;
    *value = GetLong(name, 0);
    return true;
}

bool ovxControlXmlHandler::readBoolean(const wxString& name, bool* value)
{
    if (!HasParam(name))
        return false;
    *value = GetBool(name, false);
    return true;
}

bool ovxControlXmlHandler::readText(const wxString& name, wxString* value)
{
    if (!HasParam(name))
        return false;
    *value = propertyText(name);
    return true;
}

void ovxControlXmlHandler::applyMidiAware(ovxControl* control)
{
    bool on = false;
    if (readBoolean("midiAware", &on))
        control->midiAware = on;
}

void ovxControlXmlHandler::applyLog(ovxControl* control)
{
    float strength = 0.0f;
    if (readNumber("fLog", &strength))
        control->fLog = strength;
}

void ovxControlXmlHandler::applyMin(ovxControl* control)
{
    float bound = 0.0f;
    if (readNumber("fMin", &bound))
        control->setMin(bound);
}

void ovxControlXmlHandler::applyMax(ovxControl* control)
{
    float bound = 0.0f;
    if (readNumber("fMax", &bound))
        control->setMax(bound);
}

void ovxControlXmlHandler::applyValue(ovxControl* control, bool asDefault)
{
    float v = 0.0f;
    if (!readNumber("fValue", &v))
        return;
    if (asDefault)
        control->setValueAndDefault(v);
    else
        control->setValue(v);
}

void ovxControlXmlHandler::applyBitmapPath(ovxControl* control)
{
    wxString folder;
    // The folder follows the text rules too: "my__skin" arrives as "my_skin", but "my_skin" as
    // "my&skin".
    if (readText("BITMAP_PATH", &folder))
        control->setBitmapPath(folder);
}

void ovxControlXmlHandler::applyType(ovxControl* control)
{
    long t = 0;
    // Where long has 64 bits, 3000000000 becomes 2147483647 here instead of wrapping to a negative
    // type.
    if (readInteger("Type", &t))
        control->setType(static_cast<std::int32_t>(std::clamp<long>(t, INT32_MIN, INT32_MAX)));
}

void ovxControlXmlHandler::applyIntegerLocked(ovxControl* control)
{
    bool on = false;
    if (readBoolean("INTEGER_LOCKED", &on))
        control->integerLocked = on;
}

void ovxControlXmlHandler::applyHslModifiers(ovxControl* control)
{
    wxString text;
    if (readText("HSL_MODIFIERS", &text))
        control->setHslModifiers(text);
}

void ovxControlXmlHandler::applyToolTip(ovxControl* control)
{
    wxString format;
    if (readText("ovxToolTip", &format))
        control->setToolTip(format, false);
}

void ovxControlXmlHandler::applyValuePrintf(ovxControl* control)
{
    wxString format;
    if (readText("ValuePrintf", &format))
        control->setValuePrintf(format);
}

void ovxControlXmlHandler::applyUnit(ovxControl* control)
{
    wxString text;
    if (readText("Unit", &text))
        control->unit = text;
}
