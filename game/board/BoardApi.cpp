/*
 * Binds the board classes to Lua: shapes, pipeline, holes, bonuses, discard bin, stripes, stripe
 * area and cursor, plus the cast functions from CBaseWidget. Shapes are held by std::shared_ptr so
 * that one shape can pass between Lua and the pipeline. Holes and stripes made in scripts go
 * through AdoptFromScript when inserted. Small wrappers add checks, raw-pointer hand-offs and nil
 * results that the members do not give themselves.
 */
#include "game/board/BoardApi.h"

#include "game/board/CBonus.h"
#include "game/board/CCursor.h"
#include "game/board/CDiscard.h"
#include "game/board/CFillShape.h"
#include "game/board/CHole.h"
#include "game/board/CPipeline.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/CStripeArea.h"
#include "game/board/CSwitchShape.h"

#include "framework/gui/CImageWidget.h"
#include "framework/lua/CLua.h"
#include "framework/lua/ScriptObjects.h"

#include <luabind/luabind.hpp>
#include <luabind/std_shared_ptr_converter.hpp>

#include <stdexcept>

namespace kx {
namespace {

using ShapePtr = std::shared_ptr<CShape>;

void InsertHole(CStripe& stripe, CHole* hole, lua_State* L)
{
    // The lambda takes the shared pointer that AdoptFromScript produces and hands it to the
    // stripe; the function name goes along to that call.
    zr::lua::AdoptFromScript(L, hole, "InsertHole", [&](const std::shared_ptr<CHole>& h) { stripe.InsertHole(h); });
}

void InsertStripe(CStripeArea& area, CStripe* stripe, lua_State* L)
{
    // Uses the same adoption as InsertHole, ending with the area holding the stripe.
    zr::lua::AdoptFromScript(L, stripe, "InsertStripe",
                             [&](const std::shared_ptr<CStripe>& s) { area.InsertStripe(s); });
}

// A shape lies in one piece at a time: the script takes it out of the cursor, the conveyor or
// the bin before handing it on.
void AddShape(CPipeline& pipeline, const ShapePtr& shape)
{
    // A null shape passes this check and reaches the pipeline as it is.
    if (shape && shape->GetParent())
        throw std::logic_error("AddShape: the shape already lies in another piece");
    pipeline.AddShape(shape);
}

void RemoveShape(CPipeline& pipeline, const ShapePtr& shape)
{
    // The pipeline works with raw pointers, so only the shared pointer's target is passed.
    pipeline.RemoveShape(shape.get());
}
int GetShapeNumber(const CPipeline& pipeline, const ShapePtr& shape)
{
    // Passes the same raw pointer; the number is CPipeline's own answer for that pointer.
    return pipeline.GetShapeNumber(shape.get());
}

Kivo::Color ShapeColor(const CShape& shape)
{
    // Bound as GetShapeColor on CShape; HoleShapeColor below does the same for a hole.
    return shape.GetColor();
}
Kivo::Color HoleShapeColor(const CHole& hole)
{
    return hole.GetShapeColor();
}

void SetBonus(CHole& hole, const CBonus* bonus)
{
    // A nil from the script arrives as a null pointer and is refused here rather than
    // dereferenced.
    if (!bonus)
        throw std::logic_error("SetBonus: nil given where a bonus is needed");
    hole.SetBonus(*bonus);
}

// The hole always holds a bonus (a blank one until SetBonus): only a real one is returned.
CBonus* GetBonus(const CHole& hole)
{
    CBonus* bonus = hole.GetBonus();
    // A missing bonus and one whose id is "none" both give null, which scripts see as nil.
    return bonus && bonus->GetBonusID() != "none" ? bonus : nullptr;
}

} // namespace

luabind::scope BoardCastLuaScope()
{
    using namespace luabind;
    using zr::gui::CBaseWidget;
    using zr::lua::ConvertTo;
    // Each cast is zr::lua::ConvertTo instantiated for one board class, with CBaseWidget as the
    // source type.
    return def("ConvertToCStripeArea", &ConvertTo<CStripeArea, CBaseWidget>),
           def("ConvertToCPipeline", &ConvertTo<CPipeline, CBaseWidget>),
           def("ConvertToCDiscard", &ConvertTo<CDiscard, CBaseWidget>);
}

// CPipeline, CDiscard and CStripeArea get no constructor, so scripts reach them only through the
// cast functions. CHole, CStripe and CBonus are built with ScriptConstructor, CBonus in two forms.
// GetImage is cast to its non-const overload, which returns CImage&.
luabind::scope BoardLuaScope()
{
    using namespace luabind;
    using zr::gui::CWidgetComposition;
    // The third template argument makes std::shared_ptr the holder. Shapes made with CShape(...)
    // in Lua can then be passed to AddShape and kept by the pipeline, and CSwitchShape and
    // CFillShape are held the same way. Both also bind OnPickupShape again under their own class.
    return class_<CShape, CWidgetComposition, ShapePtr>("CShape")
               .def(constructor<int, const Kivo::Color&>())
               .def("GetShapeColor", &ShapeColor)
               .def("GetShapeID", &CShape::GetShapeID)
               .def("GetType", &CShape::GetType)
               .def("IsEqualID", &CShape::IsEqualID)
               .def("GetImage", static_cast<zr::gui::CImage& (CShape::*)()>(&CShape::GetImage))
               .def("SetBonusScore", &CShape::SetBonusScore)
               .def("GetBonusScore", &CShape::GetBonusScore)
               .def("OnPickupShape", &CShape::OnPickupShape)
               .def("OnInsertShape", &CShape::OnInsertShape),
           class_<CSwitchShape, CShape, std::shared_ptr<CSwitchShape>>("CSwitchShape")
               .def(constructor<float, const Kivo::Color&>())
               .def("AddID", &CSwitchShape::AddID)
               .def("OnPickupShape", &CSwitchShape::OnPickupShape),
           class_<CFillShape, CShape, std::shared_ptr<CFillShape>>("CFillShape")
               .def(constructor<float>())
               .def("AddColor", &CFillShape::AddColor)
               .def("OnPickupShape", &CFillShape::OnPickupShape),
           class_<CPipeline, CWidgetComposition>("CPipeline")
               .def("GetShape", &CPipeline::GetShape)
               .def("EnumShapes", &CPipeline::EnumShapes)
               .def("GetShapeNumber", &GetShapeNumber)
               .def("AddShape", &AddShape)
               .def("Clear", &CPipeline::Clear)
               .def("SetLua", &CPipeline::SetLua)
               .def("HideShapes", &CPipeline::HideShapes)
               .def("RemoveShape", &RemoveShape)
               .def("RemoveFirstShape", &CPipeline::RemoveFirstShape),
           class_<CHole, CWidgetComposition>("CHole")
               .def(zr::lua::ScriptConstructor<CHole, int>())
               .def("InsertShape", &CHole::InsertShape)
               .def("InsertShapeInMarked", &CHole::InsertShapeInMarked)
               .def("Mark", &CHole::Mark)
               .def("IsMarked", &CHole::IsMarked)
               .def("GetBonus", &GetBonus)
               .def("SetBonus", &SetBonus)
               .def("Flash", &CHole::Flash)
               .def("StopFlash", &CHole::StopFlash)
               .def("Empty", &CHole::Empty)
               .def("GetShapeID", &CHole::GetShapeID)
               .def("GetShapeColor", &HoleShapeColor),
           class_<CBonus, zr::gui::CImageWidget>("CBonus")
               .def(zr::lua::ScriptConstructor<CBonus, float, float, float, const std::string&>())
               .def(zr::lua::ScriptConstructor<CBonus>())
               .def("IsEnabled", &CBonus::IsEnabled)
               .def("GetBonusID", &CBonus::GetBonusID),
           class_<CDiscard, CWidgetComposition>("CDiscard")
               .def("SetLua", &CDiscard::SetLua)
               .def("IsReady", &CDiscard::IsReady)
               .def("DiscardShape", &CDiscard::DiscardShape)
               .def("Pause", &CDiscard::Pause),
           class_<CStripe, CWidgetComposition>("CStripe")
               .def(zr::lua::ScriptConstructor<CStripe, int>())
               .def("GetHole", &CStripe::GetHole)
               .def("IsFullStripe", &CStripe::IsFullStripe)
               .def("InsertHole", &InsertHole)
               .def("EnumHoles", &CStripe::EnumHoles)
               .def("GetHoleNumber", &CStripe::GetHoleNumber)
               .def("SetLua", &CStripe::SetLua)
               .def("GenerateImage", &CStripe::GenerateImage)
               .def("GetSpeed", &CStripe::GetSpeed),
           class_<CStripeArea, CWidgetComposition>("CStripeArea")
               .def("EnumStripes", &CStripeArea::EnumStripes)
               .def("HasFreeHoles", &CStripeArea::HasFreeHoles)
               .def("CountFreeHoles", &CStripeArea::CountFreeHoles)
               .def("InsertStripe", &InsertStripe)
               .def("StartPlay", &CStripeArea::StartPlay)
               .def("EndPlay", &CStripeArea::EndPlay)
               .def("FlashHoles", &CStripeArea::FlashHoles)
               .def("ChangeFlashID", &CStripeArea::ChangeFlashID)
               .def("StopFlash", &CStripeArea::StopFlash)
               .def("Pause", &CStripeArea::Pause)
               .def("PlayGrayscaleEffect", &CStripeArea::PlayGrayscaleEffect)
               .def("Unpause", &CStripeArea::Unpause)
               .def("IsPaused", &CStripeArea::IsPaused)
               .def("Clear", &CStripeArea::Clear)
               .def("RemoveStripe", &CStripeArea::RemoveStripe)
               .def("GetStripeNum", &CStripeArea::GetStripeNum)
               .def("GetStripe", &CStripeArea::GetStripe)
               .def("IsPlaying", &CStripeArea::IsPlaying);
}

luabind::scope PurgeShapesLuaScope()
{
    return luabind::def("PurgeShapes", &PurgeShapes);
}

luabind::scope CursorCastLuaScope()
{
    // Follows the same ConvertTo pattern as the board casts, for CCursor.
    return luabind::def("ConvertToCCursor", &zr::lua::ConvertTo<CCursor, zr::gui::CBaseWidget>);
}

luabind::scope CursorLuaScope()
{
    using namespace luabind;
    using zr::gui::CBaseWidget;
    // Hide and IsVisible are bound from CBaseWidget member pointers directly on CCursor, next to
    // the cursor's own shape functions.
    return class_<CCursor, zr::gui::CWidgetComposition>("CCursor")
        .def("GetShape", &CCursor::GetShape)
        .def("ClearShape", &CCursor::ClearShape)
        .def("Hide", &CBaseWidget::Hide)
        .def("IsVisible", &CBaseWidget::IsVisible)
        .def("SetShape", &CCursor::SetShape)
        .def("HideShape", &CCursor::HideShape)
        .def("UpdateCoords", &CCursor::UpdateCoords);
}

} // namespace kx
