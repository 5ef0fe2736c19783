/*
 * Implements the hole. InsertShape records the shape's colour, marks the hole filled and pending,
 * and asks a parent stripe to paint it into the stripe picture, which then sets the state to
 * painted. Flash computes a middle colour and a half range once; UpdateFrame advances the timer
 * and ends a requested stop; FlashColor turns the timer into a colour, and Draw tints the
 * catalogue mask with it beneath the children. The bonus is a child widget that SetBonus replaces.
 */
#include "game/board/CHole.h"

#include "game/board/BoardServices.h"
#include "game/board/CBonus.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/ShapeLoader.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/lua/CLuaRefSerializator.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cmath>
#include <exception>

namespace kx {

CHole::CHole() = default;

// The default bonus is held but never added as a child widget.
CHole::CHole(int shapeId) : mBonus(std::make_shared<CBonus>()), mShapeId(shapeId) { }

CHole::~CHole() = default;

void CHole::MouseMove(int, int) { }

void CHole::SetBonus(const CBonus& bonus)
{
    try {
        // The old bonus leaves the children first; its shared pointer is dropped at the assignment
        // below.
        if (mBonus)
            RemoveWidget(mBonus.get());
        mBonus = std::make_shared<CBonus>(bonus);
        AddWidget(mBonus);
        const zr::gui::CIntVector size = mBonus->GetImage().GetImageSize();
        // Centres the bonus in hole coordinates with integer halves of the image size: hole width
        // 64 and image width 25 give 32 - 12 = 20.
        mBonus->MoveTo(GetRect().mWidth * 0.5f - float(size.x / 2), GetRect().mHeight * 0.5f - float(size.y / 2));
    } catch (const std::exception& e) {
        ShowGameMessage(std::string("Cannot add widget to CHole!: ") + e.what());
    }
}

bool CHole::InsertShape(const std::shared_ptr<CShape>& shape)
{
    // A marked hole refuses even a fitting shape until InsertShapeInMarked clears the mark.
    if (mMarked || !shape || shape->GetShapeID() == -1 || mFilled)
        return false;
    mFilled = true;
    mShapeColor = shape->GetColor();
    // Filling ends any flash at once.
    mFlashTimer = mFlashPeriod = 0;
    // Pending means the stripe still has to paint the shape; without a stripe parent the state
    // stays pending until some stripe's GenerateImage paints every filled hole.
    mPaintState = kPending;
    if (CStripe* stripe = dynamic_cast<CStripe*>(GetParent()))
        stripe->DrawShapeInHoleIfPending(this);
    return true;
}

bool CHole::InsertShapeInMarked(const std::shared_ptr<CShape>& shape)
{
    mMarked = false;
    return InsertShape(shape);
}

void CHole::Flash(float period, const Kivo::Color& a, const Kivo::Color& b)
{
    // A flash already running keeps its period and colours.
    if (mFlashPeriod != 0 || mFlashTimer != 0)
        return;
    mFlashPeriod = period;
    mFlashTimer = 0;
    // Integer halves truncate toward zero, as C++ division does.
    mFlashHalfRange = Kivo::Color((b.mRed - a.mRed) / 2, (b.mGreen - a.mGreen) / 2, (b.mBlue - a.mBlue) / 2,
                                  (b.mAlpha - a.mAlpha) / 2);
    mFlashMiddle = Kivo::Color(a.mRed + mFlashHalfRange.mRed, a.mGreen + mFlashHalfRange.mGreen,
                               a.mBlue + mFlashHalfRange.mBlue, a.mAlpha + mFlashHalfRange.mAlpha);
}

void CHole::StopFlash(bool immediately)
{
    if (immediately) {
        // Zeroing both fields also makes IsFlashing false at once.
        mFlashTimer = mFlashPeriod = 0;
    } else {
        mStopRequested = true;
        // The stop waits for the next whole period: with period 1000 and timer 2300, the flash
        // ends once the timer reaches 3000.
        mStopTime = mFlashTimer;
    }
}

void CHole::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
    // A period of 0 means not flashing.
    if (mFlashPeriod == 0)
        return;
    // The timer is never wrapped; FlashColor takes it modulo the period.
    mFlashTimer += elapsed;
    if (mStopRequested && std::trunc(mFlashTimer / mFlashPeriod) > std::trunc(mStopTime / mFlashPeriod))
        mFlashTimer = mFlashPeriod = 0;
}

Kivo::Color CHole::FlashColor() const
{
    // A period under one millisecond has no phase: the colour stays at A.
    const int period = int(mFlashPeriod);
    float phase = 0;
    if (period > 0)
        phase = float(int(mFlashTimer) % period) / mFlashPeriod * 6.283f;
    // The negated cosine puts phase 0 at colour A and half a period at colour B; at the quarter
    // period of the example, k is near 0 and the colour is the middle one.
    const float k = -std::cos(phase);
    // Each channel is clamped to 0..255.
    auto channel = [&](int half, int middle) { return std::clamp(int(float(half) * k) + middle, 0, 255); };
    return Kivo::Color(
        channel(mFlashHalfRange.mRed, mFlashMiddle.mRed), channel(mFlashHalfRange.mGreen, mFlashMiddle.mGreen),
        channel(mFlashHalfRange.mBlue, mFlashMiddle.mBlue), channel(mFlashHalfRange.mAlpha, mFlashMiddle.mAlpha));
}

void CHole::Draw(Kivo::Graphics* g)
{
    if (mFlashPeriod != 0) {
        g->SaveState();
        // With no mask id or no loaded mask picture, nothing is drawn for the flash.
        const std::string mask = ShapeLoader_GetMask(mShapeId);
        Kivo::Image* image = mask.empty() ? nullptr : zr::gui::FindImageById(mask);
        if (image) {
            g->SetColor(FlashColor());
            g->SetTintImages(true);
            // The mask is drawn at the hole's corner in parent coordinates, before the children,
            // so the bonus lies on top.
            g->DrawImageSubpixel(image, GetRect().mX, GetRect().mY);
        }
        g->RestoreState();
    }
    CWidgetComposition::Draw(g);
}

template <class Archive> void CHole::serialize(Archive& ar, unsigned)
{
    // This field order is the save format.
    ar& mFilled& mBonus& mShapeId& mReserved& mPaintState& mFlashTimer& mFlashPeriod& mStopRequested& mStopTime&
        mFlashMiddle& mFlashHalfRange& mShapeColor& mMarked;
    // The Lua pointer goes through its own serializator instead of being written as a plain field.
    zr::lua::CLuaRefSerializator lua(mLua);
    ar& lua;
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
}

template void CHole::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CHole::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CHole)
