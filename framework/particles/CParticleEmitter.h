#pragma once
// An emitter rides on a particle node and lets a script add new particles to that node at a fixed
// period. The node calls Update(dt) and then Emit(node) on every one of its own updates, so the
// emitter's clock runs only while its node runs. This base is enabled at construction, Start and
// Stop switch it, and it emits nothing: the Lua kinds do the work.
#include "framework/serialization/ExportKeys.h"

#include <boost/serialization/access.hpp>

#include <memory>

namespace zr {
namespace graphics {

class CParticleNode;

class CParticleEmitter : public std::enable_shared_from_this<CParticleEmitter> {
public:
    CParticleEmitter() = default;
    CParticleEmitter(const CParticleEmitter&) = delete;
    CParticleEmitter& operator=(const CParticleEmitter&) = delete;
    virtual ~CParticleEmitter();
    virtual void Start();
    virtual void Stop();
    virtual void Emit(CParticleNode* node);
    virtual void Update(float dt);

    bool IsEnabled() const { return mEnabled; }
    bool HasOwner() const { return !weak_from_this().expired(); }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    bool mEnabled = true;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CParticleEmitter, "zr::graphics::CParticleEmitter")
