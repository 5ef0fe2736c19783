/*
 * Forwards a press inside the widget's rectangle to the parent's OnAction and leaves it unhandled.
 * Serialisation stores only the base widget, and the two explicit instantiations match the archive
 * types that the export macro registers.
 */
#include "game/app/CLuaLayerWidget.h"

#include "framework/gui/CWidgetComposition.h"
#include "framework/serialization/ArchiveExport.h"

#include <boost/serialization/base_object.hpp>

namespace kx {

CLuaLayerWidget::CLuaLayerWidget(const std::string& id, uint32_t layer) : CBaseWidget(id, layer) { }

CLuaLayerWidget::~CLuaLayerWidget() = default;

bool CLuaLayerWidget::MouseDown(int x, int y, int, int)
{
    // The point is tested only when a parent exists to receive "layer_mouse_down"; a press on a
    // widget without a parent is ignored.
    if (Inside(static_cast<float>(x), static_cast<float>(y)) && GetParent())
        GetParent()->OnAction("layer_mouse_down", this);
    return false;
}

template <class Archive> void CLuaLayerWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWidget>(*this);
}

template void CLuaLayerWidget::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CLuaLayerWidget::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CLuaLayerWidget)
