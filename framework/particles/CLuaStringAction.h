#pragma once
// An action that runs a piece of script text in a Lua machine whenever it is active (timed like
// the other kinds). A save keeps the action without its text: it does nothing once read back.
#include "framework/particles/CParticleAction.h"

#include <string>

namespace zr {
namespace lua {
class CLua;
}

namespace graphics {

class CLuaStringAction : public CParticleAction {
public:
    CLuaStringAction();
    CLuaStringAction(lua::CLua* machine, const std::string& code);
    ~CLuaStringAction() override;
    void Do(CParticleNode* node, float dt) override;

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    lua::CLua* mLua = nullptr;
    std::string mCode;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CLuaStringAction, "zr::graphics::CLuaStringAction")
