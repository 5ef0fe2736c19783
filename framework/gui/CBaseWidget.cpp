/*
 * Implements the base widget that every framework widget derives from. Drawing, updating and most
 * input handlers do nothing here and are meant to be overridden. Position and size are clamped to
 * placeable values whenever they are set. The parent link is set and cleared only through OnAdd
 * and OnRemove, which throw when the composition is null or is the wrong one. Template loading
 * applies the common attributes through the same virtual setters and hooks that scripts use, and
 * reading a save rejects a rectangle that could not have been set that way.
 */
#include "framework/gui/CBaseWidget.h"

#include "framework/gui/CWidgetComposition.h"
#include "framework/gui/TemplateValues.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/core/Saturate.h"
#include "engine/graphics/Graphics.h"

#include <boost/format.hpp>
#include <boost/serialization/string.hpp>

#include <stdexcept>

namespace zr {
namespace gui {

CBaseWidget::CBaseWidget(const std::string& id, uint32_t layer) : mId(id), mLayer(layer) { }

CBaseWidget::~CBaseWidget() = default;

void CBaseWidget::Draw(Kivo::Graphics*) { }
void CBaseWidget::Update(float) { }
void CBaseWidget::UpdateFrame(float) { }

const std::string& CBaseWidget::GetTypeId() const
{
    // A function-local static, so every call returns a reference to the same string.
    static const std::string type("CBaseWidget");
    return type;
}

void CBaseWidget::MoveTo(float x, float y)
{
    // Each axis is clamped on its own, so an out-of-range x does not affect y.
    mRect.mX = Kivo::ClampPlaceable(x);
    mRect.mY = Kivo::ClampPlaceable(y);
}

void CBaseWidget::Resize(float width, float height)
{
    mRect.mWidth = Kivo::ClampPlaceable(width);
    mRect.mHeight = Kivo::ClampPlaceable(height);
}

Kivo::KivoVector2 CBaseWidget::GetAbsPos() const
{
    Kivo::KivoVector2 pos(mRect.mX, mRect.mY);
    // Only the ancestors' rectangle corners are added. For example, a widget at (10, 5) in a
    // composition at (100, 50) whose parent sits at (0, 0) gives (110, 55).
    for (const CBaseWidget* p = mParent; p; p = p->mParent) {
        pos.x += p->mRect.mX;
        pos.y += p->mRect.mY;
    }
    return pos;
}

bool CBaseWidget::Inside(float x, float y) const
{
    // The rectangle is half-open. For a rect at x 10 with width 20, x 29.9 is inside and x 30 is
    // not. A zero width or height contains no point.
    return x >= mRect.mX && y >= mRect.mY && x < mRect.mX + mRect.mWidth && y < mRect.mY + mRect.mHeight;
}

void CBaseWidget::OnAdd(CWidgetComposition* composition)
{
    if (!composition)
        throw std::logic_error((boost::format("Trying to add widget \"%1%\" to NULL composition.") % mId).str());
    // The check runs before anything is assigned, so a failed add leaves the existing link to the
    // first composition untouched.
    if (mParent)
        throw std::runtime_error((boost::format("When trying to add widget \"%1%\" to composition \"%2%\".\n"
                                                "Widget already added to composition \"%3%\".") %
                                  mId % composition->GetId() % mParent->GetId())
                                     .str());
    mParent = composition;
}

void CBaseWidget::OnRemove(CWidgetComposition* composition)
{
    if (!composition)
        throw std::logic_error((boost::format("Trying to remove widget \"%1%\" from NULL composition.") % mId).str());
    // On a mismatch the throw happens before the link is cleared, so the widget stays attached to
    // its real parent.
    if (composition != mParent)
        throw std::runtime_error((boost::format("When trying to remove widget \"%1%\" from composition \"%2%\".\n"
                                                "Element was not added to that composition.") %
                                  mId % composition->GetId())
                                     .str());
    mParent = nullptr;
}

void CBaseWidget::OnHide(bool) { }
void CBaseWidget::OnDisable(bool) { }
void CBaseWidget::CharInput(char, int) { }
void CBaseWidget::KeyDown(int, int) { }
void CBaseWidget::KeyUp(int, int) { }
void CBaseWidget::MouseMove(int, int) { }

void CBaseWidget::MouseDrag(int x, int y)
{
    // Calls the virtual MouseMove, so a subclass that overrides only MouseMove also receives
    // drags.
    MouseMove(x, y);
}

bool CBaseWidget::MouseDown(int, int, int, int)
{
    return false;
}

void CBaseWidget::MouseUp(int, int, int) { }

bool CBaseWidget::DoubleClick(int, int)
{
    return false;
}

void CBaseWidget::MouseWheel(int) { }

void CBaseWidget::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    std::string text;
    if (t->GetAttribute("id", text))
        mId = text;
    // A layer change notifies the parent, just as SetLayer does, so the parent can re-sort its
    // children.
    if (t->GetAttribute("layer", text)) {
        // A number goes through the int conversion, so "-1" is the top layer as well.
        mLayer = text == "always_on_top" ? kAlwaysOnTop : uint32_t(ParseLeadingInt(text));
        if (mParent)
            mParent->OnChildLayerChanged(this);
    }
    // Width and height start from the current size, so a template that gives only one of them
    // keeps the other. For example, width="200" on a 50 by 30 widget gives Resize(200, 30). The
    // position below follows the same rule.
    float width = mRect.mWidth, height = mRect.mHeight;
    const bool hasWidth = t->GetAttribute("width", width);
    const bool hasHeight = t->GetAttribute("height", height);
    if (hasWidth || hasHeight)
        Resize(width, height);
    float x = mRect.mX, y = mRect.mY;
    const bool hasX = t->GetAttribute("x", x);
    const bool hasY = t->GetAttribute("y", y);
    if (hasX || hasY)
        MoveTo(x, y);
    bool flag = false;
    // The flag is set directly and then the hook is called, which has the same effect as Disable
    // or Hide. The modal flag has no hook.
    if (t->GetAttribute("disabled", flag)) {
        mDisabled = flag;
        OnDisable(flag);
    }
    if (t->GetAttribute("modal", flag))
        mModal = flag;
    if (t->GetAttribute("visible", flag)) {
        mVisible = flag;
        OnHide(!flag);
    }
}

void CBaseWidget::PrepareGraphics(Kivo::Graphics* g)
{
    // The clip is set in parent coordinates, before the translation moves the origin to the
    // widget's corner. Everything drawn afterwards uses local coordinates.
    if (mClip)
        g->ClipToRect(Kivo::PixelOf(mRect.mX), Kivo::PixelOf(mRect.mY), Kivo::PixelOf(mRect.mWidth),
                      Kivo::PixelOf(mRect.mHeight));
    g->Translate(mRect.mX, mRect.mY);
}

void CBaseWidget::SetLayer(uint32_t layer)
{
    mLayer = layer;
    if (mParent)
        mParent->OnChildLayerChanged(this);
}

void CBaseWidget::Hide(bool hide)
{
    mVisible = !hide;
    // The flag is set before the hook runs, so OnHide already sees the new visibility.
    OnHide(hide);
}

void CBaseWidget::Disable(bool disable)
{
    mDisabled = disable;
    OnDisable(disable);
}

template <class Archive> void CBaseWidget::serialize(Archive& ar, unsigned)
{
    // The order of the fields is the archive format, so saving and loading must list them
    // identically.
    ar& mId& mLayer;
    // A save is outside input: the link is read as written but set again by the composition
    // whose list holds the widget (CWidgetComposition::serialize), so it never names an object
    // that no one holds.
    CWidgetComposition* parent = mParent;
    serialization::SerializeReference(ar, parent);
    if (Archive::is_loading::value)
        mParent = nullptr;
    ar& mRect& mDisabled& mVisible& mModal& mClip;
    // The check runs only after the whole rectangle has been read. A failing save throws, leaving
    // the out-of-range values in the widget.
    if (Archive::is_loading::value &&
        !(Kivo::Placeable(mRect.mX) && Kivo::Placeable(mRect.mY) && Kivo::Placeable(mRect.mWidth) &&
          Kivo::Placeable(mRect.mHeight)))
        throw std::runtime_error("a widget lies outside any screen");
}

// Only these two archive types are instantiated for this template.
template void CBaseWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CBaseWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr
