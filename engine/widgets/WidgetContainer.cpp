/*
 * Implements the tree node that every widget and the widget manager build on. Children sit in a
 * std::list kept sorted by ascending zOrder, back to front, and every reorder goes through Unlink
 * and InsertByZOrder, so the cursor of a running update pass stays valid. Invalidation climbs the
 * parent chain to the root, where overlap with siblings is worked out, and DrawTree clears the
 * dirty flags of what it draws. The update, draw and hit-test passes apply each node's flagMasks
 * to the flags they carry, so a node's masks shape its whole subtree but not its siblings, and the
 * passes switch to the below-modal flags on one side of the manager's modal widget.
 */
#include "engine/widgets/WidgetContainer.h"

#include "engine/graphics/Graphics.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"

#include <memory>

namespace Kivo {

// Children are not deleted here; each only loses its parent and manager pointers, so neither
// points at this node or its manager any more.
WidgetContainer::~WidgetContainer()
{
    // Children outlive their container only as orphans.
    for (Widget* c : children) {
        c->parent = nullptr;
        c->manager = nullptr;
    }
    children.clear();
}

Rect WidgetContainer::GetBounds()
{
    return Rect(x, y, width, height);
}

bool WidgetContainer::Overlaps(WidgetContainer* other)
{
    Rect a = GetBounds();
    Rect b = other->GetBounds();
    // Edges are half-open: a rectangle ending at x 10 and one starting at x 10 touch but do not
    // overlap, since 10 < 10 fails.
    return a.mX < b.mX + b.mWidth && b.mX < a.mX + a.mWidth && a.mY < b.mY + b.mHeight && b.mY < a.mY + a.mHeight;
}

WidgetContainer::ChildList::iterator WidgetContainer::Find(Widget* widget)
{
    for (auto it = children.begin(); it != children.end(); ++it)
        if (*it == widget)
            return it;
    return children.end();
}

// Keeps the list sorted by zOrder and uses start only to choose a place among equal values. With
// zOrders 0,1,1,2, inserting a 1 from end scans back over the 2 and lands after both 1s, in front
// of them; from begin it stops at the first 1 and lands behind both.
void WidgetContainer::InsertByZOrder(ChildList::iterator start, Widget* widget)
{
    auto it = start;
    while (it != children.end() && (*it)->zOrder < widget->zOrder)
        ++it;
    // Reached when the forward walk stopped at end or at a higher value; stepping back over higher
    // values leaves the widget just after the last sibling that is not higher.
    if (it == children.end() || (it != children.begin() && (*it)->zOrder > widget->zOrder)) {
        // Scan back over the children that sort after the widget.
        while (it != children.begin()) {
            auto prev = std::prev(it);
            if ((*prev)->zOrder <= widget->zOrder)
                break;
            it = prev;
        }
    }
    children.insert(it, widget);
}

void WidgetContainer::AttachChild(Widget* widget)
{
    // A null widget and a widget already in this list are ignored.
    if (!widget || Find(widget) != children.end())
        return;
    // A widget is a child of one container at a time.
    if (widget->parent && widget->parent != this)
        widget->parent->DetachChild(widget);
    // Starting from end puts a new child in front of any siblings with the same zOrder.
    InsertByZOrder(children.end(), widget);
    // The child takes this node's manager, which may be null; the manager calls below run only
    // when there is one, and RecheckMouse re-runs hover tracking at the pointer's last position.
    widget->manager = manager;
    widget->parent = this;
    if (manager) {
        widget->OnAttachedToManager(manager);
        widget->InvalidateFully();
        manager->RecheckMouse();
    }
    Invalidate();
}

// std::list::erase invalidates only the erased iterator, so only a cursor on this very child needs
// moving; cursorAdvanced tells the running loop in UpdateTree or UpdateTreeInterpolated not to
// step again.
void WidgetContainer::Unlink(ChildList::iterator it)
{
    if (it == updateCursor) {
        ++updateCursor;
        cursorAdvanced = true;
    }
    children.erase(it);
}

void WidgetContainer::DetachChild(Widget* widget)
{
    auto it = Find(widget);
    if (it == children.end())
        return;
    // Forgetting runs while parent is still set, so the invalidation inside ForgetSubtree can
    // still climb through this node and mark the area the widget covered.
    ForgetSubtree(widget);
    widget->parent = nullptr;
    // The subtree's code may have moved the widget in the list; look it up again.
    it = Find(widget);
    if (it != children.end())
        Unlink(it);
}

bool WidgetContainer::HasChild(Widget* widget)
{
    return Find(widget) != children.end();
}

void WidgetContainer::ForgetWidget(Widget*) { }

// Works deepest first: children are forgotten before their parent, and a widget with no manager
// ends the walk for its branch. Modal records that would restore this widget get null instead, so
// PopModalWidget does not hand focus or modality back to it.
void WidgetContainer::ForgetSubtree(Widget* widget)
{
    WidgetManager* mgr = widget->manager;
    if (!mgr)
        return;
    for (Widget* c : widget->children)
        ForgetSubtree(c);
    mgr->ForgetWidget(widget);
    for (ModalRecord& r : mgr->modalStack) {
        if (r.previousModal == widget)
            r.previousModal = nullptr;
        if (r.previousFocus == widget)
            r.previousFocus = nullptr;
    }
    widget->OnDetachedFromManager(mgr);
    // Marks the widget's area dirty through its still-set parent, before the manager pointer is
    // dropped.
    widget->InvalidateChildFully(widget);
    widget->manager = nullptr;
}

void WidgetContainer::DetachAllChildren(bool deleteThem, bool recursive)
{
    // Each turn takes the front child, so the loop ends only when the list is empty. A child is
    // deleted only after its own children have been detached, and when recursive is set, deleted
    // too.
    while (!children.empty()) {
        Widget* w = children.front();
        DetachChild(w);
        if (!children.empty() && children.front() == w)
            Unlink(children.begin()); // never loop on a child that will not leave
        if (recursive)
            w->DetachAllChildren(deleteThem, recursive);
        if (deleteThem)
            delete w;
    }
}

void WidgetContainer::SetFocusedWidget(Widget*) { }

// Walks in list order with each node before its children, which is drawing order back to front;
// whichever of a and b is met first sets found (1 for a, 2 for b) and stops the walk.
bool WidgetContainer::IsBehindWalk(Widget* a, Widget* b, int& found)
{
    for (Widget* c : children) {
        if (c == a) {
            found = 1;
            return true;
        }
        if (c == b) {
            found = 2;
            return true;
        }
        if (c->IsBehindWalk(a, b, found))
            return true;
    }
    return false;
}

bool WidgetContainer::IsBehind(Widget* a, Widget* b)
{
    // True when a is met before b, or a is found and b is not; with neither in the subtree found
    // stays 0 and the result is false. Example: children P (holding a) then b gives true, since a
    // is reached inside P first.
    int found = 0;
    IsBehindWalk(a, b, found);
    return found == 1;
}

void WidgetContainer::InvalidateAll()
{
    Invalidate();
    // Each descendant is flagged before its own InvalidateAll, so the InvalidateChild that call
    // reaches returns at once and no overlap checks run.
    for (Widget* c : children) {
        c->dirty = true;
        c->InvalidateAll();
    }
}

void WidgetContainer::Reinsert(Widget* widget, ChildList::iterator start)
{
    InsertByZOrder(start, widget);
    widget->OnStackingOrderChanged();
}

// Reinserting from end puts the widget in front of its zOrder group; it never passes a sibling
// with a higher zOrder.
void WidgetContainer::MoveChildToFront(Widget* widget)
{
    auto it = Find(widget);
    if (it == children.end())
        return;
    Unlink(it);
    Reinsert(widget, children.end());
}

// Reinserting from begin puts the widget behind the siblings that share its zOrder.
void WidgetContainer::MoveChildToBack(Widget* widget)
{
    auto it = Find(widget);
    if (it == children.end())
        return;
    Unlink(it);
    Reinsert(widget, children.begin());
}

// Starting at the reference puts the widget just behind it when both share a zOrder; a reference
// that is not a child gives end, and the widget goes to the front of its group.
void WidgetContainer::PlaceChildBehind(Widget* widget, Widget* reference)
{
    auto it = Find(widget);
    if (it == children.end())
        return;
    Unlink(it);
    Reinsert(widget, Find(reference));
}

// Starting after the reference puts the widget just in front of it when both share a zOrder; a
// widget given as its own reference is no longer found after the unlink, so it goes to the front
// of its group.
void WidgetContainer::PlaceChildInFront(Widget* widget, Widget* reference)
{
    auto it = Find(widget);
    if (it == children.end())
        return;
    Unlink(it);
    auto r = Find(reference);
    Reinsert(widget, r == children.end() ? r : std::next(r));
}

// Sums x and y up the parent chain, root included: a child at (5, 5) inside a node at (10, 20)
// under a root at (0, 0) gives (15, 25).
WidgetPoint WidgetContainer::GetAbsolutePosition()
{
    WidgetPoint p{x, y};
    if (parent) {
        WidgetPoint pp = parent->GetAbsolutePosition();
        p.x += pp.x;
        p.y += pp.y;
    }
    return p;
}

// Only the root sets its own dirty flag here; any other node hands the request to its parent,
// which decides what else must be redrawn.
void WidgetContainer::Invalidate()
{
    if (parent)
        parent->InvalidateChild(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::InvalidateFully()
{
    if (parent)
        parent->InvalidateChildFully(static_cast<Widget*>(this));
    else
        dirty = true;
}

void WidgetContainer::InvalidateChild(Widget* child)
{
    // An already dirty child stops the call at once, which also ends the recursion between
    // overlapping siblings. Below the root only the flag is set; at the root, visible siblings in
    // front that overlap the child are invalidated too, since they draw over it, and a see-through
    // child widens to a full invalidation that also reaches what lies behind it.
    if (child->dirty)
        return;
    Invalidate();
    child->dirty = true;
    if (parent)
        return;
    if (child->seeThrough) {
        InvalidateChildFully(child);
        return;
    }
    auto it = Find(child);
    if (it == children.end())
        return;
    for (++it; it != children.end(); ++it) {
        Widget* s = *it;
        if (s->visible && s->Overlaps(child))
            InvalidateChild(s);
    }
}

void WidgetContainer::InvalidateChildFully(Widget* child)
{
    InvalidateFully();
    child->dirty = true;
    if (parent)
        return;
    auto c = Find(child);
    if (c == children.end())
        return;
    // At the root the area is the child's bounds clipped to the root's own rectangle.
    Rect area = child->GetBounds().Intersection(Rect(0, 0, width, height));
    // Walking backward, each visible overlapping sibling is invalidated, until one that is neither
    // see-through nor blending holds both the area's top-left and bottom-right pixels; that one is
    // invalidated and hides everything further back.
    for (auto it = c; it != children.begin();) {
        --it;
        Widget* s = *it;
        if (!s->visible)
            continue;
        if (!s->seeThrough && !s->blendsBehind && s->ContainsPoint(area.mX, area.mY) &&
            s->ContainsPoint(area.mX + area.mWidth - 1, area.mY + area.mHeight - 1)) {
            s->Invalidate();
            break; // nothing behind an opaque cover can show
        }
        if (s->Overlaps(child))
            InvalidateChild(s);
    }
    // Starts at the child itself, which is already dirty, so only the overlapping siblings in
    // front do any work.
    for (auto it = c; it != children.end(); ++it) {
        Widget* s = *it;
        if (s->visible && s->Overlaps(child))
            InvalidateChild(s);
    }
}

void WidgetContainer::OnAttachedToManager(WidgetManager* mgr)
{
    // Pushes the manager down the whole subtree through each child's own OnAttachedToManager.
    for (Widget* c : children) {
        c->manager = mgr;
        c->OnAttachedToManager(mgr);
    }
    Invalidate();
}

void WidgetContainer::OnDetachedFromManager(WidgetManager* mgr)
{
    // Each child is forgotten by the manager before its subtree is told, and its manager pointer
    // is cleared last, so its handler still sees it.
    for (Widget* c : children) {
        mgr->ForgetWidget(c);
        c->OnDetachedFromManager(mgr);
        c->manager = nullptr;
    }
}

void WidgetContainer::Update()
{
    // Only counts calls; UpdateTree calls it at most once per manager update number.
    ++updateCount;
}

void WidgetContainer::UpdateTree(TraversalFlags& f)
{
    // Flags are saved and restored so this node's masks reach only its subtree. pastModal is not
    // restored: once the modal widget is reached it stays true for everything after it in the
    // pass.
    uint32_t savedOver = f.overFlags, savedUnder = f.underFlags;
    f.overFlags = flagMasks.Apply(f.overFlags);
    f.underFlags = flagMasks.Apply(f.underFlags);
    if (f.Current() & WIDGETFLAGS_MARK_DIRTY)
        Invalidate();
    if (manager) {
        // lastUpdateFrame keeps a node from updating twice within one manager update, for example
        // when a nested pass reaches it again.
        if ((f.Current() & WIDGETFLAGS_UPDATE) && lastUpdateFrame != manager->updateCount) {
            lastUpdateFrame = manager->updateCount;
            Update();
        }
        // The cursor is kept in the node, so Unlink can step it past a child removed while that
        // child, or anything it calls, is running.
        updateCursor = children.begin();
        while (updateCursor != children.end()) {
            cursorAdvanced = false;
            Widget* c = *updateCursor;
            // manager is checked again because a child's update may have detached this node.
            if (manager && c == manager->modalWidget)
                f.pastModal = true;
            c->UpdateTree(f);
            if (!cursorAdvanced)
                ++updateCursor;
        }
        // A nested pass over this node during a child's update leaves the cursor at end; setting
        // the flag keeps the outer loop from stepping past end when control returns.
        cursorAdvanced = true;
    }
    f.overFlags = savedOver;
    f.underFlags = savedUnder;
}

void WidgetContainer::UpdateInterpolated(float) { }

// Same walk as UpdateTree, but it runs without a manager and has no once-per-update guard.
void WidgetContainer::UpdateTreeInterpolated(TraversalFlags& f, float fraction)
{
    uint32_t savedOver = f.overFlags, savedUnder = f.underFlags;
    f.overFlags = flagMasks.Apply(f.overFlags);
    f.underFlags = flagMasks.Apply(f.underFlags);
    if (f.Current() & WIDGETFLAGS_UPDATE)
        UpdateInterpolated(fraction);
    updateCursor = children.begin();
    while (updateCursor != children.end()) {
        cursorAdvanced = false;
        Widget* c = *updateCursor;
        if (manager && c == manager->modalWidget)
            f.pastModal = true;
        c->UpdateTreeInterpolated(f, fraction);
        if (!cursorAdvanced)
            ++updateCursor;
    }
    cursorAdvanced = true;
    f.overFlags = savedOver;
    f.underFlags = savedUnder;
}

void WidgetContainer::Draw(Graphics*) { }

void WidgetContainer::DrawTree(TraversalFlags& f, Graphics* g)
{
    uint32_t savedOver = f.overFlags, savedUnder = f.underFlags;
    f.overFlags = flagMasks.Apply(f.overFlags);
    f.underFlags = flagMasks.Apply(f.underFlags);
    // g arrives already moved to this node's origin, so (0, 0, width, height) is the node's own
    // rectangle.
    if (clipChildren && (f.Current() & WIDGETFLAGS_CLIP))
        g->ClipToRect(0, 0, width, height);
    if (children.empty()) {
        if (f.Current() & WIDGETFLAGS_DRAW)
            Draw(g);
    } else {
        // With children, the state changes made by Draw are undone before the children draw; a
        // leaf has nothing after it and skips the save.
        if (f.Current() & WIDGETFLAGS_DRAW) {
            g->SaveState();
            Draw(g);
            g->RestoreState();
        }
        for (Widget* c : children) {
            if (!c->visible)
                continue;
            if (manager && c == manager->modalWidget)
                f.pastModal = true;
            // Each child draws through a fresh copy of g moved by its own offset, so offsets do
            // not add up across siblings.
            Graphics copy(*g);
            copy.Translate(c->x, c->y);
            c->DrawTree(f, &copy);
            // A drawn child's whole subtree is redrawn, dirty or not, and its flag is cleared
            // here.
            c->dirty = false;
        }
    }
    f.overFlags = savedOver;
    f.underFlags = savedUnder;
}

void WidgetContainer::OnSystemColorsChangedTree()
{
    OnSystemColorsChanged();
    for (Widget* c : children)
        c->OnSystemColorsChangedTree();
}

void WidgetContainer::OnSystemColorsChanged() { }

// Tests front to back and descends into a child before testing the child itself, so a grandchild
// drawn on top wins over its parent. Once the walk passes the manager's modal widget, every child
// behind it also gets belowModalMasks; if those remove WIDGETFLAGS_ALLOW_MOUSE, only the modal
// widget and what lies in front of it can be hit.
Widget* WidgetContainer::HitTest(int px, int py, uint32_t flags, int* outX, int* outY)
{
    flags = flagMasks.Apply(flags);
    bool behind = false;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        Widget* c = *it;
        uint32_t f = c->flagMasks.Apply(flags);
        if (behind && manager)
            f = manager->belowModalMasks.Apply(f);
        if ((f & WIDGETFLAGS_ALLOW_MOUSE) && c->visible) {
            if (Widget* hit = c->HitTest(px - c->x, py - c->y, f, outX, outY))
                return hit;
            if (c->hitTestable) {
                // The inner rectangle is tested in this node's coordinates, solidity in the
                // child's: a child at x 30 hit at px 35 is asked about point 5.
                Rect r = c->GetInnerRect();
                if (r.Contains(px, py) && c->IsPointSolid(px - c->x, py - c->y)) {
                    if (outX)
                        *outX = px - c->x;
                    if (outY)
                        *outY = py - c->y;
                    return c;
                }
            }
        }
        if (manager && c == manager->modalWidget)
            behind = true;
    }
    return nullptr;
}

} // namespace Kivo
