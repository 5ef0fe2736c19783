#pragma once
// The container widget: owns an ordered list of children (top-most first: it gets input first
// and is drawn last) and passes drawing, time and input down to them. Every window, compound
// widget and game piece holding other widgets is one, and so is the root of each tree (the
// agent, CKivoWidgetAgent). Children report to their parent with OnAction; a plain composition
// ignores actions, the Lua window turns them into script calls.
//
// Action words: "down", "over", "pressed", "disabled" (buttons), "checked" (checkbox),
// "activated", "text_changed" (edit), "line_selected" (list), "value_changed" (scroll, slider),
// "on_add", "on_remove" (a composition about itself, no sender), "load_template", "init" (a Lua
// window about itself, no sender).
//
// Removal is two-phase: RemoveWidget unlinks a child at once, but it stays listed (drawn and
// given input) until the composition's next Update or UpdateFrame. Any callback may add or remove
// children, clear the list or re-enter the tree (a nested loop of WaitForResult) while this
// composition walks its list: list entries are only blanked during a walk and dropped when the
// outermost walk ends, and each child is kept alive while it is called.
#include "framework/gui/CBaseWidget.h"

#include <list>
#include <memory>
#include <set>
#include <string>

namespace zr {
namespace gui {

class CWidgetComposition : public CBaseWidget {
public:
    using WidgetPtr = std::shared_ptr<CBaseWidget>;
    using WidgetList = std::list<WidgetPtr>;

    explicit CWidgetComposition(const std::string& id = std::string(), uint32_t layer = 0);
    // Drops the children without OnRemove, clearing their parent links.
    ~CWidgetComposition() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    void UpdateFrame(float elapsed) override;
    const std::string& GetTypeId() const override;
    // Then reports "on_add" to itself.
    void OnAdd(CWidgetComposition* composition) override;
    // Reports "on_remove" to itself first.
    void OnRemove(CWidgetComposition* composition) override;
    // Shows or hides (enables or disables) every child, and so every descendant.
    void OnHide(bool hide) override;
    void OnDisable(bool disable) override;
    // Input reaches every enabled child, top-most first, whether or not the point is inside
    // it, up to and including the first modal one; a press or double click taken by a child
    // ends the walk as well. The composition itself never takes a press.
    void CharInput(char character, int modifiers) override;
    void KeyDown(int key, int modifiers) override;
    void KeyUp(int key, int modifiers) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    bool DoubleClick(int x, int y) override;
    void MouseWheel(int delta) override;
    // Builds a widget for every child element through the creator registry (own children
    // first, then inherited ones), then reads the common attributes. Raises std::runtime_error
    // naming the outermost template once one build (with the compositions it builds inside)
    // would make more than kMaxTemplateWidgets widgets, or lies more than 64 compositions deep.
    void LoadFromTemplate(const CLoader::CTemplate* t) override;
    // The largest window of the game's own templates builds a few dozen widgets; a build is
    // refused while it is still small (about a tenth of a gigabyte and a second at most).
    static constexpr size_t kMaxTemplateWidgets = 10000;

    // A child's event; sender is null when the composition reports about itself.
    virtual void OnAction(const std::string& action, CBaseWidget* sender);
    // The child's layer changed: the list is re-sorted before the next update.
    virtual void OnChildLayerChanged(CBaseWidget* child);

    // Takes a share of the widget and inserts it above the children of its layer (layer 0:
    // the top-most ordinary layer), then calls its OnAdd. Raises std::logic_error for a null
    // widget or one that would contain this composition; OnAdd's errors leave it unlisted.
    void AddWidget(const WidgetPtr& widget);
    // Adopts a widget no shared pointer owns yet (the form scripts call); one that already has
    // an owner raises std::logic_error. When adding fails the widget is not deleted.
    void AddWidget(CBaseWidget* widget);
    // Unlinks the child (OnRemove) and drops it at the next update; false when not a child.
    bool RemoveWidget(CBaseWidget* widget);
    bool RemoveWidget(const WidgetPtr& widget);
    // The first child with exactly that id.
    bool RemoveWidget(const std::string& id);
    // The first direct child with exactly that id; empty when none.
    WidgetPtr GetWidget(const std::string& id) const;
    // Drops every child at once (no OnRemove, no action), clearing their parent links.
    void ClearWidgets();
    // The children, top-most first. While a walk of this composition is running, entries of
    // children dropped meanwhile are null.
    const WidgetList& GetChildren() const { return mChildren; }

    // Turn a point from parent coordinates into the composition's own: the composition's x and
    // y, truncated toward zero (int form) or as they are, are subtracted.
    void ParentToLocal(int& x, int& y) const;
    void ParentToLocal(float& x, float& y) const;

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // Counts walks over the list in progress (nested ones included); while one runs, entries
    // are blanked instead of erased and the order is not changed.
    class WalkGuard {
    public:
        explicit WalkGuard(CWidgetComposition& c);
        ~WalkGuard();
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;

    private:
        CWidgetComposition& mC;
    };
    // Calls f on every child top-most first until it returns true; children added meanwhile
    // below the current one are reached too.
    template <class F> void ForEachChild(F&& f);
    // Input to the enabled children up to the first modal one (or the first that takes it).
    template <class F> void Dispatch(F&& f);

private:
    // Drops the removed children and re-sorts the list if needed.
    void Settle();
    void EraseEntry(WidgetList::iterator it);
    void DropBlankEntries();
    // After a load: the children's parent links, from the lists (see serialize).
    void LinkLoadedChildren();

    WidgetList mChildren;
    std::set<WidgetPtr> mRemoved;
    bool mOrderDirty = false;
    int mWalkDepth = 0;
    bool mHasBlanks = false;
};

template <class F> void CWidgetComposition::ForEachChild(F&& f)
{
    WalkGuard walking(*this);
    for (auto it = mChildren.begin(); it != mChildren.end(); ++it) {
        const WidgetPtr child = *it; // alive through the call, even if dropped meanwhile
        if (child && f(*child))
            return;
    }
}

template <class F> void CWidgetComposition::Dispatch(F&& f)
{
    ForEachChild([&](CBaseWidget& child) {
        if (!child.IsEnabled())
            return false;
        return f(child) || child.IsModal();
    });
}

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CWidgetComposition, "zr::gui::CWidgetComposition")
