#pragma once
// Base of every node of the engine's widget tree: a rectangle, an ordered list of children (back
// to front), a dirty flag, and the recursive passes that update, draw and invalidate the subtree.
// Children are not owned. The list keeps its iterators valid when other children are removed,
// so a pass can go on while the code it calls (even a nested loop) detaches or moves widgets.
#include "engine/graphics/TRect.h"
#include "engine/widgets/WidgetFlags.h"

#include <cstdint>
#include <list>

namespace Kivo {

class Graphics;
class Widget;
class WidgetManager;

class WidgetContainer {
public:
    using ChildList = std::list<Widget*>;

    WidgetContainer() = default;
    WidgetContainer(const WidgetContainer&) = delete;
    WidgetContainer& operator=(const WidgetContainer&) = delete;

    virtual ~WidgetContainer();
    virtual Rect GetBounds();
    virtual bool Overlaps(WidgetContainer* other);
    virtual void AttachChild(Widget* widget);
    virtual void DetachChild(Widget* widget);
    virtual bool HasChild(Widget* widget);
    virtual void ForgetWidget(Widget* widget);
    virtual void DetachAllChildren(bool deleteThem, bool recursive);
    virtual void SetFocusedWidget(Widget* widget);
    virtual bool IsBehind(Widget* a, Widget* b);
    virtual void InvalidateAll();
    virtual void MoveChildToFront(Widget* widget);
    virtual void MoveChildToBack(Widget* widget);
    virtual void PlaceChildBehind(Widget* widget, Widget* reference);
    virtual void PlaceChildInFront(Widget* widget, Widget* reference);
    virtual WidgetPoint GetAbsolutePosition();
    virtual void InvalidateChild(Widget* child);
    virtual void Invalidate();
    virtual void InvalidateChildFully(Widget* child);
    virtual void InvalidateFully();
    virtual void OnAttachedToManager(WidgetManager* mgr);
    virtual void OnDetachedFromManager(WidgetManager* mgr);
    virtual void Update();
    virtual void UpdateTree(TraversalFlags& flags);
    virtual void UpdateInterpolated(float fraction);
    virtual void UpdateTreeInterpolated(TraversalFlags& flags, float fraction);
    virtual void Draw(Graphics* g);
    virtual void DrawTree(TraversalFlags& flags, Graphics* g);
    virtual void OnSystemColorsChangedTree();
    virtual void OnSystemColorsChanged();

    // The front-most widget of the subtree under (x, y) (this node's coordinates) that takes the
    // mouse under these flags; (outX, outY) become the point in its coordinates.
    Widget* HitTest(int px, int py, uint32_t flags, int* outX, int* outY);
    void ForgetSubtree(Widget* widget);
    void InsertByZOrder(ChildList::iterator start, Widget* widget);

    ChildList children;
    WidgetManager* manager = nullptr;
    WidgetContainer* parent = nullptr;
    bool cursorAdvanced = false;
    ChildList::iterator updateCursor = children.end();
    int32_t lastUpdateFrame = 0;
    int32_t updateCount = 0;
    bool dirty = false;
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool seeThrough = false;
    bool clipChildren = true;
    FlagMasks flagMasks;
    int32_t zOrder = 0;

protected:
    // The list position of a direct child, or end.
    ChildList::iterator Find(Widget* widget);
    // Takes a child out of the list, first stepping the update cursor past it.
    void Unlink(ChildList::iterator it);
    void Reinsert(Widget* widget, ChildList::iterator start);
    bool IsBehindWalk(Widget* a, Widget* b, int& found);
};

} // namespace Kivo
