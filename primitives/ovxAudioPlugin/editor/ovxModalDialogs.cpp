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

class Watch : public wxModalDialogHook
{
public:
    std::vector<wxDialog*> open;
    std::vector<std::function<void()>> waiting;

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

int ovxModalDialogs::endAll()
{
    const std::vector<wxDialog*> open = watch().open;
    for (auto it = open.rbegin(); it != open.rend(); ++it)
    {
        wxDialog* dialog = *it;
        // Only a dialog in the toolkit's own modal loop can be ended; IsModal is false for a box
        // that runs a loop of its own, and for one whose loop was ended already.
        if (dialog->IsModal())
        {
            trace(kSource, __LINE__, OVX_LOG_STATUS, "Ending the modal dialog \"%s\"",
                  static_cast<const char*>(dialog->GetTitle().utf8_str()));
            dialog->EndModal(wxID_CANCEL);
        }
    }
    return static_cast<int>(open.size());
}

int ovxModalDialogs::openCountWithin(const wxWindow* ancestor)
{
    int count = 0;
    for (const wxDialog* dialog : watch().open)
        for (const wxWindow* w = dialog; w && ancestor; w = w->GetParent())
            if (w == ancestor)
            {
                ++count;
                break;
            }
    return count;
}

void ovxModalDialogs::whenNoneOpen(std::function<void()> work)
{
    watch().waiting.push_back(std::move(work));
    watch().runWaitingWhenNoneOpen();
}
