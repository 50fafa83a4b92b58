#include "ovxPopupMenu.h"

#include <wx/menu.h>
#include <wx/window.h>

#include <memory>

namespace
{
ovxPopupMenu::Presenter& presenter()
{
    static ovxPopupMenu::Presenter current;
    return current;
}
} // namespace

void ovxPopupMenu::show(wxWindow* owner, wxMenu* menu)
{
    std::unique_ptr<wxMenu> held(menu);
    if (owner == nullptr || menu == nullptr)
        return;
    if (presenter())
    {
        presenter()(owner, held.release());
        return;
    }
    // The toolkit's menu delivers the chosen item to the owner before PopupMenu returns.
    owner->PopupMenu(held.get());
}

ovxPopupMenu::Presenter ovxPopupMenu::setPresenter(Presenter replacement)
{
    Presenter previous = std::move(presenter());
    presenter() = std::move(replacement);
    return previous;
}
