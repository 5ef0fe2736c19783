#pragma once
// The export keys under which classes written through pointers are stored in save files. They
// are part of the file format: a class registers with ZR_SERIALIZATION_EXPORT_KEY (in its
// header, at global scope) and ZR_SERIALIZATION_EXPORT_IMPLEMENT (in one source that includes
// framework/serialization/ArchiveExport.h), and only the keys below are accepted.
#include <boost/serialization/export.hpp>

#include <cstddef>

namespace zr {
namespace serialization {

inline constexpr const char* kExportKeys[] = {
    // framework widgets
    "zr::gui::CWidgetComposition",
    "zr::gui::CKivoWidgetAgent",
    "zr::gui::CLabelWidget",
    "zr::gui::CImageWidget",
    "zr::gui::CImage",
    "zr::gui::CButtonWidget",
    "zr::gui::CHyperlinkWidget",
    "zr::gui::CBaseWindow",
    "zr::gui::CEditWidget",
    "zr::gui::CLuaWindow",
    "zr::gui::CScrollWidget",
    "zr::gui::CSliderWidget",
    "zr::gui::CSliderWidget::CThumbImage",
    "zr::gui::CSliderWidget::CSliderImage",
    "zr::gui::CCheckboxWidget",
    "zr::gui::CCheckboxWidget::CCheckboxLabel",
    // framework, continued
    "zr::lua::CLua",
    "zr::gui::CListWidget",
    "zr::gui::CFlashHintWidget",
    "zr::gui::CFlashWidget",
    // game states and pieces
    "kx::CGame",
    "kx::CMainMenu",
    "kx::CAppState",
    "kx::CAmulet",
    "kx::CAmuletPlace",
    "kx::CBonus",
    "kx::CCursor",
    "kx::CDiscard",
    "kx::CProfile",
    "kx::CProfileManager",
    // board and progression
    "kx::CShape",
    "kx::CSwitchShape",
    "kx::CFillShape",
    "kx::CStripeArea",
    "kx::CGodPlace",
    "kx::CLifeScene",
    "kx::CShopButton",
    "kx::CStripe",
    "kx::CHole",
    "kx::CPlayer",
    "kx::CPipeline",
    "kx::CSatisfactionView",
    "kx::CRecords",
    "kx::CLuaLayerWidget",
    "kx::CGlowGodWidget",
    // particles
    "zr::graphics::CParticleNode",
    "zr::graphics::CTextParticleNode",
    "zr::graphics::CShapeParticleNode",
    "zr::graphics::CParticleEmitter",
    "zr::graphics::CLuaEmitter",
    "zr::graphics::CLuaParamStringEmitter",
    "zr::graphics::CParticleAction",
    "zr::graphics::CBezierMoveAction",
    "zr::graphics::CShapeAmuletMoveAction",
    "zr::graphics::CColorAction",
    "zr::graphics::CDieOnChildDiesAction",
    "zr::graphics::CSpiralMoveAction",
    "zr::graphics::CFadeAction",
    "zr::graphics::CChangeSizeAction",
    "zr::graphics::CCycleFadeAction",
    "zr::graphics::CLuaAction",
    "zr::graphics::CLuaStringAction",
    "zr::graphics::CMaskMoveAction",
    "zr::graphics::CMoveAction",
    "zr::graphics::CLineMoveAction",
    "zr::graphics::CRotateAction",
    "zr::graphics::CScaleAction",
    "zr::gui::CParticleWidget",
};
inline constexpr std::size_t kExportKeyCount = sizeof(kExportKeys) / sizeof(kExportKeys[0]);
static_assert(kExportKeyCount == 68, "the save format has 68 export keys");

constexpr bool SameText(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) { }
    return *a == *b;
}

constexpr bool IsExportKey(const char* key)
{
    for (const char* k : kExportKeys)
        if (SameText(k, key))
            return true;
    return false;
}

} // namespace serialization
} // namespace zr

#define ZR_SERIALIZATION_EXPORT_KEY(T, KEY)                                                                            \
    static_assert(::zr::serialization::IsExportKey(KEY), "not an export key of the save format");                      \
    BOOST_CLASS_EXPORT_KEY2(T, KEY)

#define ZR_SERIALIZATION_EXPORT_IMPLEMENT(T) BOOST_CLASS_EXPORT_IMPLEMENT(T)
