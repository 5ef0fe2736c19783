/*
 * Implements the container's child list and keeps it consistent while it is being walked. Every
 * walk (drawing, updating, input) holds a WalkGuard; while any walk runs, EraseEntry blanks list
 * entries instead of erasing nodes, and the outermost guard drops the blanks when it ends.
 * RemoveWidget only records a child in mRemoved; Settle, run at the start of Update and
 * UpdateFrame, erases those entries and re-sorts by layer once nothing walks. LoadFromTemplate
 * builds children through the creator registry under per-thread limits on depth and count, and
 * serialize stores the list with its pending removals, relinking parents on load.
 */
#include "framework/gui/CWidgetComposition.h"

#include "framework/gui/CCreatorRegistry.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/core/Saturate.h"
#include "engine/graphics/Graphics.h"

#include <boost/format.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zr {
namespace gui {

CWidgetComposition::WalkGuard::WalkGuard(CWidgetComposition& c) : mC(c)
{
    ++mC.mWalkDepth;
}

CWidgetComposition::WalkGuard::~WalkGuard()
{
    // Only the outermost walk drops blanks, since an inner walk ending could otherwise erase the
    // node an outer walk still stands on.
    if (--mC.mWalkDepth == 0 && mC.mHasBlanks)
        mC.DropBlankEntries();
}

CWidgetComposition::CWidgetComposition(const std::string& id, uint32_t layer) : CBaseWidget(id, layer) { }

CWidgetComposition::~CWidgetComposition()
{
    // A child still owned elsewhere must not keep pointing here.
    for (const WidgetPtr& child : mChildren)
        if (child && child->mParent == this)
            child->mParent = nullptr;
    mRemoved.clear();
    mChildren.clear();
}

const std::string& CWidgetComposition::GetTypeId() const
{
    static const std::string type("CWidgetComposition");
    return type;
}

void CWidgetComposition::EraseEntry(WidgetList::iterator it)
{
    // A blanked node keeps every running walk's iterator valid; erasing it would leave that walk
    // on a freed node.
    if (mWalkDepth > 0) {
        it->reset();
        mHasBlanks = true;
    } else {
        mChildren.erase(it);
    }
}

void CWidgetComposition::DropBlankEntries()
{
    mChildren.remove(nullptr);
    mHasBlanks = false;
}

void CWidgetComposition::Settle()
{
    if (!mRemoved.empty()) {
        // Dropping may destroy children; their destructors see a consistent composition.
        std::set<WidgetPtr> removed;
        removed.swap(mRemoved);
        for (const WidgetPtr& w : removed) {
            // One listed entry goes per removal; a child removed and added again before this
            // update keeps its other entry.
            auto it = std::find(mChildren.begin(), mChildren.end(), w);
            if (it != mChildren.end())
                EraseEntry(it);
        }
    }
    // A walk in progress keeps its order; the sort waits for the next update after it.
    if (mOrderDirty && mWalkDepth == 0) {
        mOrderDirty = false;
        // std::list::sort is stable, so children of one layer keep their order; higher layers come
        // first.
        mChildren.sort([](const WidgetPtr& a, const WidgetPtr& b) { return a->GetLayer() > b->GetLayer(); });
    }
}

void CWidgetComposition::Draw(Kivo::Graphics* g)
{
    // Restored after the children, so the changes PrepareGraphics makes to g stay within this
    // composition and do not reach siblings drawn later.
    g->SaveState();
    PrepareGraphics(g);
    {
        WalkGuard walking(*this);
        // Back to front by node, so children inserted meanwhile never make one draw twice.
        for (auto it = mChildren.end(); it != mChildren.begin();) {
            --it;
            const WidgetPtr child = *it;
            if (child && child->IsVisible())
                child->Draw(g);
        }
    }
    g->RestoreState();
}

void CWidgetComposition::Update(float elapsed)
{
    // Settling runs even when disabled, so a disabled composition still drops removed children;
    // only the children's own updates are skipped.
    Settle();
    if (!IsEnabled())
        return;
    ForEachChild([&](CBaseWidget& child) {
        child.Update(elapsed);
        return false;
    });
}

void CWidgetComposition::UpdateFrame(float elapsed)
{
    Settle();
    if (!IsEnabled())
        return;
    ForEachChild([&](CBaseWidget& child) {
        child.UpdateFrame(elapsed);
        return false;
    });
}

void CWidgetComposition::OnAdd(CWidgetComposition* composition)
{
    CBaseWidget::OnAdd(composition);
    OnAction("on_add", nullptr);
}

void CWidgetComposition::OnRemove(CWidgetComposition* composition)
{
    OnAction("on_remove", nullptr);
    CBaseWidget::OnRemove(composition);
}

void CWidgetComposition::OnHide(bool hide)
{
    ForEachChild([&](CBaseWidget& child) {
        child.Hide(hide);
        return false;
    });
}

void CWidgetComposition::OnDisable(bool disable)
{
    ForEachChild([&](CBaseWidget& child) {
        child.Disable(disable);
        return false;
    });
}

void CWidgetComposition::CharInput(char character, int modifiers)
{
    Dispatch([&](CBaseWidget& child) {
        child.CharInput(character, modifiers);
        return false;
    });
}

void CWidgetComposition::KeyDown(int key, int modifiers)
{
    Dispatch([&](CBaseWidget& child) {
        child.KeyDown(key, modifiers);
        return false;
    });
}

void CWidgetComposition::KeyUp(int key, int modifiers)
{
    Dispatch([&](CBaseWidget& child) {
        child.KeyUp(key, modifiers);
        return false;
    });
}

void CWidgetComposition::MouseMove(int x, int y)
{
    // Pointer positions are made local before the children see them; key, character and wheel
    // events carry no position and pass unchanged.
    ParentToLocal(x, y);
    Dispatch([&](CBaseWidget& child) {
        child.MouseMove(x, y);
        return false;
    });
}

void CWidgetComposition::MouseDrag(int x, int y)
{
    ParentToLocal(x, y);
    Dispatch([&](CBaseWidget& child) {
        child.MouseDrag(x, y);
        return false;
    });
}

bool CWidgetComposition::MouseDown(int x, int y, int button, int modifiers)
{
    ParentToLocal(x, y);
    // A child's true result only ends the walk; the composition itself always answers false.
    Dispatch([&](CBaseWidget& child) { return child.MouseDown(x, y, button, modifiers); });
    return false;
}

void CWidgetComposition::MouseUp(int x, int y, int button)
{
    ParentToLocal(x, y);
    Dispatch([&](CBaseWidget& child) {
        child.MouseUp(x, y, button);
        return false;
    });
}

bool CWidgetComposition::DoubleClick(int x, int y)
{
    ParentToLocal(x, y);
    Dispatch([&](CBaseWidget& child) { return child.DoubleClick(x, y); });
    return false;
}

void CWidgetComposition::MouseWheel(int delta)
{
    Dispatch([&](CBaseWidget& child) {
        child.MouseWheel(delta);
        return false;
    });
}

namespace {

// Compositions being built from templates on this thread, one inside the other. A widget that
// inherits a template it is part of would otherwise build itself until the stack runs out.
thread_local int tNesting = 0;
// The check runs before a level counts itself, so levels 0 to 63 build and the 65th nested
// composition throws.
constexpr int kMaxNesting = 64;
// The widgets the outermost build has made so far, and its template. Templates whose children
// inherit templates with several children of their own multiply: a few lines would fill memory.
thread_local size_t tBuilt = 0;
thread_local const CLoader::CTemplate* tOutermost = nullptr;

} // namespace

void CWidgetComposition::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    if (tNesting >= kMaxNesting)
        throw std::runtime_error("Widget \"" + t->GetAttribute("id") + "\" (" + t->Name() + ") lies more than " +
                                 std::to_string(kMaxNesting) +
                                 " compositions deep: does it inherit a template it is part of?");
    // Only the outermost build resets the count, so widgets made by nested compositions count
    // toward the same limit.
    if (tNesting == 0) {
        tBuilt = 0;
        tOutermost = t;
    }
    // Restores the depth counter even when a child's build throws.
    struct Level {
        Level() { ++tNesting; }
        ~Level() { --tNesting; }
    } level;
    CLoader::CReadGuard reading;
    const CCreatorRegistry& registry = CCreatorRegistry::Instance();
    for (auto it = t->GetFirstChild(); it.Get(); it.Next()) {
        if (!registry.IsRegistered(it.Get()->Name()))
            continue;
        // Counted before creating, so with a limit of 10000 the 10001st widget raises; an element
        // whose Create returns null still counts, while unregistered elements never do.
        if (++tBuilt > kMaxTemplateWidgets) {
            const std::string id = tOutermost->GetAttribute("id");
            throw std::runtime_error("Template \"" + tOutermost->Name() + "\"" +
                                     (id.empty() ? std::string() : " (\"" + id + "\")") + " builds more than " +
                                     std::to_string(kMaxTemplateWidgets) +
                                     " widgets: do its widgets inherit templates that hold several of them?");
        }
        if (WidgetPtr w = registry.Create(it.Get()))
            AddWidget(w);
    }
    // The common attributes are read only after every child exists.
    CBaseWidget::LoadFromTemplate(t);
}

