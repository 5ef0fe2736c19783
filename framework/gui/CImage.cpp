/*
 * Draws a picture resource through a handle that also holds its size, source rectangle, animation
 * clock, play count, rotation, scale, tint and flags. Update advances the clock and counts
 * finished plays; Draw checks placement, picks the current cel and goes to DrawStraight or
 * DrawRotatedCel, which both check the source rectangle in Drawable and hold the drawing state in
 * a DrawScope. The setters and load keep values finite and placeable. Saving writes the resource
 * id and the drawing values; loading looks the id up again.
 */
#include "framework/gui/CImage.h"

#include "framework/gui/ResourceAccess.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/app/KivoAppBase.h"
#include "engine/core/Saturate.h"
#include "engine/graphics/CelAnimation.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageTransform.h"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/string.hpp>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace zr {
namespace gui {
namespace {

// Plain white means the picture is drawn without tint.
const Kivo::Color kUntinted(255, 255, 255, 255);

bool DrawsIn3D()
{
    // Without an application object, drawing takes the non-3D paths.
    return Kivo::gApp && Kivo::gApp->Is3DAccelerated();
}

float Finite(float v)
{
    // NaN and infinities become 0.
    return std::isfinite(v) ? v : 0.0f;
}

} // namespace

CImage::CImage(Kivo::Image* image)
{
    SetImage(image);
}

CImage::CImage(const std::string& id)
{
    SetImage(id);
}

void CImage::SetImage(const std::string& id)
{
    SetImage(FindImageById(id));
    // Set after the pointer form, which clears it; an unknown id is kept even though the picture
    // is null.
    mId = id;
}

void CImage::SetImage(Kivo::Image* image)
{
    mImage = image;
    mId.clear();
    const CIntVector natural = GetImageSize();
    // Only zero values are filled in: a handle first given a 64x32 picture keeps size 64x32 when a
    // 128x128 picture is set later.
    if (mSourceRect == Kivo::Rect())
        mSourceRect = Kivo::Rect(0, 0, natural.x, natural.y);
    if (mSize == CIntVector())
        mSize = natural;
}

void CImage::Resize(int width, int height)
{
    mSize = CIntVector(Kivo::PixelOf(width), Kivo::PixelOf(height));
}

void CImage::SetCenterPos(float x, float y)
{
    mCenterPos = Kivo::KivoVector2(Kivo::ClampPlaceable(x), Kivo::ClampPlaceable(y));
}

void CImage::SetAngle(float radians)
{
    mAngle = Finite(radians);
}

void CImage::SetScale(float scale)
{
    mScale = Kivo::ClampPlaceable(scale);
}

void CImage::SetTime(float ms)
{
    mTime = Finite(ms);
}

CIntVector CImage::GetImageSize() const
{
    return mImage ? CIntVector(mImage->GetCelWidth(), mImage->GetHeight()) : CIntVector();
}

bool CImage::IsAnimated() const
{
    return mImage && mImage->mAnimInfo;
}

void CImage::PlayAnimationTimes(int n)
{
    // The clock restarts only when no plays are pending; the count is replaced by n, not added to.
    if (mPlaysLeft <= 0)
        mTime = 0;
    RemFlags(stop_animation);
    mPlaysLeft = n;
}

void CImage::RandomizeTime()
{
    if (IsAnimated() && mImage->mAnimInfo->mTotalTime > 0)
        mTime = float(std::rand() % mImage->mAnimInfo->mTotalTime);
}

int CImage::GetCurrentFrame() const
{
    if (!mImage)
        return -1;
    if (!mImage->mAnimInfo)
        return 0;
    const Kivo::CelAnimation& anim = *mImage->mAnimInfo;
    const int frames = anim.mFrameMap.empty() ? anim.mNumFrames : int(anim.mFrameMap.size());
    // A Once animation past its end holds its last frame.
    if (anim.mType == Kivo::CelAnimation::Once && mTime >= float(anim.mTotalTime))
        return frames > 0 ? frames - 1 : 0;
    // An animation without length shows its first frame.
    if (anim.mTotalTime <= 0)
        return 0;
    int t = Kivo::SaturatedInt(mTime) % anim.mTotalTime;
    if (t < 0)
        t += anim.mTotalTime;
    if (!anim.mPerFrameDelay.empty())
        return anim.FindFrameByTime(t);
    if (anim.mFrameDelay <= 0 || anim.mNumFrames <= 0)
        return 0;
    // With t = 750, a delay of 100 and 5 frames: 750 / 100 = 7, 7 % 5 = 2.
    return (t / anim.mFrameDelay) % anim.mNumFrames;
}

int CImage::GetFrameCount() const
{
    if (!IsAnimated())
        return 0;
    const Kivo::CelAnimation& anim = *mImage->mAnimInfo;
    return anim.mFrameMap.empty() ? anim.mNumFrames : int(anim.mFrameMap.size());
}

void CImage::Update(float elapsed)
{
    // The clock runs even when nothing is playing, since unbounded animation reads it too.
    mTime += elapsed;
    if (!IsAnimated() || mPlaysLeft <= 0)
        return;
    const int t = Kivo::SaturatedInt(mTime);
    const int total = mImage->mAnimInfo->mTotalTime;
    // Still within the current period, so no play has finished.
    if (total > 0 && t < total)
        return;
    // An animation without length has played all its periods at once.
    if (total > 0)
        mPlaysLeft -= t / total;
    if (total <= 0 || mPlaysLeft <= 0) {
        AddFlags(stop_animation);
        mTime = 0;
        mPlaysLeft = 0;
    } else {
        mTime = float(t % total);
    }
}

int CImage::CurrentCel() const
{
    int cel = 0;
    // A stopped animation keeps cel 0.
    if (IsAnimated() && !(mFlags & stop_animation))
        cel = mImage->GetAnimationCel(Kivo::SaturatedInt(mTime));
    if ((mFlags & backward_animation) && IsAnimated())
        cel = mImage->mNumCols - cel - 1;
    // Cels run backwards along one row; a picture of several rows has no such cel.
    return cel < 0 ? 0 : cel;
}

Kivo::Rect CImage::SourceOf(int cel) const
{
    // An animated picture draws from the cel's rectangle; mSourceRect is used only for still
    // pictures.
    return IsAnimated() ? mImage->GetCelRect(cel) : mSourceRect;
}

bool CImage::Placed(float x, float y) const
{
    // The scaled size is checked as well as the position.
    return mImage && Kivo::Placeable(x) && Kivo::Placeable(y) && Kivo::Placeable(float(mSize.x) * mScale) &&
        Kivo::Placeable(float(mSize.y) * mScale);
}

void CImage::Draw(Kivo::Graphics* g, float x, float y) const
{
    if (!Placed(x, y))
        return;
    const int cel = CurrentCel();
    if (mAngle == 0)
        DrawStraight(g, cel, x, y);
    else
        DrawRotatedCel(g, cel, x, y, mAngle, mCenterPos.x, mCenterPos.y);
}

void CImage::DrawRotated(Kivo::Graphics* g, float x, float y, float angle) const
{
    if (!Placed(x, y))
        return;
    const int cel = CurrentCel();
    const Kivo::Rect source = SourceOf(cel);
    // The cel's half size is the centre, whatever mCenterPos holds.
    DrawRotatedCel(g, cel, x, y, angle, float(source.mWidth) / 2, float(source.mHeight) / 2);
}

namespace {

// The drawing state of one handle draw: saved, tinted when the colour is not plain white, and
// restored when the draw ends. False when nothing is to be drawn.
class DrawScope {
public:
    DrawScope(Kivo::Graphics* g, const Kivo::Color& color) : mG(g)
    {
        mG->SaveState();
        if (color != kUntinted) {
            mG->SetTintImages(true);
            mG->SetColor(color);
        }
    }
    // Restores the state on every return path of the draw.
    ~DrawScope() { mG->RestoreState(); }

private:
    Kivo::Graphics* mG;
};

} // namespace

bool CImage::Drawable(int cel, Kivo::Rect& source) const
{
    // An empty source rectangle or a zero size draws nothing.
    if ((mSourceRect.mWidth == 0 && mSourceRect.mHeight == 0) || mSize.x == 0 || mSize.y == 0)
        return false;
    source = SourceOf(cel);
    // A source rectangle outside the picture would make the blitters read outside its pixels.
    const Kivo::Rect& s = source;
    // The right and bottom limits are compared as picture size minus source size: a 100 pixel wide
    // picture rejects a source at x = 80 with width 30, since 80 > 70.
    return s.mX >= 0 && s.mY >= 0 && s.mWidth >= 0 && s.mHeight >= 0 && s.mX <= mImage->GetWidth() - s.mWidth &&
        s.mY <= mImage->GetHeight() - s.mHeight;
}

void CImage::DrawStraight(Kivo::Graphics* g, int cel, float x, float y) const
{
    Kivo::Rect source;
    if (!Drawable(cel, source))
        return;
    DrawScope scope(g, mColor);
    // Scaled size is floored: size 50 at scale 1.5 draws 75 pixels.
    const int w = Kivo::PixelOf(std::floor(float(mSize.x) * mScale));
    const int h = Kivo::PixelOf(std::floor(float(mSize.y) * mScale));
    if (mFlags & center_pos) {
        x -= float(w) * 0.5f;
        y -= float(h) * 0.5f;
    }
    const Kivo::Rect dest(Kivo::PixelOf(x), Kivo::PixelOf(y), w, h);
    if (mFlags & box_image) {
        const CIntVector natural = GetImageSize();
        // The whole picture uses the box form without a source rectangle.
        if (source.mWidth == natural.x && source.mHeight == natural.y)
            g->DrawTiledBox(dest, mImage);
        else
            g->DrawTiledBox(source, dest, mImage);
    } else if (mFlags & mirrored) {
        g->DrawImageMirrored(mImage, dest, source, true);
    } else if (w == source.mWidth && h == source.mHeight) {
        // At the source's own size, 3D drawing keeps the fractional position; otherwise it is
        // rounded to pixels.
        if (DrawsIn3D())
            g->DrawImageSubpixel(mImage, x, y, source);
        else
            g->DrawImage(mImage, dest.mX, dest.mY, source);
    } else {
        g->DrawImage(mImage, dest, source);
    }
}

void CImage::DrawRotatedCel(Kivo::Graphics* g, int cel, float x, float y, float angle, float cx, float cy) const
{
    Kivo::Rect source;
    if (!Drawable(cel, source))
        return;
    DrawScope scope(g, mColor);
    const bool in3D = DrawsIn3D();
    // The blit path is chosen by comparing the size with the source rectangle's position; a
    // source at (0, 0) therefore takes the transform path, which turns about the drawn centre.
    if (mScale == 1 && mSize.x == mSourceRect.mX && mSize.y == mSourceRect.mY) {
        if (mFlags & center_pos) {
            // Integer halves of the source size, so an odd width of 33 shifts by 16.
            x -= float(source.mWidth / 2);
            y -= float(source.mHeight / 2);
        }
        // A centre coordinate of -1 selects the overloads that take no centre.
        if (cx == -1 || cy == -1) {
            if (in3D)
                g->DrawImageRotated(mImage, x, y, double(angle), &source);
            else
                g->DrawImageRotated(mImage, Kivo::PixelOf(x), Kivo::PixelOf(y), double(angle), &source);
        } else if (in3D) {
            g->DrawImageRotated(mImage, x, y, double(angle), cx, cy, &source);
        } else {
            g->DrawImageRotated(mImage, Kivo::PixelOf(x), Kivo::PixelOf(y), double(angle), Kivo::PixelOf(cx),
                                Kivo::PixelOf(cy), &source);
        }
        return;
    }
    // The transform is placed by the picture's centre, so a corner position is moved to it.
    if (!(mFlags & center_pos)) {
        x += float(source.mWidth / 2);
        y += float(source.mHeight / 2);
    }
    Kivo::ImageTransform transform;
    transform.Rotate(angle);
    float sx = 1, sy = 1;
    // Size 64 over a source 32 wide gives sx = 2; a scale of 0.5 then brings it to 1 and no Scale
    // is applied.
    if (mSize.x != 0 && mSize.y != 0 && source.mWidth != 0 && source.mHeight != 0) {
        sx = float(mSize.x) / float(source.mWidth);
        sy = float(mSize.y) / float(source.mHeight);
    }
    if (mScale != 1) {
        sx *= mScale;
        sy *= mScale;
    }
    if (sx != 1 || sy != 1)
        transform.Scale(sx, sy);
    // Rotation and scaling are applied about the picture's centre before it is moved to (x, y).
    transform.Translate(x, y);
    g->DrawImageWithTransform(mImage, transform, source, 0, 0);
}

template <class Archive> void CImage::save(Archive& ar, unsigned) const
{
    // load reads these in the same order; both must change together.
    ar << mId << mSize << mSourceRect << mTime << mFlags << mCenterPos << mAngle << mScale << mColor << mPlaysLeft;
}

template <class Archive> void CImage::load(Archive& ar, unsigned)
{
    std::string id;
    ar >> id >> mSize >> mSourceRect >> mTime >> mFlags >> mCenterPos >> mAngle >> mScale >> mColor >> mPlaysLeft;
    // Refuses values the setters would never produce, before any picture is looked up.
    if (!(Kivo::Placeable(mSize.x) && Kivo::Placeable(mSize.y) && Kivo::Placeable(mCenterPos.x) &&
          Kivo::Placeable(mCenterPos.y) && Kivo::Placeable(mScale) && std::isfinite(mAngle) && std::isfinite(mTime)))
        throw std::runtime_error("a picture is sized, placed, turned or timed out of reach");
    // The picture is found again; the saved size and source rectangle stand.
    if (!id.empty())
        mImage = FindImageById(id);
    mId = id;
}

template <class Archive> void CImage::serialize(Archive& ar, unsigned version)
{
    // Routes writing to save and reading to load.
    boost::serialization::split_member(ar, *this, version);
}

// The two archive types saves are written and read with.
template void CImage::serialize(serialization::CSaveOArchive&, unsigned);
template void CImage::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CImage)
