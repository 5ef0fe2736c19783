#pragma once
// An emitter that calls a global script function with the node it rides on, once its period
// (milliseconds) has passed: the script adds the new particles. A stopped emitter keeps counting
// and calls again at once when started after its period has passed. Read back from a save, it
// calls only a function its machine lists as one a save may name (CLua::RegisterSavedFunction).
#include "framework/particles/CParticleEmitter.h"

#include <string>

namespace zr {
namespace lua {
class CLua;
}

namespace graphics {

class CLuaEmitter : public CParticleEmitter {
public:
    CLuaEmitter();
    CLuaEmitter(lua::CLua* machine, const std::string& function, float period);
    ~CLuaEmitter() override;
    void Emit(CParticleNode* node) override;
    void Update(float dt) override;

    float GetTimer() const { return mTimer; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    lua::CLua* mLua = nullptr;
    std::string mFunction;
    float mPeriod = 0;
    float mTimer = 0;
    bool mFromSave = false;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CLuaEmitter, "zr::graphics::CLuaEmitter")
