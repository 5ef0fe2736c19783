#pragma once
// Script API of the particle system, in luabind scopes that the game's engine-and-particle
// registration joins: the classes first, the node factories after them (they take over the
// global names CParticleNode, CTextParticleNode and CShapeParticleNode). Every class is held
// by plain pointer; AddAction, InsertParticle, AddParticleNode and the emitter forms of the
// factories adopt what they are given (a script-made object then belongs to the native side), and
// the factories hand new nodes to Lua, which frees them unless they are adopted.
//
// The classes need the framework's own registration first: CParticleWidget derives from
// CBaseWidget, and the signatures name CColor, CImage and CLua.
#include <luabind/scope.hpp>

namespace zr {
namespace graphics {

// ConvertToCParticleWidget(CBaseWidget): the same object as a CParticleWidget, nil when it is
// not one.
luabind::scope ParticleCastLuaScope();
// CParticleNode, CTextParticleNode, CShapeParticleNode, CParticleWidget, CParticleAction and its
// fifteen kinds, CParticleEmitter, CLuaEmitter, CLuaParamStringEmitter.
luabind::scope ParticleClassesLuaScope();
// CFloatVector, the vector the particle API speaks, with + - * / and unary minus.
luabind::scope FloatVectorLuaScope();
// The global factories CParticleNode, CTextParticleNode and CShapeParticleNode.
luabind::scope ParticleFactoriesLuaScope();

} // namespace graphics
} // namespace zr
