// The fixture of the model editors' tests: the editor test fixture (Xvfb, the shipped skin, an
// engine and its editor) plus helpers that run a dialog's modal loop with an action inside it, press
// its buttons, use its close box and hold Ctrl; and a module that records what its bound record held
// whenever its engine lock was taken and left.
#pragma once

#include "ovxEditorTestSupport.h"

#include "ovxControl.h"
#include "tweakModuleBoard.h"
#include "tweakPartsTestModule.h"

#include <wx/checkbox.h>

#include <wx/button.h>
#include <wx/choice.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

class TweakEditorTest : public ovxEditorTest
{
protected:
    void TearDown() override
    {
        ovxControl::setKeyQuery({});
        ovxEditorTest::TearDown();
    }

    // A dialog built as the speaker panel builds its editors, over the editor.
    template <typename tDIALOG> std::unique_ptr<tDIALOG> make(const char* title)
    {
        return std::make_unique<tDIALOG>(editor(), 10014, title, wxDefaultPosition, wxSize(400, 300),
                                         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
    }

    // Shows the dialog modally and runs action inside its loop; the action ends the loop (a dialog
    // it leaves open is ended with kLeftOpen, which the caller's check of the result then shows).
    static constexpr int kLeftOpen = -99;
    template <typename tDIALOG> static int runModal(tDIALOG& dialog, const std::function<void(tDIALOG&)>& action)
    {
        ModalDriver driver([&](wxDialog* shown) {
            EXPECT_EQ(shown, &dialog) << "another dialog is modal";
            action(dialog);
            if (dialog.IsModal())
                dialog.EndModal(kLeftOpen);
        });
        const int result = dialog.ShowModal();
        EXPECT_EQ(driver.handled, 1);
        return result;
    }

    // A click on the dialog's button with this id, as the toolkit reports it.
    static void press(wxDialog& dialog, int id)
    {
        auto* button = dynamic_cast<wxButton*>(dialog.FindWindow(id));
        ASSERT_NE(button, nullptr) << "no button " << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    // The ways a user ends an editor: its own button (id), the window manager's close box, Escape.
    enum class Closing
    {
        Button,
        CloseBox,
        Escape,
    };
    static void close(wxDialog& dialog, Closing how, int buttonId)
    {
        switch (how)
        {
        case Closing::Button:
            press(dialog, buttonId);
            break;
        case Closing::CloseBox:
            dialog.Close();
            break;
        case Closing::Escape:
        {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(&dialog);
            dialog.ProcessWindowEvent(key);
            break;
        }
        }
    }
    // The modal result of each way: 0 from the editor's button, a cancel otherwise.
    static int resultOf(Closing how) { return how == Closing::Button ? 0 : wxID_CANCEL; }
    // A choice made in a list, as the toolkit reports it.
    static void choose(wxChoice* list, int position)
    {
        list->SetSelection(position);
        wxCommandEvent event(wxEVT_CHOICE, list->GetId());
        event.SetEventObject(list);
        event.SetInt(position);
        list->ProcessWindowEvent(event);
    }
    // The tweak board of a module panel, built as the engine builds it (not shown).
    static std::unique_ptr<tweakModuleBoard> boardOf(ovxModulePanel* panel)
    {
        return std::make_unique<tweakModuleBoard>(panel, 10010, "Module Tweak GUI", wxDefaultPosition,
                                                  wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    }
    // The first page of a kind on the board; -1 when there is none.
    static int pageOf(const tweakModuleBoard& board, int kind)
    {
        for (size_t i = 0; i < board.pages().size(); ++i)
            if (board.pages()[i].kind == kind)
                return static_cast<int>(i);
        return -1;
    }
    // Opens the editor of a page as a click does and runs action on it inside its modal loop (the
    // action ends the loop; an editor it leaves open is ended with kLeftOpen).
    template <typename tEDITOR>
    static void openPage(tweakModuleBoard& board, int index, const std::function<void(tEDITOR&)>& action)
    {
        ASSERT_GE(index, 0) << "no such page";
        ModalDriver driver([&](wxDialog* shown) {
            auto* editor = dynamic_cast<tEDITOR*>(shown);
            EXPECT_NE(editor, nullptr) << "another dialog is modal";
            if (editor)
                action(*editor);
            if (shown->IsModal())
                shown->EndModal(kLeftOpen);
        });
        board.openEditorOf(index);
        EXPECT_EQ(driver.handled, 1);
    }
    // The names of the catalogue's modules that have panels of their own (the test stand-ins left
    // out), in catalogue order.
    std::vector<std::string> catalogueModules()
    {
        std::vector<std::string> names;
        for (const MODULE_CORE_INFO& info : *engine()->getModuleCoreList())
        {
            const std::string name = info.name.ToStdString();
            if (info.category != OVX_CATEGORY_REMOVED && !name.empty() && name != "test_gain" && name != "convolver" &&
                name != "test_parts")
                names.push_back(name);
        }
        return names;
    }
    // The parts module in the chain, with its panel (null when it did not come up).
    ovxModulePanel* insertPartsPanel()
    {
        addPartsModuleToStock(engine());
        return insertModulePanel(TweakPartsModule<float, 0>::s_partsName);
    }
    static TweakPartsModule<float, 0>* partsOf(ovxModulePanel* panel)
    {
        return panel ? dynamic_cast<TweakPartsModule<float, 0>*>(panel->moduleCore()) : nullptr;
    }
    // A click that sets a check box.
    static void tick(wxCheckBox* box, bool on)
    {
        box->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(on);
        box->ProcessWindowEvent(event);
    }
    // A slider moved by the user to the value v: stored, then reported to the dialog.
    static void moveSlider(ovxSlider* slider, float v)
    {
        slider->setValue(v);
        wxScrollEvent event(wxEVT_SCROLL_THUMBTRACK, slider->GetId(), static_cast<int>(v));
        event.SetEventObject(slider);
        slider->GetParent()->ProcessWindowEvent(event);
    }

    // The module's output for a fixed signal of three partials (110, 1250 and 6100 Hz), from a fresh
    // preparation, so two renders differ only by what was edited between them.
    static std::vector<float> render(Sn_miscCoreAccess* module, int frames = 8192)
    {
        module->unprepare();
        module->prepare();
        return play(module, frames);
    }
    // The same signal through the module as it stands, without a new preparation.
    static std::vector<float> play(Sn_miscCoreAccess* module, int frames = 8192)
    {
        std::vector<float> left(frames), right(frames);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / 44100.0;
            left[i] = right[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 110 * t) +
                                                    0.2 * std::sin(2 * M_PI * 1250 * t) +
                                                    0.1 * std::sin(2 * M_PI * 6100 * t));
        }
        float* channels[2] = {left.data(), right.data()};
        module->processFloat(channels, frames, module->getChannelMode());
        return left;
    }
    // The RMS of the difference of two renders over their second half.
    static double rmsDifference(const std::vector<float>& a, const std::vector<float>& b)
    {
        double sum = 0.0;
        const size_t from = a.size() / 2;
        for (size_t i = from; i < a.size(); ++i)
            sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
        return std::sqrt(sum / double(a.size() - from));
    }

    // Ctrl held (or not) from now on, as the controls see it.
    static void holdCtrl(bool held)
    {
        ovxControl::setKeyQuery([held](int key) { return key == WXK_CONTROL && held; });
    }
};

// A module whose engine lock tells what the watched bytes held when it was taken and when it was
// left, so a test sees whether an editor wrote its record inside the lock.
template <typename tRECORD>
class LockWatchModule : public ovxEditorTestModule<float, 0>
{
public:
    LockWatchModule(Sn_miscNativeAccess* engine, const tRECORD* watched)
        : ovxEditorTestModule<float, 0>(engine), m_pWatched(watched)
    {
    }
    void lockEngine() override
    {
        ovxEditorTestModule<float, 0>::lockEngine();
        ++depth;
        atLock.push_back(*m_pWatched);
    }
    void unlockEngine() override
    {
        atUnlock.push_back(*m_pWatched);
        --depth;
        ovxEditorTestModule<float, 0>::unlockEngine();
    }
    int depth = 0;
    std::vector<tRECORD> atLock;
    std::vector<tRECORD> atUnlock;

private:
    const tRECORD* m_pWatched;
};
