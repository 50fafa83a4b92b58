#pragma once
// One picture file on a panel (status lamps, logos, diagrams), composited with its alpha over the
// panel background and faded when disabled. The file is named relative to the installation folder;
// the control takes the picture's size. GUI thread only.

#include "ovxControl.h"
#include "ovxControlXmlHandler.h"

class ovxStaticBitmap : public ovxControl
{
public:
    ovxStaticBitmap();
    ovxStaticBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0,
                    const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    ~ovxStaticBitmap() override;

    void OnApplyHslModifiers() override;
    bool OnLoadBitmaps() override;
    // Drops the picture, so that the next setBitmapFile loads another one.
    bool OnTypeChanged(std::int32_t newType) override;
    bool OnDoComposeBitmap() override;

    // Names the picture (relative to the installation folder) and loads it unless one is held;
    // false when the file does not exist (a 1 x 1 placeholder is shown then).
    bool setBitmapFile(const wxString& file);

    ovxBitmap* image = nullptr;   // owned

private:
    wxDECLARE_DYNAMIC_CLASS(ovxStaticBitmap);
};

class ovxStaticBitmapXmlHandler : public ovxControlXmlHandler
{
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(ovxStaticBitmapXmlHandler);
};
