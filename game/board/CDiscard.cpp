/*
 * A bin widget built from a template: LoadFromTemplate makes the glow and door child pictures and
 * sizes the bin to the door. Update drives three clocks: the busy time since Pause, the door run
 * that DiscardShape or Pause starts, and the glow fade that follows the hover state MouseMove
 * tracks. Draw clips everything to the door's place, so the raised door stays out of sight. The
 * glow fade time comes from the constants group "discard" through a callback registered during
 * static initialisation.
 */
#include "game/board/CDiscard.h"

#include "game/core/CConstants.h"
#include "game/board/BoardServices.h"
#include "game/board/CShape.h"

#include "framework/gui/CImageWidget.h"
#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace kx {
namespace {

constexpr uint32_t kGlowLayer = 3;
constexpr uint32_t kDoorLayer = 4;

float ReadNumber(CConstants::Group& values, const char* name, float fallback)
{
    auto it = values.find(name);
    // A missing name gives the fallback; a value that atof cannot read gives 0.
    return it == values.end() ? fallback : float(std::atof(it->second.c_str()));
}

void ReadGlowTime(CConstants::Group& values)
{
    CDiscard::GlowTime() = ReadNumber(values, "glow_time", 100);
}

const bool kGlowTimeRegistered = (RegisterConstantsCallback("discard", &ReadGlowTime), true);

} // namespace

float& CDiscard::GlowTime()
{
    static float glowTime = 100;
    return glowTime;
}

CDiscard::CDiscard() = default;

CDiscard::CDiscard(const zr::gui::CLoader::CTemplate* t)
{
    (void)kGlowTimeRegistered;
    LoadFromTemplate(t);
}

CDiscard::~CDiscard() = default;

void CDiscard::LoadFromTemplate(const zr::gui::CLoader::CTemplate* t)
{
    CWidgetComposition::LoadFromTemplate(t);
    if (!t)
        return;
    t->GetAttribute("timeout", mTimeout);
    // Starts equal to the time-out, so IsReady turns true as soon as any time passes.
    mSinceDiscard = mTimeout;
    mDoorTime = ReadNumber(CConstants::Instance().GetGroup("discard"), "door_time", 0);
    t->GetAttribute("image", mDoorImage);
    t->GetAttribute("image_glow", mGlowImage);
    // One past the door time, so Update leaves the door still until DiscardShape or Pause resets
    // the timer.
    mDoorTimer = mDoorTime + 1;
    try {
        // Any earlier door and glow pictures are removed first, so loading again leaves exactly
        // one of each.
        if (mGlow)
            RemoveWidget(mGlow.get());
        mGlow.reset();
        auto glow = std::make_shared<zr::gui::CImageWidget>(mGlowImage, std::string(), kGlowLayer);
        AddWidget(glow);
        mGlow = glow;
        if (mDoor)
            RemoveWidget(mDoor.get());
        mDoor.reset();
        auto door = std::make_shared<zr::gui::CImageWidget>(mDoorImage, std::string(), kDoorLayer);
        AddWidget(door);
        mDoor = door;
        mDoorRect = Kivo::FRect(0, 0, door->GetRect().mWidth, door->GetRect().mHeight);
        // Raised: above the door's place, where the drawing clip hides it.
        door->MoveTo(mDoorRect.mX, mDoorRect.mY - mDoorRect.mHeight);
        Resize(mDoorRect.mWidth, mDoorRect.mHeight);
    } catch (const std::exception& e) {
        ShowGameMessage(e.what());
    }
}

void CDiscard::Pause()
{
    mSinceDiscard = 0;
    mDoorTimer = 0;
}

void CDiscard::DropShape()
{
    if (mShape)
        RemoveWidget(mShape.get());
    mShape.reset();
}

