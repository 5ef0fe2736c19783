#pragma once
// An action that calls a global script function with (node, dt) on every update of its node. It
// has no clock: the timing settings do not apply to it. Read back from a save, it calls only a
// function its machine lists as one a save may name (CLua::RegisterSavedFunction).
#include "framework/particles/CParticleAction.h"

#include <string>

namespace zr {
namespace lua {
class CLua;
}

namespace graphics {

class CLuaAction : public CParticleAction {
public:
    CLuaAction();
    CLuaAction(lua::CLua* machine, const std::string& function);
    ~CLuaAction() override;
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    lua::CLua* mLua = nullptr;
    std::string mFunction;
    bool mFromSave = false;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CLuaAction, "zr::graphics::CLuaAction")