void CWidgetComposition::OnAction(const std::string&, CBaseWidget*) { }

void CWidgetComposition::OnChildLayerChanged(CBaseWidget*)
{
    mOrderDirty = true;
}

void CWidgetComposition::AddWidget(const WidgetPtr& widget)
{
    if (!widget)
        throw std::logic_error((boost::format("Trying to add NULL widget to composition \"%1%\".") % GetId()).str());
    // Walks up from this composition; a match means the widget is this composition or one of its
    // ancestors, and adding it would close a cycle.
    for (const CBaseWidget* w = this; w; w = w->GetParent())
        if (w == widget.get())
            throw std::logic_error((boost::format("Trying to add widget \"%1%\" to itself or to a composition "
                                                  "inside it (\"%2%\").") %
                                    widget->GetId() % GetId())
                                       .str());
    // Kept so a failed OnAdd can restore the layer directly, without going through SetLayer.
    const uint32_t oldLayer = widget->mLayer;
    // Layer 0 takes the layer of the top-most ordinary child, skipping always-on-top ones and
    // blanks, or 1 when there is none: with children at kAlwaysOnTop, 5 and 3 it gets 5.
    if (widget->GetLayer() == 0) {
        uint32_t layer = 1;
        for (const WidgetPtr& c : mChildren)
            if (c && c->GetLayer() != kAlwaysOnTop) {
                layer = c->GetLayer();
                break;
            }
        widget->SetLayer(layer);
    }
    const uint32_t layer = widget->GetLayer();
    // Inserted before the first child whose layer is not above its own, so a new layer 5 lands in
    // front of an existing 5.
    auto at = std::find_if(mChildren.begin(), mChildren.end(),
                           [&](const WidgetPtr& c) { return c && c->GetLayer() <= layer; });
    auto entry = mChildren.insert(at, widget);
    try {
        widget->OnAdd(this);
    } catch (...) {
        EraseEntry(entry);
        widget->mLayer = oldLayer;
        throw;
    }
}

