// The model editors and the module chooser on a small screen, 1024 x 600 pixels as on a netbook:
// the binary runs its toolkit on a display of its own of that size (an Xvfb it starts when the test
// command gives it a display at all), opens the dialogs over the editor as the board and a module
// panel do and holds, inside each one's modal loop, that the dialog lies on the screen and that
// every button of it can be brought onto the screen, scrolled to where the layout is taller than
// the screen.

#include "../tweakEditorTestSupport.h"

#include "TweakModuleTransformer.h"
#include "TweakModuleTubeV2.h"
#include "chooseModuleDialog.h"
#include "ovxcTransformer.h"
#include "ovxcTube3.h"
#include "ovxOwnDisplay.h"

#include <wx/button.h>
#include <wx/display.h>
#include <wx/scrolwin.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 600;

// The small display, an Xvfb of its own.
ovxOwnDisplay g_smallDisplay(kScreenWidth, kScreenHeight);

void collectButtons(wxWindow* window, std::vector<wxButton*>& out)
{
    for (wxWindow* child : window->GetChildren())
    {
        if (auto* button = dynamic_cast<wxButton*>(child))
            out.push_back(button);
        collectButtons(child, out);
    }
}

wxScrolledWindow* scrolledAncestor(wxWindow* window, wxWindow* dialog)
{
    for (wxWindow* w = window->GetParent(); w != nullptr && w != dialog; w = w->GetParent())
        if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(w))
            return scrolled;
    return nullptr;
}

class SmallScreenEditors : public TweakEditorTest
{
protected:
    void SetUp() override
    {
        if (std::getenv("DISPLAY") != nullptr)
        {
            ASSERT_TRUE(g_smallDisplay.started()) << "Xvfb could not start a display of 1024 x 600";
        }
        TweakEditorTest::SetUp();
    }

    // Inside the dialog's loop: the dialog on the screen, and each button on the screen and inside
    // the dialog once its scrolled area (if any) is scrolled to it. Returns the buttons' labels.
    static std::vector<wxString> reachableButtons(wxDialog& dialog)
    {
        std::vector<wxString> labels;
        const wxRect screen = wxDisplay(0u).GetClientArea();
        EXPECT_EQ(screen.GetSize(), wxSize(kScreenWidth, kScreenHeight));
        const wxRect shown = dialog.GetScreenRect();
        EXPECT_TRUE(screen.Contains(shown)) << "the dialog " << shown.width << " x " << shown.height << " at "
                                            << shown.x << ", " << shown.y << " leaves the screen";
        std::vector<wxButton*> buttons;
        collectButtons(&dialog, buttons);
        for (wxButton* button : buttons)
        {
            if (!button->IsShown())
                continue;
            wxWindow* frame = &dialog;
            if (wxScrolledWindow* scrolled = scrolledAncestor(button, &dialog))
            {
                int ux = 0, uy = 0;
                scrolled->GetScrollPixelsPerUnit(&ux, &uy);
                const wxPoint inArea = scrolled->CalcUnscrolledPosition(
                    scrolled->ScreenToClient(button->GetScreenPosition()));
                scrolled->Scroll(-1, uy > 0 ? inArea.y / uy : 0);
                frame = scrolled;
            }
            const wxRect at = button->GetScreenRect();
            const wxRect inside(frame->ClientToScreen(wxPoint(0, 0)), frame->GetClientSize());
            EXPECT_TRUE(screen.Contains(at) && inside.Contains(at))
                << "\"" << button->GetLabel() << "\" at " << at.x << ", " << at.y << " (" << at.width << " x "
                << at.height << ") cannot be reached";
            labels.push_back(button->GetLabel());
        }
        return labels;
    }
};

// The editors of a tube stage are taller than 600 pixels: their measurement buttons at the bottom
// ("Sine wave...", "Transient...", "Transfer...", "Bode...") lay below the screen's edge. The
// transformer's editor fits and is shown as it is laid out.
TEST_F(SmallScreenEditors, EveryButtonOfAnEditorCanBeReached)
{
    ovxcTubeRecord tube;
    ovxcTube3<float, 0>::setDefaultRecord(1, tube);
    tube.circuit = OVX_TUBE_PLATE_FOLLOWER;
    ovxcTube3<float, 0> stage;
    ovxcTubeRecord configured = tube;
    stage.configure(44100.0f, &configured);
    ovxcTransformerRecord transformer{};
    ovxcTransformer<float, 0>::setDefaultRecord(10, transformer);

    const struct
    {
        const char* name;
        std::function<std::unique_ptr<ovxTweakEditorDialog>()> open;
        std::vector<wxString> buttons;   // every one of them, none left off
        bool fits;
    } cases[] = {
        {"tube stage",
         [&]() -> std::unique_ptr<ovxTweakEditorDialog> {
             auto e = std::make_unique<TweakModuleTubeV2>(editor(), wxID_ANY, "Tube", wxDefaultPosition,
                                                          wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
             e->set(&tube, nullptr, &stage, 1, 0);
             return e;
         },
         {"Edit internals...", "Sine wave...", "Transient...", "Transfer...", "Bode...", "Apply", "Done"},
         false},
        {"transformer",
         [&]() -> std::unique_ptr<ovxTweakEditorDialog> {
             auto e = make<TweakModuleTransformer>("Audio transformer");
             e->set(&transformer);
             return e;
         },
         {"Done"},
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ovxTweakEditorDialog> dialog = c.open();
        const wxSize laidOut = dialog->GetSize();
        EXPECT_EQ(laidOut.y <= kScreenHeight, c.fits) << laidOut.y;
        std::vector<wxString> labels;
        const int result = runModal<wxDialog>(*dialog, [&](wxDialog& shown) {
            labels = reachableButtons(shown);
            if (c.fits)
            {
                EXPECT_EQ(shown.GetSize(), laidOut) << "a layout that fits is shown as it is";
            }
            shown.EndModal(0);
        });
        EXPECT_EQ(result, 0);
        std::vector<wxString> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, expected);
    }
}

// The module chooser's tiles scroll in an area 512 pixels high, with the category bar above it:
// 611 pixels in all, which a screen of 600 cut, its title bar above the screen's top. On such a
// screen the tiles scroll in a lower area and the whole chooser stands on the screen, in every
// category, each "Select" within reach.
TEST_F(SmallScreenEditors, TheModuleChooserStandsOnTheScreenInEveryCategory)
{
    const ovxModuleCoreList catalogue = *engine()->getModuleCoreList();
    const ovxModuleCategoryList categories = *engine()->getModuleCategories();
    ASSERT_FALSE(categories.empty());
    for (const MODULE_CATEGORY_INFO& category : categories)
    {
        SCOPED_TRACE(category.id);
        chooseModuleDialog dialog(editor(), 10004, "Modules", wxDefaultPosition, wxSize(-1, 512),
                                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        dialog.setModules(categories, catalogue, category.id);
        if (dialog.shownModules().empty())
            continue;
        std::vector<wxString> labels;
        const int result = runModal<wxDialog>(dialog, [&](wxDialog& shown) {
            labels = reachableButtons(shown);
            shown.EndModal(0);
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::count(labels.begin(), labels.end(), wxString("Select")),
                  static_cast<std::ptrdiff_t>(dialog.shownModules().size()));
    }
}
}  // namespace
