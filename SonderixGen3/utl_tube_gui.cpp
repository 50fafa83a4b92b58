#include "utl_tube_gui.h"

#include "TweakModuleTubeV2.h"
#include "ovxPushButton.h"
#include "utl_tube.h"

#include <cstdint>
#include <cstdlib>

namespace
{
std::pair<int, int> defaultDraw(const void* panel)
{
    return {std::rand() % 100, static_cast<int>(reinterpret_cast<std::uintptr_t>(panel) & 127u)};
}

utl_tube_gui::TintSource& tintSource()
{
    static utl_tube_gui::TintSource source = defaultDraw;
    return source;
}
}   // namespace

utl_tube_gui::utl_tube_gui(wxWindow* parent, Sn_miscCoreAccess* core, Sn_miscNativeAccess* engine,
                           const wxPoint& position)
    : ovxModuleGui(parent, core, engine, position, "utl_tube_background.jpg", "IDS_UTL_TUBE_GUI",
                   {
                       // Reflected output first, then input.
                       {"IDS_OUTPUT_ADJUST", ovxGuiKind::Value, OVX_PARAM_TUBE_TOOL_OUTPUT},
                       {"IDS_INPUT_ADJUST", ovxGuiKind::Value, OVX_PARAM_TUBE_TOOL_INPUT},
                   })
{
}

utl_tube_gui::Tint utl_tube_gui::tintOf(int r, int k)
{
    return {0.05f - 0.001f * static_cast<float>(k), 1.1f - 0.002f * static_cast<float>(r)};
}

utl_tube_gui::TintSource utl_tube_gui::setTintSource(TintSource source)
{
    TintSource previous = tintSource();
    tintSource() = source ? std::move(source) : TintSource(defaultDraw);
    return previous;
}

bool utl_tube_gui::OnCreatePanelAndControls()
{
    // The face is this panel's own copy, so the tint reaches no other panel; every control then
    // draws on the tinted face.
    const auto [r, k] = tintSource()(this);
    m_tint = tintOf(r, k);
    if (m_pBackground)
        m_pBackground->modifyHsl(m_tint.hue, 0.0f, 0.0f, m_tint.brightness);
    return ovxModuleGui::OnCreatePanelAndControls();
}

void utl_tube_gui::adaptFace()
{
    if (auto* key = findControl<ovxPushButton>("IDS_TUBE"))
        Bind(wxEVT_BUTTON, &utl_tube_gui::OnTubeKey, this, key->GetId());
}

void utl_tube_gui::OnTubeKey(wxCommandEvent&)
{
    openTubeEditor();
}

void utl_tube_gui::openTubeEditor()
{
    // Done and the close box leave the edits in the record; the stage takes it when prepared.
    TweakModuleTubeV2 editor(this, wxID_ANY, "Tube", wxDefaultPosition, wxSize(400, 300),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    runModelEditor(editor, &Sn_miscCoreAccess::attachTubeEditor);
}
