/*
 * A container widget that holds at most one shape as its child and keeps it centred on a pointer
 * position fed by mouse moves, drags or UpdateCoords. SetShape and ClearShape adopt and release
 * the shape. HideShape starts an alpha fade that UpdateFrame runs down each frame.
 */
#include "game/board/CCursor.h"

#include "game/board/BoardServices.h"
#include "game/board/CShape.h"

#include "framework/serialization/ArchiveExport.h"

#include "engine/app/KivoAppBase.h"
#include "engine/widgets/WidgetManager.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <exception>

namespace kx {

CCursor::CCursor() = default;

CCursor::CCursor(const zr::gui::CLoader::CTemplate* t)
{
    LoadFromTemplate(t);
}

CCursor::~CCursor() = default;

void CCursor::MoveToPoint(float x, float y)
{
    mX = x;
    mY = y;
    // Centring example: a 40 by 20 shape at the point (100, 50) is moved to (80, 40).
    if (mShape)
        mShape->MoveTo(x - mShape->GetRect().mWidth * 0.5f, y - mShape->GetRect().mHeight * 0.5f);
}

bool CCursor::SetShape(const std::shared_ptr<CShape>& shape)
{
    try {
        // Refused rather than dropping the held shape: it would vanish from the board.
        if (mShape)
            return false;
        if (!shape)
            return false;
        // If AddWidget throws, mShape stays empty and the error is shown.
        AddWidget(shape);
        mShape = shape;
        MoveToPoint(mX, mY);
        return true;
    } catch (const std::exception& e) {
        ShowGameMessage(std::string("Error in SetShape: ") + e.what());
    }
    return false;
}

void CCursor::ClearShape()
{
    try {
        if (mShape)
            RemoveWidget(mShape.get());
    } catch (const std::exception& e) {
        ShowGameMessage(std::string("Error in ClearShape: ") + e.what());
    }
    // Ends any fade, so UpdateFrame stops touching a shape that is gone. The shape is released
    // even if its removal threw.
    mFadeDuration = 0;
    mShape.reset();
}

void CCursor::HideShape(float duration)
{
    mFadeLeft = mFadeDuration = duration;
}

void CCursor::UpdateCoords()
{
    Kivo::KivoAppBase* app = Kivo::gApp;
    if (!app || !app->GetWidgetManager())
        return;
    // The engine's position is the screen's; moves reach the piece in its parent's coordinates.
    float x = float(app->GetWidgetManager()->mouseX), y = float(app->GetWidgetManager()->mouseY);
    if (GetParent()) {
        const Kivo::KivoVector2 origin = GetParent()->GetAbsPos();
        x -= origin.x;
        y -= origin.y;
    }
    MoveToPoint(x, y);
}

void CCursor::MouseMove(int x, int y)
{
    MoveToPoint(float(x), float(y));
    CWidgetComposition::MouseMove(x, y);
}

void CCursor::MouseDrag(int x, int y)
{
    MoveToPoint(float(x), float(y));
    CWidgetComposition::MouseDrag(x, y);
}

void CCursor::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
    if (mFadeDuration <= 0)
        return;
    // Fade example: with a duration of 400, 100 ms in leaves 300 and an alpha of int(300 / 400 *
    // 255) = 191. At 0 the fade stops and the shape keeps alpha 0.
    mFadeLeft = std::max(mFadeLeft - elapsed, 0.0f);
    if (mShape)
        mShape->GetImage().SetColor(Kivo::Color(255, 255, 255, int(mFadeLeft / mFadeDuration * 255.0f)));
    if (mFadeLeft <= 0)
        mFadeDuration = 0;
}

void CCursor::Draw(Kivo::Graphics* g)
{
    if (IsEnabled())
        CWidgetComposition::Draw(g);
}

template <class Archive> void CCursor::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    // The shape goes through its shared pointer along with the fade state, so a fade in progress
    // continues after loading.
    ar& mShape& mX& mY& mFadeLeft& mFadeDuration;
}

template void CCursor::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CCursor::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CCursor)
