/*
 * Shows a world as horizontal strips stacked from the top, taken from a scene definition whose
 * floors list holds the strips in its first half and their replacements in its second: with six
 * floors, strip 1 shows floors[1] and melts into floors[4]. ShowScene slides the old strips out
 * sideways, then BuildScene lays the new ones past the edges to slide in. Melt wipes each
 * replacement over its strip, top first, and ChangeDark fades a black overlay in or out. Draw can
 * paint a cached picture instead of the live strips.
 */
#include "game/progression/CLifeScene.h"

#include "game/core/CConstants.h"
#include "game/progression/ProgressionServices.h"

#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace kx {
namespace {

void ReadLifeSceneTuning(CConstants::Group& values)
{
    CLifeScene::Tuning& tuning = CLifeScene::GetTuning();
    ReadTuning(values, "from_speed", tuning.fromSpeed);
    ReadTuning(values, "to_speed", tuning.toSpeed);
    const auto alpha = values.find("dark_alpha");
    if (alpha != values.end())
        tuning.darkAlpha = float(std::atoi(alpha->second.c_str()));
    ReadTuning(values, "darken_time", tuning.darkenTime);
    ReadTuning(values, "melt_time", tuning.meltTime);
}

const bool kTuningRegistered = (RegisterConstantsCallback("life_scene", &ReadLifeSceneTuning), true);

} // namespace

CLifeScene::Tuning& CLifeScene::GetTuning()
{
    static Tuning tuning;
    return tuning;
}

CLifeScene::CLifeScene() : mCache(MakeDisplayImage())
{
    (void)kTuningRegistered;
    SetClip(true);
}

CLifeScene::CLifeScene(const zr::gui::CLoader::CTemplate* t) : CLifeScene()
{
    LoadFromTemplate(t);
}

CLifeScene::~CLifeScene() = default;

const std::string& CLifeScene::GetTypeId() const
{
    static const std::string type("CLifeScene");
    return type;
}

size_t CLifeScene::StripCount() const
{
    return mScene ? mScene->floors.size() / 2 : 0;
}

float CLifeScene::HeightAbove(size_t index) const
{
    float y = 0;
    for (size_t i = 0; i < index && i < mStrips.size(); ++i)
        y += mStrips[i]->GetRect().mHeight;
    return y;
}

std::shared_ptr<zr::gui::CImageWidget> CLifeScene::AddStrip(const std::string& imageId)
{
    auto strip = std::make_shared<zr::gui::CImageWidget>(imageId, std::string(), 0);
    AddWidget(strip);
    return strip;
}

bool CLifeScene::IsAllMelted() const
{
    return !mScene || mScene->floors.empty() || mMeltCount >= StripCount();
}

Kivo::FRect CLifeScene::GetMeltRect() const
{
    // With no strip left to melt this is a 1 by 1 rectangle at the origin; otherwise the next
    // strip's rectangle, placed from the panel's absolute position.
    if (IsAllMelted() || mMeltCount >= mStrips.size())
        return Kivo::FRect(0, 0, 1, 1);
    const Kivo::KivoVector2 abs = GetAbsPos();
    const Kivo::FRect& strip = mStrips[mMeltCount]->GetRect();
    return Kivo::FRect(abs.x, abs.y + strip.mY, strip.mWidth, strip.mHeight);
}

void CLifeScene::ShowScene(CSceneDefinition* scene, bool force)
{
    // The same scene is ignored unless forced. The melt count starts over, and the old strips
    // slide out before BuildScene replaces them; with no old strips that happens on the next
    // update.
    if (scene == mScene && !force)
        return;
    if (!mStrips.empty())
        PlayProgressionSound("sound_scene_move");
    mStateTimer = 0;
    mMeltCount = 0;
    mState = kSlidingOut;
    mScene = scene;
}

void CLifeScene::BuildScene()
{
    mStateTimer = 0;
    mState = kSlidingIn;
    for (const auto& strip : mStrips)
        RemoveWidget(strip.get());
    mStrips.clear();
    if (mMeltingStrip) {
        RemoveWidget(mMeltingStrip.get());
        mMeltingStrip.reset();
    }
    if (mScene) {
        PlayProgressionSound("sound_scene_move");
        const size_t n = StripCount();
        // The first strip comes from a random side and the rest alternate: starting from the
        // right, three strips of height 100 begin at (panel width, 0), (minus their width, 100)
        // and (panel width, 200).
        bool fromRight = std::rand() % 2 != 0;
        float y = 0;
        for (size_t i = 0; i < n; ++i) {
            auto strip = AddStrip(mScene->floors[i]);
            mStrips.push_back(strip);
            strip->MoveTo(fromRight ? GetRect().mWidth : -strip->GetRect().mWidth, y);
            y += strip->GetRect().mHeight;
            fromRight = !fromRight;
        }
    }
    // Melts asked for while the old world was leaving.
    const uint32_t pending = mMeltCount;
    // InstantMelt counts up from zero again, so each pending melt lands on the next strip in
    // order.
    mMeltCount = 0;
    for (uint32_t i = 0; i < pending; ++i)
        InstantMelt();
}