void CWidgetComposition::AddWidget(CBaseWidget* widget)
{
    if (widget && widget->HasOwner())
        throw std::logic_error((boost::format("Widget \"%1%\" already has an owner; it cannot be adopted by "
                                              "composition \"%2%\".") %
                                widget->GetId() % GetId())
                                   .str());
    // Until the composition holds it, the new owner must not delete it: a failed add leaves the
    // widget to its caller.
    auto keep = std::make_shared<bool>(true);
    // The deleter holds its own share of keep, so clearing the flag after a successful add lets
    // the last share delete the widget; if AddWidget throws, the flag stays set and no share ever
    // deletes it.
    WidgetPtr owned(widget, [keep](CBaseWidget* w) {
        if (!*keep)
            delete w;
    });
    AddWidget(owned);
    *keep = false;
}

bool CWidgetComposition::RemoveWidget(CBaseWidget* widget)
{
    auto it =
        std::find_if(mChildren.begin(), mChildren.end(), [&](const WidgetPtr& c) { return c && c.get() == widget; });
    if (it == mChildren.end())
        return false;
    // Held so the child stays alive through OnRemove; it remains listed until Settle drops it.
    const WidgetPtr child = *it;
    mRemoved.insert(child);
    child->OnRemove(this);
    return true;
}

