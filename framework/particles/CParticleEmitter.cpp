/*
 * Holds only an enabled flag, which Start and Stop switch and which is saved. Emit and Update do
 * nothing here; derived kinds supply the timing and the calls.
 */
#include "framework/particles/CParticleEmitter.h"

#include "framework/serialization/ArchiveExport.h"

namespace zr {
namespace graphics {

CParticleEmitter::~CParticleEmitter() = default;

void CParticleEmitter::Start()
{
    mEnabled = true;
}

void CParticleEmitter::Stop()
{
    mEnabled = false;
}

void CParticleEmitter::Emit(CParticleNode*) { }

void CParticleEmitter::Update(float) { }

template <class Archive> void CParticleEmitter::serialize(Archive& ar, unsigned)
{
    ar& mEnabled;
}

template void CParticleEmitter::serialize(serialization::CSaveOArchive&, unsigned);
template void CParticleEmitter::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CParticleEmitter)