void CDiscard::DiscardShape(const std::shared_ptr<CShape>& shape)
{
    if (!mDoor || !shape)
        return;
    mDoorTimer = 0;
    DropShape();
    // One layer under the door: 4 - 1 = 3, the glow's layer.
    shape->SetLayer(mDoor->GetLayer() - 1);
    AddWidget(shape);
    mShape = shape;
    shape->MoveTo(GetRect().mWidth * 0.5f - shape->GetRect().mWidth * 0.5f,
                  GetRect().mHeight * 0.5f - shape->GetRect().mHeight * 0.5f);
}

void CDiscard::Update(float elapsed)
{
    CWidgetComposition::Update(elapsed);
    mSinceDiscard += elapsed;
    mDoorTimer += elapsed;

    const float glowTime = GlowTime();
    // The glow timer climbs while the mouse hovers and falls otherwise, held between 0 and the
    // glow time. With a glow time of 100 ms, 40 ms of hover gives an alpha of int(40 * 255 / 100)
    // = 102.
    mGlowTimer = std::clamp(mGlowTimer + (mMouseOver ? elapsed : -elapsed), 0.0f, std::max(glowTime, 0.0f));
    if (mGlow) {
        int alpha = 0;
        if (glowTime <= 0) // no fade: the glow is on while the mouse is over the bin
            alpha = mMouseOver ? 255 : 0;
        else if (mGlowTimer >= glowTime)
            alpha = 255;
        else if (mGlowTimer > 0)
            alpha = int(mGlowTimer * 255.0f / glowTime);
        mGlow->GetImage().SetColor(Kivo::Color(255, 255, 255, alpha));
    }

    // A door time of 0 never runs the door. The door comes down during the first half and goes
    // back up in the second, dropping the shape there. For example, with a door time of 1000, a
    // height of 100 and y0 of 0, y is -50 at 250 ms, 0 at 500 ms, -50 at 750 ms and -100 at 1000
    // ms.
    if (mDoor && mDoorTime != 0 && mDoorTimer <= mDoorTime) {
        const float half = mDoorTime * 0.5f;
        const float h = mDoor->GetRect().mHeight;
        const float y0 = mDoorRect.mY;
        float y;
        if (mDoorTimer < half) {
            y = mDoorTimer * h / half + (y0 - h);
        } else {
            DropShape();
            y = y0 - (mDoorTimer - half) * h / half;
        }
        mDoor->MoveTo(mDoorRect.mX, y);
    }
}

void CDiscard::MouseMove(int x, int y)
{
    CWidgetComposition::MouseMove(x, y);
    const bool over = Inside(float(x), float(y));
    // The sound plays only on entering the bin, not on every move inside it.
    const bool entered = over && !mMouseOver;
    mMouseOver = over;
    if (entered)
        PlayGameSound("sound_discard_over");
}

void CDiscard::CallScript(int x, int y, int button, const char* function)
{
    // Presses and releases with button 2 are ignored, as is any call made before SetLua.
    if (Inside(float(x), float(y)) && button != 2 && mLua)
        zr::lua::CallLuaFunction(mLua, function);
}

bool CDiscard::MouseDown(int x, int y, int button, int)
{
    CallScript(x, y, button, "on_discard_mouse_down");
    // Reports false whatever the script did.
    return false;
}

void CDiscard::MouseUp(int x, int y, int button)
{
    CallScript(x, y, button, "on_discard_mouse_up");
}

void CDiscard::Draw(Kivo::Graphics* g)
{
    const Kivo::FRect& r = GetRect();
    g->SaveState();
    // The door's own place, not where the door is now: a raised door is not seen.
    g->ClipToRect(int(mDoorRect.mX + r.mX), int(mDoorRect.mY + r.mY), int(mDoorRect.mWidth), int(mDoorRect.mHeight));
    CWidgetComposition::Draw(g);
    g->RestoreState();
}

template <class Archive> void CDiscard::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mDoor& mGlow& mShape& mTimeout& mSinceDiscard& mDoorTime& mDoorTimer& mDoorImage& mGlowImage& mMouseOver&
        mGlowTimer& mDoorRect;
    zr::lua::CLuaRefSerializator lua(mLua);
    ar& lua;
}

template void CDiscard::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CDiscard::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CDiscard)