void CLifeScene::Melt()
{
    if (!mScene || mMeltCount >= StripCount())
        return;
    if (mState == kSlidingOut) {
        ++mMeltCount; // applied at once when the new world is built, as InstantMelt does
        return;
    }
    // FinishMelt advances the count, so the limit is checked again below.
    if (mState == kMelting)
        FinishMelt(); // a running wipe completes before the next starts
    if (mMeltCount >= StripCount())
        return;
    PlayProgressionSound("sound_scene_melt");
    mStateTimer = 0;
    mState = kMelting;
    // The replacement starts empty over the row of the strip it covers; StepMelt widens it.
    mMeltingStrip = AddStrip(mScene->floors[StripCount() + mMeltCount]);
    mMeltingStrip->Resize(0, 0);
    mMeltingStrip->GetImage().SetSourceRect(Kivo::Rect(0, 0, 0, 0));
    mMeltingStrip->MoveTo(0, HeightAbove(mMeltCount));
}

// Swaps the next strip for its replacement in the same spot, with no wipe or sound; while sliding
// out it only counts.
void CLifeScene::InstantMelt()
{
    if (mState == kSlidingOut) {
        ++mMeltCount;
        return;
    }
    if (IsAllMelted() || mMeltCount >= mStrips.size())
        return;
    const std::shared_ptr<zr::gui::CImageWidget> old = mStrips[mMeltCount];
    RemoveWidget(old.get());
    auto living = AddStrip(mScene->floors[StripCount() + mMeltCount]);
    living->MoveTo(old->GetRect().mX, old->GetRect().mY);
    mStrips[mMeltCount] = living;
    ++mMeltCount;
}

void CLifeScene::ChangeDark()
{
    // The direction comes from mDark, which flips when the fade ends, so successive calls
    // alternate between darkening and lightening.
    mState = kDarkening;
    mStateTimer = 0;
}

void CLifeScene::Update(float elapsed)
{
    CWidgetComposition::Update(elapsed);
    const Tuning& tuning = GetTuning();
    switch (mState) {
    case kSlidingIn: SlideIn(elapsed); break;
    case kSlidingOut: SlideOut(elapsed); break;
    case kMelting: StepMelt(elapsed); break;
    case kDarkening: {
        mStateTimer = std::min(mStateTimer + elapsed, tuning.darkenTime);
        // h runs 0..1 over darken_time, and a time of 0 finishes in the same frame. With
        // darken_time 1000, dark_alpha 128 and 500 gone the overlay's alpha is 64, rising when
        // mDark is false and falling when it is true.
        const float h = tuning.darkenTime > 0 ? std::clamp(mStateTimer / tuning.darkenTime, 0.0f, 1.0f) : 1.0f;
        mDarkening = Kivo::Color(0, 0, 0, std::clamp(int((mDark ? 1 - h : h) * tuning.darkAlpha), 0, 255));
        if (mStateTimer >= tuning.darkenTime) {
            mState = kIdle;
            mDark = !mDark;
        }
        break;
    }
    default: break;
    }
}

void CLifeScene::SlideIn(float elapsed)
{
    if (!mScene || mStrips.empty() || mStrips.front()->GetRect().mWidth == 0) {
        mState = kIdle;
        return;
    }
    const Tuning& tuning = GetTuning();
    const Kivo::FRect& last = mStrips.back()->GetRect();
    // The speed blends from from_speed to to_speed as the last strip nears x 0: at half its width
    // away p is 0.5, giving the speed halfway between.
    const float p = last.mWidth > 0 ? 1 - std::fabs(last.mX) / last.mWidth : 1.0f;
    const float step = (tuning.fromSpeed + (tuning.toSpeed - tuning.fromSpeed) * p) * elapsed / 1000.0f;
    bool moved = false;
    for (const auto& strip : mStrips) {
        const Kivo::FRect& r = strip->GetRect();
        if (r.mX != 0) {
            strip->MoveTo(Approach(r.mX, 0, step), r.mY);
            moved = true;
        }
    }
    // The slide ends on the first frame in which no strip moved.
    if (!moved) {
        PlayProgressionSound("sound_scene_stop");
        mState = kIdle;
    }
}

void CLifeScene::SlideOut(float elapsed)
{
    if (mStrips.empty() || mStrips.front()->GetRect().mWidth == 0) {
        BuildScene();
        return;
    }
    const Tuning& tuning = GetTuning();
    const Kivo::FRect& last = mStrips.back()->GetRect();
    // p falls from 1 as the last strip leaves; once that strip is more than its own width away p
    // turns negative and the next world is built.
    float p = last.mWidth > 0 ? 1 - std::fabs(last.mX) / last.mWidth : 0.0f;
    if (p < 0) {
        p = 0;
        BuildScene();
    }
    const float step = (tuning.fromSpeed + (tuning.toSpeed - tuning.fromSpeed) * p) * elapsed / 1000.0f;
    for (size_t i = 0; i < mStrips.size(); ++i) {
        const Kivo::FRect& r = mStrips[i]->GetRect();
        // Odd strips leave to the right, even ones to the left.
        mStrips[i]->MoveTo(r.mX + (i % 2 != 0 ? step : -step), r.mY);
    }
}

