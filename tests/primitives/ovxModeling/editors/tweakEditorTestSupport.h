// The fixture of the model editors' tests: the editor test fixture (Xvfb, the shipped skin, an
// engine and its editor) plus helpers that run a dialog's modal loop with an action inside it, press
// its buttons, use its close box and hold Ctrl; and a module that records what its bound record held
// whenever its engine lock was taken and left.
#pragma once

#include "ovxEditorTestSupport.h"

#include "ovxControl.h"

#include <wx/button.h>
#include <wx/choice.h>

#include <functional>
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