bool CWidgetComposition::RemoveWidget(const WidgetPtr& widget)
{
    return RemoveWidget(widget.get());
}

bool CWidgetComposition::RemoveWidget(const std::string& id)
{
    const WidgetPtr child = GetWidget(id);
    return child && RemoveWidget(child.get());
}

CWidgetComposition::WidgetPtr CWidgetComposition::GetWidget(const std::string& id) const
{
    for (const WidgetPtr& c : mChildren)
        if (c && c->GetId() == id)
            return c;
    return nullptr;
}

void CWidgetComposition::ClearWidgets()
{
    for (auto it = mChildren.begin(); it != mChildren.end();) {
        // Taken before EraseEntry, which outside a walk erases the current node.
        auto next = std::next(it);
        // A link naming another composition belongs to that one and is left alone.
        if (*it && (*it)->mParent == this)
            (*it)->mParent = nullptr;
        EraseEntry(it);
        it = next;
    }
    mRemoved.clear();
}

void CWidgetComposition::ParentToLocal(int& x, int& y) const
{
    // Held within reach at every level, however deep the tree and far its widgets.
    x = Kivo::PixelOf(double(x) - Kivo::PixelOf(GetRect().mX));
    y = Kivo::PixelOf(double(y) - Kivo::PixelOf(GetRect().mY));
}

void CWidgetComposition::ParentToLocal(float& x, float& y) const
{
    x -= GetRect().mX;
    y -= GetRect().mY;
}

template <class Archive> void CWidgetComposition::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWidget>(*this);
    if (Archive::is_saving::value && mHasBlanks) {
        // Saved from inside a walk: the entries dropped meanwhile are not part of the tree.
        WidgetList children;
        for (const WidgetPtr& c : mChildren)
            if (c)
                children.push_back(c);
        ar& children;
    } else {
        ar& mChildren;
    }
    // Pending removals are stored too, so a loaded tree drops them at its first update.
    ar& mRemoved& mOrderDirty;
    if (Archive::is_loading::value) {
        // A damaged file may hold empty entries; the tree never does.
        mChildren.remove(nullptr);
        mRemoved.erase(nullptr);
        LinkLoadedChildren();
    }
}

void CWidgetComposition::LinkLoadedChildren()
{
    // A child is this composition's while it is listed more often than it waits for removal
    // (removed and added again before an update, it is listed twice). A child that another
    // composition holds as well is refused: the tree is no tree.
    std::map<CBaseWidget*, int> listed;
    // A child listed twice and pending removal once counts 1 and is linked; one listed once and
    // pending removal counts 0 and stays unlinked.
    for (const WidgetPtr& c : mChildren)
        ++listed[c.get()];
    for (const WidgetPtr& r : mRemoved) {
        auto it = listed.find(r.get());
        if (it != listed.end())
            --it->second;
    }
    for (const auto& [child, count] : listed) {
        if (count <= 0)
            continue;
        if (child->mParent && child->mParent != this)
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::pointer_conflict));
        child->mParent = this;
    }
}

template void CWidgetComposition::serialize(serialization::CSaveOArchive&, unsigned);
template void CWidgetComposition::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CWidgetComposition)
