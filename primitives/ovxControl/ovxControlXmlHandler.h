#pragma once
// The pattern of every skinned control's XRC handler: take or create the control, create its
// window with the name "control", apply the properties in the handler's own fixed order (each only
// when present), run the standard XRC set-up and adopt a notebook's background.
//
//   wxObject* ovxGaugeXmlHandler::DoCreateResource()
//   {
//       ovxGauge* gauge = createControl<ovxGauge>();
//       applyMidiAware(gauge);
//       applyMin(gauge);
//       applyMax(gauge);
//       applyValue(gauge, false);
//       applyBitmapPath(gauge);
//       applyType(gauge);
//       return finishControl(gauge);
//   }
//   bool ovxGaugeXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "ovxGauge"); }
//
// Property kinds: number (read as the C locale writes it; a text without a number reads as 0),
// integer (GetLong, default 0), boolean (only the single digit 1 is true) and text (the XRC text
// rules, read without the toolkit's reader, which reads past a text that ends in a backslash).
// Numbers that are not finite read as 0.

#include "ovxControl.h"

#include <wx/xrc/xmlres.h>

class ovxControlXmlHandler : public wxXmlResourceHandler
{
public:
    ovxControlXmlHandler();

protected:
    // Steps 1 and 2: the instance XRC passes in, or a new control, created with the node's id,
    // "pos", "size" and "style" (default 0, used unchanged) as the window "control".
    template <typename tCONTROL>
    tCONTROL* createControl()
    {
        tCONTROL* control = m_instance ? wxStaticCast(m_instance, tCONTROL) : new tCONTROL;
        control->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0), wxDefaultValidator,
                        "control");
        return control;
    }
    // Steps 4 and 5: the standard XRC set-up, then the notebook background. Returns the control.
    wxObject* finishControl(ovxControl* control);

    // A text property by the XRC text rules (translated when the resource asks for it).
    wxString propertyText(const wxString& name);
    // The property readers: true (and the value) when the property is present.
    bool readNumber(const wxString& name, float* value);
    bool readInteger(const wxString& name, long* value);
    bool readBoolean(const wxString& name, bool* value);
    bool readText(const wxString& name, wxString* value);

    // The properties several controls share, each applied only when present.
    void applyMidiAware(ovxControl* control);        // "midiAware"
    void applyLog(ovxControl* control);              // "fLog"
    void applyMin(ovxControl* control);              // "fMin", through setMin
    void applyMax(ovxControl* control);              // "fMax", through setMax
    // "fValue": setValueAndDefault when the control remembers it as its default, else setValue.
    void applyValue(ovxControl* control, bool asDefault);
    void applyBitmapPath(ovxControl* control);       // "BITMAP_PATH"
    void applyType(ovxControl* control);             // "Type"
    void applyIntegerLocked(ovxControl* control);    // "INTEGER_LOCKED"
    void applyHslModifiers(ovxControl* control);     // "HSL_MODIFIERS"
    void applyToolTip(ovxControl* control);          // "ovxToolTip", not shown yet
    void applyValuePrintf(ovxControl* control);      // "ValuePrintf"
    void applyUnit(ovxControl* control);             // "Unit"
};
