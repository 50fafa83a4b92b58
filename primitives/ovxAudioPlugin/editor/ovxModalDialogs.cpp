#include "ovxModalDialogs.h"

#include "ovxTrace.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <algorithm>
#include <vector>

namespace
{
constexpr const char* kSource = "primitives/ovxAudioPlugin/editor/ovxModalDialogs";

bool isWithin(const wxWindow* window, const wxWindow* ancestor)
{
    for (const wxWindow* w = window; w && ancestor; w = w->GetParent())
        if (w == ancestor)
            return true;
    return false;
}

class Watch : public wxModalDialogHook
{
public:
    std::vector<wxDialog*> open;
    std::vector<std::function<void()>> waiting;
    // Dialogs whose loops are to end. A loop is ended only while it is the innermost one: the
    // toolkit's exit of a loop with another running inside it reaches the inner loop instead, and
    // the outer one is then never left. The others end in turn, as the loops inside them return.
    std::vector<wxDialog*> ending;

    void runWaitingWhenNoneOpen()
    {
        if (!open.empty() || waiting.empty() || !wxTheApp)
            return;
        std::vector<std::function<void()>> work;
        work.swap(waiting);
        // From the event loop: the last ShowModal is still returning when its hook is told.
        wxTheApp->CallAfter([work]() {
            for (const std::function<void()>& w : work)
                w();
        });
    }

    // Ends the innermost loop when it is due to end.
    void endInnermostDue()
    {
        if (open.empty())
            return;
        wxDialog* dialog = open.back();
        const auto due = std::find(ending.begin(), ending.end(), dialog);
        if (due == ending.end())
            return;
        ending.erase(due);
        // Only a dialog in the toolkit's own modal loop can be ended; IsModal is false for a box
        // that runs a loop of its own, and for one whose loop was ended already. Such a box stays
        // until answered; the loops around it end when it has returned.
        if (dialog->IsModal())
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Ending the modal dialog \"%s\"",
                  static_cast<const char*>(dialog->GetTitle().utf8_str()));
            dialog->EndModal(wxID_CANCEL);
        }
    }

protected:
    int Enter(wxDialog* dialog) override
    {
        open.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        const auto it = std::find(open.rbegin(), open.rend(), dialog);
        if (it != open.rend())
            open.erase(std::next(it).base());
        ending.erase(std::remove(ending.begin(), ending.end(), dialog), ending.end());
        if (!ending.empty() && wxTheApp)
            // The loop around it is the innermost one again once this ShowModal has returned.
            wxTheApp->CallAfter([this]() { endInnermostDue(); });
        runWaitingWhenNoneOpen();
    }
};

Watch& watch()
{
    static Watch w;
    return w;
}
bool g_installed = false;
}

void ovxModalDialogs::install()
{
    if (g_installed)
        return;
    g_installed = true;
    watch().Register();
}

int ovxModalDialogs::openCount()
{
    return static_cast<int>(watch().open.size());
}

namespace
{
// Marks for ending every open dialog that `selected` picks and ends the innermost of them now if no
// other loop runs inside it; how many were picked.
template <typename Selected>
int endSelected(Selected selected)
{
    Watch& w = watch();
    int count = 0;
    for (wxDialog* dialog : w.open)
        if (selected(dialog))
        {
            ++count;
            if (std::find(w.ending.begin(), w.ending.end(), dialog) == w.ending.end())
                w.ending.push_back(dialog);
        }
    w.endInnermostDue();
    return count;
}
}  // namespace

int ovxModalDialogs::endAll()
{
    return endSelected([](const wxDialog*) { return true; });
}

int ovxModalDialogs::endWithin(const wxWindow* ancestor)
{
    return endSelected([ancestor](const wxDialog* dialog) { return isWithin(dialog, ancestor); });
}

int ovxModalDialogs::openCountWithin(const wxWindow* ancestor)
{
    return static_cast<int>(std::count_if(watch().open.begin(), watch().open.end(),
                                          [ancestor](const wxDialog* dialog) { return isWithin(dialog, ancestor); }));
}

void ovxModalDialogs::whenNoneOpen(std::function<void()> work)
{
    watch().waiting.push_back(std::move(work));
    watch().runWaitingWhenNoneOpen();
}
