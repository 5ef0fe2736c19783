/*
 * Cycles a board shape's outline through a list of shape ids on a timer until OnPickupShape stops
 * it. AddID fills the list and shows the first id at once. Update adds elapsed to mTimer; once
 * mTimer passes mPeriod it steps mIndex round the list, copies that id into the base's mShapeId
 * and reloads the images. GetShapeID and IsEqualID read the list at mIndex, so they agree with the
 * outline last loaded.
 */
#include "game/board/CSwitchShape.h"

#include "game/board/BoardServices.h"

#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <exception>

namespace kx {

CSwitchShape::CSwitchShape() = default;

CSwitchShape::CSwitchShape(float period, int red, int green, int blue, int alpha)
    : CSwitchShape(period, Kivo::Color(red, green, blue, alpha))
{
}

CSwitchShape::CSwitchShape(float period, const Kivo::Color& color) : CShape(-1, color), mPeriod(period) { }

CSwitchShape::~CSwitchShape() = default;

void CSwitchShape::AddID(int id)
{
    // -1 is what GetShapeID reports for an empty list, so it is never stored; a repeat would show
    // the same outline twice in one cycle.
    if (id == -1 || std::find(mIds.begin(), mIds.end(), id) != mIds.end())
        return;
    mIds.push_back(id);
    if (mIds.size() == 1) {
        // Only the outline changes: the widget state (position, parent, children) stays.
        mIndex = 0;
        mShapeId = id;
        LoadImages();
    }
}

void CSwitchShape::Update(float elapsed)
{
    if (!mIds.empty() && mSwitching) {
        mTimer += elapsed;
        if (mTimer > mPeriod) {
            mTimer = 0;
            // Wraps round: with three ids the index goes 0, 1, 2, 0. Any time past mPeriod is
            // dropped, because mTimer restarts at 0.
            mIndex = (mIndex + 1) % int(mIds.size());
            mShapeId = mIds[mIndex];
            try {
                LoadImages();
            } catch (const std::exception&) {
                ShowGameMessage("Cannot set image on CSwitchShape");
            }
        }
    }
    CShape::Update(elapsed);
}

int CSwitchShape::GetShapeID() const
{
    return mIds.empty() ? -1 : mIds[mIndex];
}

bool CSwitchShape::IsEqualID(int id) const
{
    return !mIds.empty() && id == mIds[mIndex];
}

void CSwitchShape::OnPickupShape()
{
    mSwitching = false;
}

std::string CSwitchShape::GetType() const
{
    return "CSwitchShape";
}

template <class Archive> void CSwitchShape::serialize(Archive& ar, unsigned)
{
    ar& mIds& mIndex& mPeriod& mTimer& mSwitching;
    // A damaged file must not leave the index outside the list.
    if (Archive::is_loading::value && (mIndex < 0 || size_t(mIndex) >= mIds.size()))
        mIndex = 0;
    ar& boost::serialization::base_object<CShape>(*this);
}

template void CSwitchShape::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CSwitchShape::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CSwitchShape)
