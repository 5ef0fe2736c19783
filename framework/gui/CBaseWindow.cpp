/*
 * Implements the framework window. A background image widget is built as a child, and the window
 * is sized to match it. A left press on a spot with no enabled child records the grab point, and
 * MouseDrag turns each later pointer position into a move while keeping part of the window on
 * screen. MouseMove and MouseUp end the drag. WaitForResult pumps the application loop until
 * ReturnResult stores a value, and the destructor unregisters the window from every loader that
 * holds it.
 */
#include "framework/gui/CBaseWindow.h"

#include "framework/serialization/ArchiveExport.h"

#include "engine/app/KivoAppBase.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

namespace zr {
namespace gui {
namespace {

// Pixels of a dragged window that stay on the screen on every side.
constexpr float kKeepOnScreen = 50;

} // namespace

CBaseWindow::CBaseWindow() = default;

CBaseWindow::CBaseWindow(const CImage& background, const std::string& id, uint32_t layer)
    : CWidgetComposition(id, layer), mMoveable(true)
{
    // The background is set first, so the Resize below can read its size and then pass that same
    // size back to it at (0, 0).
    SetModal(true);
    SetBackground(background);
    Resize(mBackground->GetRect().mWidth, mBackground->GetRect().mHeight);
}

CBaseWindow::CBaseWindow(const CLoader::CTemplate* t)
{
    LoadFromTemplate(t);
}

CBaseWindow::~CBaseWindow()
{
    // A loader goes away only after telling its windows, so these are alive.
    for (CLoader* loader : mLoaders)
        loader->ForgetWindow(this);
    mBackground.reset();
}

void CBaseWindow::SetBackground(const CImage& image)
{
    // Each call adds a new child. LoadFromTemplate clears the children first, so an old background
    // is not left beside the new one.
    mBackground = std::make_shared<CImageWidget>(image, std::string(), 0);
    mBackground->GetImage().AddFlags(CImage::box_image);
    AddWidget(mBackground);
}

const std::string& CBaseWindow::GetTypeId() const
{
    static const std::string type("CBaseWindow");
    return type;
}

void CBaseWindow::MoveTo(float x, float y)
{
    CBaseWidget::MoveTo(x, y);
}

void CBaseWindow::Resize(float width, float height)
{
    CBaseWidget::Resize(width, height);
    // A window read from a save starts without a background, hence the guard.
    if (mBackground) {
        mBackground->Resize(width, height);
        mBackground->MoveTo(0, 0);
    }
}

void CBaseWindow::LoadFromTemplate(const CLoader::CTemplate* t)
{
    if (!t)
        return;
    ClearWidgets();
    std::string back;
    t->GetAttribute("back", back);
    SetBackground(CImage(back));
    // The window takes the background's size before the generic attributes are read by the base
    // loader below.
    Resize(mBackground->GetRect().mWidth, mBackground->GetRect().mHeight);
    // When the attribute is missing, mMoveable keeps its current value, which is false for a
    // template-built window.
    t->GetAttribute("moveable", mMoveable);
    CWidgetComposition::LoadFromTemplate(t);
}

bool CBaseWindow::MouseDown(int x, int y, int button, int modifiers)
{
    // Children get the press first, and a child that takes it stops both the drag and the checks
    // below.
    if (CWidgetComposition::MouseDown(x, y, button, modifiers))
        return true;
    if (!Inside(float(x), float(y)) || button != 0)
        return false;
    // mDragStart is stored in window coordinates. For a window at (100, 100), a press at parent
    // (130, 110) stores (30, 10).
    mDragging = false;
    ParentToLocal(x, y);
    for (const WidgetPtr& child : GetChildren())
        if (child && child->IsEnabled() && child->Inside(float(x), float(y)))
            return true; // a press on an enabled child starts no drag
    if (mMoveable) {
        mDragging = true;
        mDragStart = CIntVector(x, y);
    }
    // A left press inside is swallowed even when the window is not moveable.
    return true;
}

void CBaseWindow::MouseDrag(int x, int y)
{
    CWidgetComposition::MouseDrag(x, y);
    if (!mDragging)
        return;
    if (!mMoveable) {
        mDragging = false;
        return;
    }
    // Subtracting the grab point gives the new origin that keeps it under the cursor. With the
    // example above, a drag to (200, 150) gives (170, 140).
    float nx = float(x - mDragStart.x), ny = float(y - mDragStart.y);
    // The window is moved first so that GetAbsPos reflects the new spot, then corrected by the
    // second MoveTo. Without an application there is no screen limit.
    MoveTo(nx, ny);
    if (const Kivo::KivoAppBase* app = Kivo::gApp) {
        const Kivo::KivoVector2 abs = GetAbsPos();
        const float w = GetRect().mWidth, h = GetRect().mHeight;
        const float screenW = float(app->Width()), screenH = float(app->Height());
        // For example, with width 200 and abs.x at -180 the right edge is at 20, so nx grows by
        // 30. On an 800-wide screen, abs.x 780 pulls nx back by 30.
        if (abs.x + w < kKeepOnScreen)
            nx += kKeepOnScreen - (abs.x + w);
        if (abs.x > screenW - kKeepOnScreen)
            nx -= abs.x - (screenW - kKeepOnScreen);
        if (abs.y + h < kKeepOnScreen)
            ny += kKeepOnScreen - (abs.y + h);
        if (abs.y > screenH - kKeepOnScreen)
            ny -= abs.y - (screenH - kKeepOnScreen);
        MoveTo(nx, ny);
    }
}

void CBaseWindow::MouseMove(int x, int y)
{
    CWidgetComposition::MouseMove(x, y);
    // A move with no button held ends any drag, even one whose button-up was never seen.
    mDragging = false;
}

void CBaseWindow::MouseUp(int x, int y, int button)
{
    CWidgetComposition::MouseUp(x, y, button);
    mDragging = false;
}

void CBaseWindow::Close()
{
    if (CWidgetComposition* parent = GetParent())
        parent->RemoveWidget(this);
}

int CBaseWindow::WaitForResult(bool close)
{
    // The loop runs the whole tree: a script may close this window and its parent drop it.
    const std::shared_ptr<CBaseWidget> keepAlive = weak_from_this().lock();
    if (Kivo::KivoAppBase* app = Kivo::gApp) {
        // PumpOnce runs before the result test, so a result set earlier does not skip the first
        // step.
        while (app->PumpOnce(nullptr) && app->GetWidgetManager() && mResult == kNoResult) { }
    }
    if (close)
        Close();
    return mResult;
}

template <class Archive> void CBaseWindow::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CWidgetComposition>(*this);
    // mLoaders is not saved, so a window read from a save is registered with no loader.
    ar& mBackground& mDragging& mDragStart& mMoveable& mResult;
}

template void CBaseWindow::serialize(serialization::CSaveOArchive&, unsigned);
template void CBaseWindow::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CBaseWindow)
