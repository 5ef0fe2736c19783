#pragma once
// An emitter that calls a global script function with the node it rides on and a text parameter,
// once its period (milliseconds) has passed. It only ever calls into the general Lua machine (the
// one registered as "general lua machine"); made with any other machine it calls nothing. Read
// back from a save, it calls only a function that machine lists as one a save may name
// (CLua::RegisterSavedFunction).
#include "framework/particles/CParticleEmitter.h"

#include <string>

namespace zr {
namespace lua {
class CLua;
}

namespace graphics {

class CLuaParamStringEmitter : public CParticleEmitter {
public:
    CLuaParamStringEmitter();
    CLuaParamStringEmitter(lua::CLua* machine, const std::string& function, const std::string& parameter, float period);
    ~CLuaParamStringEmitter() override;
    void Emit(CParticleNode* node) override;
    void Update(float dt) override;

    float GetTimer() const { return mTimer; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    lua::CLua* mLua = nullptr;
    std::string mFunction;
    std::string mParameter;
    float mPeriod = 0;
    float mTimer = 0;
    bool mFromSave = false;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CLuaParamStringEmitter, "zr::graphics::CLuaParamStringEmitter")