void CLifeScene::StepMelt(float elapsed)
{
    const Tuning& tuning = GetTuning();
    if (!mMeltingStrip) {
        mState = kIdle;
        return;
    }
    mStateTimer = std::min(mStateTimer + elapsed, tuning.meltTime);
    const zr::gui::CIntVector size = mMeltingStrip->GetImage().GetImageSize();
    // The wipe widens linearly: an 800-wide image with melt_time 1000 and 250 gone shows 200
    // pixels.
    const int w = tuning.meltTime > 0 ? int(float(size.x) * mStateTimer / tuning.meltTime) : size.x;
    mMeltingStrip->Resize(float(w), float(size.y));
    const float y = mMeltingStrip->GetRect().mY;
    // Odd melts wipe in from the right: in that example the right-hand 200 pixels are shown at x
    // 600, keeping the right edges aligned.
    if (mMeltCount % 2 != 0) {
        mMeltingStrip->GetImage().SetSourceRect(Kivo::Rect(size.x - w, 0, w, size.y));
        mMeltingStrip->MoveTo(float(size.x - w), y);
    } else {
        mMeltingStrip->GetImage().SetSourceRect(Kivo::Rect(0, 0, w, size.y));
    }
    if (mStateTimer >= tuning.meltTime)
        FinishMelt();
}

void CLifeScene::FinishMelt()
{
    mState = kIdle;
    if (!mMeltingStrip)
        return;
    const zr::gui::CIntVector size = mMeltingStrip->GetImage().GetImageSize();
    // The replacement gets its full size and picture at x 0, then replaces the melted strip's
    // widget and slot.
    mMeltingStrip->Resize(float(size.x), float(size.y));
    mMeltingStrip->GetImage().SetSourceRect(Kivo::Rect(0, 0, size.x, size.y));
    mMeltingStrip->MoveTo(0, mMeltingStrip->GetRect().mY);
    if (mMeltCount < mStrips.size()) {
        RemoveWidget(mStrips[mMeltCount].get());
        mStrips[mMeltCount] = mMeltingStrip;
    } else {
        mStrips.push_back(mMeltingStrip); // the world was reloaded with more floors meanwhile
    }
    mMeltingStrip.reset();
    ++mMeltCount;
}

void CLifeScene::DrawScene(Kivo::Graphics* g)
{
    CWidgetComposition::Draw(g);
    if (mDarkening.mAlpha != 0) {
        const Kivo::FRect& r = GetRect();
        g->SaveState();
        g->SetColor(mDarkening);
        g->FillRect(int(r.mX), int(r.mY), int(r.mWidth), int(r.mHeight));
        g->RestoreState();
    }
}

void CLifeScene::Draw(Kivo::Graphics* g)
{
    if (!mCached) {
        DrawScene(g);
        return;
    }
    g->SaveState();
    if (mCache->GetWidth() > 0 && mCache->GetHeight() > 0)
        g->DrawImage(mCache.get(), int(GetRect().mX), int(GetRect().mY));
    g->RestoreState();
}

void CLifeScene::CacheImage(bool on)
{
    if (on) {
        // The cache is sized to the panel and drawn with the panel's position shifted to its
        // origin; later changes stay unseen until it is built again.
        const int w = int(GetRect().mWidth), h = int(GetRect().mHeight);
        if (mCache->GetWidth() != w || mCache->GetHeight() != h)
            mCache->ResetToSize(w, h);
        mCache->ClearBits();
        Kivo::Graphics g(mCache.get());
        g.Translate(-GetRect().mX, -GetRect().mY);
        DrawScene(&g);
    }
    mCached = on;
}

template <class Archive> void CLifeScene::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mStrips;
    // The scene is stored by id and looked up again on loading; an empty id restores no scene.
    std::string sceneId = mScene ? mScene->id : std::string();
    ar& sceneId;
    ar& mCached& mMeltingStrip;
    ar& mMeltCount& mState& mStateTimer& mDark& mDarkening;
    if (Archive::is_loading::value) {
        // The melts still to show are played one by one when a scene arrives: a count from a
        // damaged file must not keep the game busy for minutes.
        if (mState < kIdle || mState > kDarkening || mMeltCount > kMaxMeltCount)
            throw std::runtime_error("the life scene's state (" + std::to_string(mState) + ", " +
                                     std::to_string(mMeltCount) + " melts) is out of range");
        mScene = sceneId.empty() ? nullptr : CSceneLoader::Instance().GetScene(sceneId);
        // A loaded cached flag rebuilds the cache from the restored strips.
        CacheImage(mCached);
    }
}

template void CLifeScene::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CLifeScene::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CLifeScene)
