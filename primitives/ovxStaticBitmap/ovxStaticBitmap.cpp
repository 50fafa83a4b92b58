/*
 * Shows one picture from below the installation folder by blending it into the control's back
 * buffer. setBitmapFile stores the name and calls loadImages; OnLoadBitmaps creates the bitmap and
 * takes the control's cached size from it, and OnDoComposeBitmap draws it at drawOpacity. The XRC
 * handler feeds the same path from the BitmapFile parameter.
 */
#include "ovxStaticBitmap.h"

#include "ovxPaths.h"

#include <wx/filename.h>

wxIMPLEMENT_DYNAMIC_CLASS(ovxStaticBitmap, ovxControl);
wxIMPLEMENT_DYNAMIC_CLASS(ovxStaticBitmapXmlHandler, wxXmlResourceHandler);

ovxStaticBitmap::ovxStaticBitmap() = default;

ovxStaticBitmap::ovxStaticBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                                 const wxValidator& validator, const wxString& name)
    : ovxControl(parent, id, pos, size, style | wxNO_BORDER, validator, name)
{
}

ovxStaticBitmap::~ovxStaticBitmap()
{
    delete image;
}

bool ovxStaticBitmap::setBitmapFile(const wxString& file)
{
    imageFolder = file;
    type = 1;
    loadImages();
    return wxFileName::FileExists(g_installationPath + "/" + file);
}

bool ovxStaticBitmap::OnLoadBitmaps()
{
    // A held picture stays, with its cached size, until OnTypeChanged drops it.
    if (image)
        return false;
    const wxString path = g_installationPath + "/" + imageFolder;
    if (wxFileName::FileExists(path))
        image = new ovxBitmap(path, wxBITMAP_TYPE_ANY);
    // Stands in for a missing file, so that the size queries below have a bitmap to ask.
    if (!image)
        image = new ovxBitmap(1, 1);
    cachedWidth = image->GetWidth();
    cachedHeight = image->GetHeight();
    return true;
}

bool ovxStaticBitmap::OnTypeChanged(std::int32_t)
{
    // The null matters: OnLoadBitmaps loads only while image is null, and the destructor deletes
    // the pointer again.
    delete image;
    image = nullptr;
    return true;
}

void ovxStaticBitmap::OnApplyHslModifiers()
{
    // Recolours the held picture itself, so composing needs no colour step.
    if (image)
        image->modifyHsl(hue, saturation, lightness, 1.0f);
}

bool ovxStaticBitmap::OnDoComposeBitmap()
{
    if (backBuffer && image)
        backBuffer->alphaBlit(image, 0, 0, drawOpacity);
    return true;
}

// ---- XRC ----

bool ovxStaticBitmapXmlHandler::CanHandle(wxXmlNode* node)
{
    return IsOfClass(node, "ovxStaticBitmap");
}

wxObject* ovxStaticBitmapXmlHandler::DoCreateResource()
{
    ovxStaticBitmap* bitmap = createControl<ovxStaticBitmap>();
    applyToolTip(bitmap);
    // A file name, not a text to show: read as written (the text reader would turn its '_' into '&').
    if (HasParam("BitmapFile"))
        bitmap->setBitmapFile(GetParamValue("BitmapFile").Strip(wxString::both));
    applyHslModifiers(bitmap);
    SetupWindow(bitmap);
    return bitmap;
}
