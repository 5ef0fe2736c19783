#pragma once
// An invisible widget that reports presses on its area to its parent window's script as
// "layer_mouse_down", and lets the press go on to the widgets below it.
#include "framework/gui/CBaseWidget.h"
#include "framework/serialization/ExportKeys.h"

namespace kx {

class CLuaLayerWidget : public zr::gui::CBaseWidget {
public:
    CLuaLayerWidget(const std::string& id = std::string(), uint32_t layer = 0);
    ~CLuaLayerWidget() override;

    // Always false: the press is not taken.
    bool MouseDown(int x, int y, int button, int modifiers) override;

    template <class Archive> void serialize(Archive& ar, unsigned);
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CLuaLayerWidget, "kx::CLuaLayerWidget")
