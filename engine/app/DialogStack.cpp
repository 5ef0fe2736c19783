/*
 * Keeps the open dialogs in a map by id and in a list in opening order, and mirrors each Add and
 * Remove in the WidgetManager tree. A modal dialog goes on the manager's modal stack in Add and
 * leaves it only through EndModal. DeleteAll deletes every dialog still listed, so Remove hands
 * the removed dialog back to the caller.
 */
#include "engine/app/DialogStack.h"

#include "engine/widgets/Dialog.h"
#include "engine/widgets/WidgetManager.h"

namespace Kivo {

Dialog* DialogStack::Find(int id) const
{
    auto it = mById.find(id);
    return it == mById.end() ? nullptr : it->second;
}

void DialogStack::PlaceOnScreen(Dialog* dialog, int screenWidth, int screenHeight)
{
    // A nonzero width means the dialog already has a size, so its bounds are left as they are.
    if (dialog->width != 0)
        return;
    int w = screenWidth / 2;
    int h = dialog->GetPreferredHeight(w);
    // On an 800x600 screen the dialog is 400 wide, at x 200 and y 120.
    dialog->SetBounds((screenWidth - w) / 2, screenHeight / 5, w, h);
}

bool DialogStack::Add(int id, Dialog* dialog)
{
    mById[id] = dialog;
    mOrder.push_back(dialog);
    mWidgets.AttachChild(dialog);
    if (!dialog->IsModalDialog())
        return false;
    mWidgets.PushModalWidget(dialog);
    return true;
}

Dialog* DialogStack::Remove(int id, bool detach)
{
    Dialog* d = Find(id);
    if (!d)
        return nullptr;
    // The map entry and the list entry go together, so DeleteAll no longer deletes this dialog.
    mById.erase(id);
    mOrder.remove(d);
    if (detach)
        mWidgets.DetachChild(d);
    return d;
}

void DialogStack::EndModal(Dialog* dialog)
{
    mWidgets.PopModalWidget(dialog);
}

void DialogStack::DeleteAll()
{
    for (Dialog* d : mOrder) {
        mWidgets.DetachChild(d);
        delete d;
    }
    mOrder.clear();
    mById.clear();
}

} // namespace Kivo
