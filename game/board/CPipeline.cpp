/*
 * Implements the conveyor. mShapes keeps the shapes in queue order, and each shape is also a child
 * widget, so AddShape, RemoveShape and Clear change both together. UpdateFrame moves each shape
 * left by speed times elapsed time until it reaches its slot, and runs the fade HideShapes starts
 * by lowering every shape image's alpha. MouseDown hands the pressed shape to the script, which
 * decides what a pickup does.
 */
#include "game/board/CPipeline.h"

#include "game/core/CConstants.h"
#include "game/board/CShape.h"

#include "framework/lua/CLuaRefSerializator.h"
#include "framework/lua/LuaCall.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include <algorithm>
#include <cstdlib>

namespace kx {

CPipeline::CPipeline() = default;

CPipeline::CPipeline(const zr::gui::CLoader::CTemplate* t)
{
    LoadFromTemplate(t);
    // Clipping hides shapes waiting past the right edge, where AddShape puts them.
    SetClip(true);
    CConstants::Group& values = CConstants::Instance().GetGroup("pipeline");
    auto value = [&](const char* name) {
        auto it = values.find(name);
        return it == values.end() ? std::string() : it->second;
    };
    // A missing constant reads as 0: an offset of 0 lines shapes up edge to edge, and a speed of 0
    // holds them still.
    mOffset = std::atoi(value("offset").c_str());
    mSpeed = float(std::atof(value("speed").c_str()));
}

CPipeline::~CPipeline() = default;

void CPipeline::AddShape(const ShapePtr& shape)
{
    if (!shape)
        return;
    float x = 0;
    if (!mShapes.empty()) {
        const CShape& last = *mShapes.back();
        // The new shape starts where the last one ends, less the overlap: last at x 300 and width
        // 80, with offset 10, gives 370.
        x = last.GetRect().mX + last.GetRect().mWidth - float(mOffset);
    }
    // A new shape enters at or beyond the right edge.
    x = std::max(x, GetRect().mWidth);
    AddWidget(shape); // a shape another composition holds is refused before it is listed
    mShapes.push_back(shape);
    // Only x is set; the shape keeps its own y.
    shape->MoveTo(x, shape->GetRect().mY);
}

void CPipeline::RemoveShape(const CShape* shape)
{
    auto it = std::find_if(mShapes.begin(), mShapes.end(), [&](const ShapePtr& s) { return s.get() == shape; });
    if (it == mShapes.end())
        return;
    // The copy keeps the shape alive through RemoveWidget once the list entry is erased.
    const ShapePtr keep = *it;
    mShapes.erase(it);
    RemoveWidget(keep.get());
}

void CPipeline::RemoveFirstShape()
{
    if (!mShapes.empty())
        RemoveShape(mShapes.front().get());
}

CPipeline::ShapePtr CPipeline::GetShape(unsigned index) const
{
    if (index >= mShapes.size())
        return nullptr;
    // Walking the list costs one step per index.
    return *std::next(mShapes.begin(), index);
}

int CPipeline::GetShapeNumber(const CShape* shape) const
{
    int n = 0;
    for (const ShapePtr& s : mShapes) {
        if (s.get() == shape)
            return n;
        ++n;
    }
    // -1 for a shape that is not on the conveyor.
    return -1;
}

void CPipeline::Clear()
{
    for (const ShapePtr& s : mShapes)
        RemoveWidget(s.get());
    mShapes.clear();
    // A running fade is cancelled, so shapes added later keep their alpha.
    mFadeDuration = 0;
}

void CPipeline::HideShapes(float duration)
{
    // Calling again restarts the fade from full alpha; a duration of 0 or less starts none.
    mFadeDuration = mFadeTimeLeft = duration;
}

void CPipeline::UpdateFrame(float elapsed)
{
    CWidgetComposition::UpdateFrame(elapsed);
    if (mShapes.empty())
        return;
    // Elapsed time is in milliseconds, so speed is per second: speed 120 and a 16 ms frame give a
    // step of 1.92.
    const float step = elapsed * mSpeed / 1000.0f;
    int n = 0;
    for (const ShapePtr& s : mShapes) {
        // Each slot uses that shape's own width: width 80 and offset 10 put the third shape (n 2)
        // at 140, and the first always stops at 0.
        const float slot = n == 0 ? 0.0f : (s->GetRect().mWidth - float(mOffset)) * float(n);
        const float x = s->GetRect().mX;
        // Shapes at or left of their slot stay where they are.
        if (x > slot)
            s->MoveTo(std::max(x - step, slot), s->GetRect().mY);
        ++n;
    }
    if (mFadeDuration > 0) {
        mFadeTimeLeft = std::max(mFadeTimeLeft - elapsed, 0.0f);
        // Alpha falls linearly: a duration of 1000 with 250 left gives 63.
        const int alpha = int(mFadeTimeLeft / mFadeDuration * 255.0f);
        for (const ShapePtr& s : mShapes)
            s->GetImage().SetColor(Kivo::Color(255, 255, 255, alpha));
        if (mFadeTimeLeft <= 0)
            mFadeDuration = 0;
    }
}

bool CPipeline::MouseDown(int x, int y, int button, int)
{
    // Presses outside the conveyor and presses of button 2 are ignored; every path returns false.
    if (!Inside(float(x), float(y)) || button == 2)
        return false;
    // Local coordinates, to test against the shapes' child rects.
    ParentToLocal(x, y);
    for (const ShapePtr& s : mShapes) {
        if (!s->Inside(float(x), float(y)))
            continue;
        if (mLua) {
            const ShapePtr picked = s; // alive through the call: the script removes it
            zr::lua::CallLuaFunction(mLua, "on_pickup_shape", this, picked);
        }
        // Only the first shape in queue order that contains the point is handled.
        break;
    }
    return false;
}

template <class Archive> void CPipeline::serialize(Archive& ar, unsigned)
{
    // The base part comes first here; load and save must keep this order.
    ar& boost::serialization::base_object<zr::gui::CWidgetComposition>(*this);
    ar& mOffset& mSpeed& mFadeDuration& mFadeTimeLeft& mShapes;
    zr::lua::CLuaRefSerializator lua(mLua);
    ar& lua;
    if (Archive::is_loading::value)
        mShapes.remove(nullptr);
}

template void CPipeline::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CPipeline::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CPipeline)
