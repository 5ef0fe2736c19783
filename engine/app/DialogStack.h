#pragma once
// The application's open dialogs, by id and in the order they opened, with their place in the
// widget tree: a dialog joins the tree (and the modal stack when modal) as it is added and
// leaves it as it is taken out. The application decides when; the hooks it runs around modal
// dialogs stay its own.
#include <list>
#include <map>

namespace Kivo {

class Dialog;
class WidgetManager;

class DialogStack {
public:
    explicit DialogStack(WidgetManager& widgets) : mWidgets(widgets) { }
    // The dialogs still open go with the stack (see DeleteAll).
    ~DialogStack() { DeleteAll(); }
    DialogStack(const DialogStack&) = delete;
    DialogStack& operator=(const DialogStack&) = delete;

    Dialog* Find(int id) const;
    int Count() const { return int(mOrder.size()); }

    // A dialog that has no size yet gets half the screen's width and its own preferred height,
    // centred, a fifth of the way down.
    static void PlaceOnScreen(Dialog* dialog, int screenWidth, int screenHeight);
    // Registers the dialog under id and puts it into the tree (and on the modal stack when
    // modal); the id must be free. True when it is modal.
    bool Add(int id, Dialog* dialog);
    // Takes the dialog of id out of the registry, and out of the tree when detach is set; the
    // dialog, or null when none has the id. A modal one stays on the modal stack until EndModal,
    // so that the application's hook runs while it is still there.
    Dialog* Remove(int id, bool detach);
    void EndModal(Dialog* dialog);
    // Detaches and deletes every dialog.
    void DeleteAll();

private:
    WidgetManager& mWidgets;
    std::map<int, Dialog*> mById;
    std::list<Dialog*> mOrder;
};

} // namespace Kivo
