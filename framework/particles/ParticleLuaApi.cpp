/*
 * Binds the particle system for Lua scripts. Small free functions adapt native calls to what
 * scripts pass, such as a vector where the native call wants two numbers, or the calling lua_State
 * for adoption. The class scope exposes nodes, widgets, actions and emitters by plain pointer, and
 * the factory scope adds global constructor functions for the three node classes. Objects pass
 * from Lua to the native side in two ways: AddAction, InsertParticle and AddParticleNode go
 * through lua::AdoptFromScript, while an emitter given to a factory is released by luabind's adopt
 * policy and wrapped by AdoptEmitter.
 */
#include "framework/particles/ParticleLuaApi.h"

#include "framework/lua/CLua.h"
#include "framework/lua/ScriptObjects.h"
#include "framework/particles/CBezierMoveAction.h"
#include "framework/particles/CChangeSizeAction.h"
#include "framework/particles/CColorAction.h"
#include "framework/particles/CCycleFadeAction.h"
#include "framework/particles/CDieOnChildDiesAction.h"
#include "framework/particles/CFadeAction.h"
#include "framework/particles/CLineMoveAction.h"
#include "framework/particles/CLuaAction.h"
#include "framework/particles/CLuaEmitter.h"
#include "framework/particles/CLuaParamStringEmitter.h"
#include "framework/particles/CLuaStringAction.h"
#include "framework/particles/CMaskMoveAction.h"
#include "framework/particles/CMoveAction.h"
#include "framework/particles/CParticleWidget.h"
#include "framework/particles/CRotateAction.h"
#include "framework/particles/CScaleAction.h"
#include "framework/particles/CShapeAmuletMoveAction.h"
#include "framework/particles/CShapeParticleNode.h"
#include "framework/particles/CSpiralMoveAction.h"
#include "framework/particles/CTextParticleNode.h"

#include <luabind/adopt_policy.hpp>
#include <luabind/luabind.hpp>
#include <luabind/operator.hpp>

#include <memory>
#include <string>

namespace zr {
namespace graphics {
namespace {

using Kivo::KivoVector2;
using Vec = const KivoVector2&;

gui::CParticleWidget* ConvertToCParticleWidget(gui::CBaseWidget* widget)
{
    // dynamic_cast gives null for a widget of any other class, and also for a null widget.
    return dynamic_cast<gui::CParticleWidget*>(widget);
}

// Scripts pass vectors where the native operations take two numbers.
void SetSize(CParticleNode& n, Vec v)
{
    n.SetSize(v.x, v.y);
}
void SetPosition(CParticleNode& n, Vec v)
{
    n.SetPosition(v.x, v.y);
}
void SetSpeed(CParticleNode& n, Vec v)
{
    n.SetSpeed(v.x, v.y);
}
void SetAccel(CParticleNode& n, Vec v)
{
    n.SetAccel(v.x, v.y);
}
Kivo::Color GetColor(const CParticleNode& n)
{
    return n.GetColor();
}
unsigned GetParticleNumber(const CParticleNode& n)
{
    return unsigned(n.GetParticleNumber());
}
gui::CImage& GetImage(CParticleNode& n)
{
    // Returns a reference, so the script works on the node's own image, not on a copy.
    return n.GetImage();
}

// The adopting forms: the script gives its object up only once the native side took it, so a
// refused one (a node that would hold itself) stays the script's instead of leaking.
void AddAction(CParticleNode& n, CParticleAction* action, lua_State* L)
{
    // Each of these three takes the calling script's lua_State, which luabind fills in itself, so
    // a script passes only the object, as in node:AddAction(action). The lambda receives the
    // object already held by a std::shared_ptr and hands that pointer to the native call.
    lua::AdoptFromScript(L, action, "AddAction", [&](const std::shared_ptr<CParticleAction>& a) { n.AddAction(a); });
}
void InsertParticle(CParticleNode& n, CParticleNode* child, lua_State* L)
{
    lua::AdoptFromScript(L, child, "InsertParticle",
                         [&](const std::shared_ptr<CParticleNode>& c) { n.InsertParticle(c); });
}
void AddParticleNode(gui::CParticleWidget& w, CParticleNode* node, lua_State* L)
{
    lua::AdoptFromScript(L, node, "AddParticleNode",
                         [&](const std::shared_ptr<CParticleNode>& c) { w.AddParticleNode(c); });
}

// The factories' nodes are held in a std::unique_ptr<CParticleNode> whatever their class.
template <class T> void AdoptableFactoryNode()
{
    // The factories' adopt(result) leaves every new node in a std::unique_ptr<CParticleNode>
    // holder, whatever its concrete class. Each concrete class is therefore tied to that holder's
    // registered id. The lambda reports whether a given holder still has its object, that is,
    // whether its pointer is non-null.
    lua::detail::RegisterScriptMadeClass(
        typeid(T), luabind::detail::registered_class<std::unique_ptr<CParticleNode>>::id,
        [](void* holder) { return static_cast<std::unique_ptr<CParticleNode>*>(holder)->get() != nullptr; });
}

std::shared_ptr<CParticleEmitter> AdoptEmitter(CParticleEmitter* emitter)
{
    // Checking HasOwner before wrapping keeps an emitter that something already holds out of a
    // second, independent shared_ptr. A null emitter gets through the check and yields a
    // shared_ptr holding null, which goes on to the node constructor unchanged.
    if (emitter && emitter->HasOwner())
        throw std::logic_error("the particle emitter already has an owner");
    return std::shared_ptr<CParticleEmitter>(emitter);
}

CParticleNode* NewNode()
{
    // Each factory returns a new object as a raw pointer. The adopt(result) policy in
    // ParticleFactoriesLuaScope gives it to Lua, so nothing here frees it.
    return new CParticleNode();
}
CParticleNode* NewNodeWith(CParticleEmitter* e, bool eternal)
{
    // The emitter forms check and wrap the emitter before the node is built. When AdoptEmitter
    // throws, no node is constructed.
    return new CParticleNode(AdoptEmitter(e), eternal);
}
CParticleNode* NewTextNode(const std::string& text, const std::string& font)
{
    return new CTextParticleNode(text, font);
}
CParticleNode* NewEmptyTextNode()
{
    return new CTextParticleNode();
}
CParticleNode* NewTextNodeWith(CParticleEmitter* e, const std::string& text, const std::string& font, bool eternal)
{
    return new CTextParticleNode(AdoptEmitter(e), text, font, eternal);
}
CParticleNode* NewShapeNode(int shapeId, const Kivo::Color& color)
{
    return new CShapeParticleNode(shapeId, color);
}
CParticleNode* NewEmptyShapeNode()
{
    return new CShapeParticleNode();
}
CParticleNode* NewShapeNodeWith(CParticleEmitter* e, int shapeId, const Kivo::Color& color, bool eternal)
{
    return new CShapeParticleNode(AdoptEmitter(e), shapeId, color, eternal);
}

KivoVector2 Normalize(const KivoVector2& v)
{
    // Normalize is called on a const vector and returns a new one, so the script's own vector is
    // left unchanged; Perp works the same way.
    return v.Normalize();
}
KivoVector2 Perp(const KivoVector2& v)
{
    return v.Perp();
}

} // namespace

luabind::scope ParticleCastLuaScope()
{
    return luabind::def("ConvertToCParticleWidget", &ConvertToCParticleWidget);
}

luabind::scope ParticleClassesLuaScope()
{
    using namespace luabind;
    using gui::CParticleWidget;
    // Classes are registered without a holder type, so scripts refer to them by plain pointer.
    // Members that take vectors, adopt objects or need another signature are bound to the wrappers
    // above; the rest bind the native members directly. The two node subclasses get no constructor
    // here, so scripts build them only through the factories. Actions and CParticleWidget use
    // lua::ScriptConstructor, while the emitters use luabind's plain constructor, so a script-made
    // emitter stays Lua's until a factory's adopt(_1) releases it.
    return class_<CParticleNode>("CParticleNode")
               .def("AddAction", &AddAction)
               .def("InsertParticle", &InsertParticle)
               .def("SetLifetime", &CParticleNode::SetLifetime)
               .def("GetLifetime", &CParticleNode::GetLifetime)
               .def("GetLifeCounter", &CParticleNode::GetLifeCounter)
               .def("SetAngle", &CParticleNode::SetAngle)
               .def("GetAngle", &CParticleNode::GetAngle)
               .def("SetSize", &SetSize)
               .def("GetSize", &CParticleNode::GetSize)
               .def("SetScale", &CParticleNode::SetScale)
               .def("GetScale", &CParticleNode::GetScale)
               .def("SetPosition", &SetPosition)
               .def("GetPosition", &CParticleNode::GetPosition)
               .def("GetPrevPosition", &CParticleNode::GetPrevPosition)
               .def("SetSpeed", &SetSpeed)
               .def("GetSpeed", &CParticleNode::GetSpeed)
               .def("SetAccel", &SetAccel)
               .def("GetAccel", &CParticleNode::GetAccel)
               .def("SetImage", &CParticleNode::SetImage)
               .def("GetImage", &GetImage)
               .def("SetEternal", &CParticleNode::SetEternal)
               .def("IsEternal", &CParticleNode::IsEternal)
               .def("SetColor", &CParticleNode::SetColor)
               .def("GetColor", &GetColor)
               .def("Start", &CParticleNode::Start)
               .def("Stop", &CParticleNode::Stop)
               .def("Destroy", &CParticleNode::Destroy)
               .def("IsDead", &CParticleNode::IsDead)
               .def("GetParticleNumber", &GetParticleNumber)
               .def("SetDrawMode", &CParticleNode::SetDrawMode)
               .def("GetParticle", &CParticleNode::GetParticle)
               .def("Update", &CParticleNode::Update),
           class_<CTextParticleNode, CParticleNode>("CTextParticleNode"),
           class_<CShapeParticleNode, CParticleNode>("CShapeParticleNode"),
           class_<CParticleWidget, gui::CBaseWidget>("CParticleWidget")
               .def(lua::ScriptConstructor<CParticleWidget>())
               .def(lua::ScriptConstructor<CParticleWidget, const std::string&, uint32_t>())
               .def("AddParticleNode", &AddParticleNode)
               .def("GetParticleNode", &CParticleWidget::GetParticleNode)
               .def("Update", &CParticleWidget::Update)
               .def("Start", &CParticleWidget::Start)
               .def("Stop", &CParticleWidget::Stop)
               .def("Destroy", &CParticleWidget::Destroy),
           class_<CParticleAction>("CParticleAction")
               .def("OnceActionTime", &CParticleAction::OnceActionTime)
               .def("PeriodActionTime", &CParticleAction::PeriodActionTime)
               .def("StartActionTime", &CParticleAction::StartActionTime)
               .def("EndActionTime", &CParticleAction::EndActionTime)
               .def("Do", &CParticleAction::Do),
           class_<CMoveAction, CParticleAction>("CMoveAction").def(lua::ScriptConstructor<CMoveAction>()),
           class_<CLineMoveAction, CParticleAction>("CLineMoveAction")
               .def(lua::ScriptConstructor<CLineMoveAction, Vec, Vec>()),
           class_<CDieOnChildDiesAction, CParticleAction>("CDieOnChildDiesAction")
               .def(lua::ScriptConstructor<CDieOnChildDiesAction>()),
           class_<CLuaAction, CParticleAction>("CLuaAction")
               .def(lua::ScriptConstructor<CLuaAction, lua::CLua*, const std::string&>()),
           class_<CLuaStringAction, CParticleAction>("CLuaStringAction")
               .def(lua::ScriptConstructor<CLuaStringAction, lua::CLua*, const std::string&>()),
           class_<CBezierMoveAction, CParticleAction>("CBezierMoveAction")
               .def(lua::ScriptConstructor<CBezierMoveAction, Vec, Vec, Vec, Vec>()),
           class_<CShapeAmuletMoveAction, CParticleAction>("CShapeAmuletMoveAction")
               .def(lua::ScriptConstructor<CShapeAmuletMoveAction, Vec, Vec, Vec, Vec>()),
           class_<CFadeAction, CParticleAction>("CFadeAction").def(lua::ScriptConstructor<CFadeAction, int, int>()),
           class_<CCycleFadeAction, CParticleAction>("CCycleFadeAction")
               .def(lua::ScriptConstructor<CCycleFadeAction, float, float>()),
           class_<CScaleAction, CParticleAction>("CScaleAction")
               .def(lua::ScriptConstructor<CScaleAction, float, float>()),
           class_<CChangeSizeAction, CParticleAction>("CChangeSizeAction")
               .def(lua::ScriptConstructor<CChangeSizeAction, Vec, Vec>()),
           class_<CColorAction, CParticleAction>("CColorAction")
               .def(lua::ScriptConstructor<CColorAction, const Kivo::Color&, const Kivo::Color&, float>()),
           class_<CRotateAction, CParticleAction>("CRotateAction").def(lua::ScriptConstructor<CRotateAction, float>()),
           class_<CMaskMoveAction, CParticleAction>("CMaskMoveAction")
               .def(lua::ScriptConstructor<CMaskMoveAction, int>()),
           class_<CSpiralMoveAction, CParticleAction>("CSpiralMoveAction")
               .def(lua::ScriptConstructor<CSpiralMoveAction, Vec, Vec, float, bool>()),
           class_<CParticleEmitter>("CParticleEmitter")
               .def("Update", &CParticleEmitter::Update)
               .def("Emit", &CParticleEmitter::Emit)
               .def("Start", &CParticleEmitter::Start)
               .def("Stop", &CParticleEmitter::Stop),
           class_<CLuaEmitter, CParticleEmitter>("CLuaEmitter")
               .def(constructor<lua::CLua*, const std::string&, float>()),
           class_<CLuaParamStringEmitter, CParticleEmitter>("CLuaParamStringEmitter")
               .def(constructor<lua::CLua*, const std::string&, const std::string&, float>());
}

luabind::scope FloatVectorLuaScope()
{
    using namespace luabind;
    // Registered without a holder, so Normalize, Perp and the operators hand the script new
    // vectors, and x and y can be read and written directly. Only the forms with the vector on the
    // left are bound: v * 2 and v / 2 work, but 2 * v does not.
    return class_<KivoVector2>("CFloatVector")
        .def(constructor<>())
        .def(constructor<float, float>())
        .def_readwrite("x", &KivoVector2::x)
        .def_readwrite("y", &KivoVector2::y)
        .def(self + other<const KivoVector2&>())
        .def(self - other<const KivoVector2&>())
        .def(self * float())
        .def(self / float())
        .def(-self)
        .def("Dot", &KivoVector2::Dot)
        .def("Magnitude", &KivoVector2::Magnitude)
        .def("MagnitudeSquared", &KivoVector2::MagnitudeSquared)
        .def("Normalize", &Normalize)
        .def("Perp", &Perp);
}

luabind::scope ParticleFactoriesLuaScope()
{
    using namespace luabind;
    // All three classes are tied to the shared holder before the scope is returned, since any of
    // the factories below can hand back any of them.
    AdoptableFactoryNode<CParticleNode>();
    AdoptableFactoryNode<CTextParticleNode>();
    AdoptableFactoryNode<CShapeParticleNode>();
    // Several functions share each name, and luabind picks the one whose parameters match the
    // call. For example, CTextParticleNode() reaches NewEmptyTextNode, CTextParticleNode("text",
    // "font") reaches NewTextNode, and CTextParticleNode(emitter, "text", "font", true) reaches
    // NewTextNodeWith. adopt(result) gives each new node to Lua, and adopt(_1) also takes the
    // first argument, the emitter, out of Lua's ownership.
    return def("CParticleNode", &NewNode, adopt(result)), def("CParticleNode", &NewNodeWith, adopt(result) + adopt(_1)),
           def("CTextParticleNode", &NewTextNode, adopt(result)),
           def("CTextParticleNode", &NewEmptyTextNode, adopt(result)),
           def("CTextParticleNode", &NewTextNodeWith, adopt(result) + adopt(_1)),
           def("CShapeParticleNode", &NewShapeNode, adopt(result)),
           def("CShapeParticleNode", &NewEmptyShapeNode, adopt(result)),
           def("CShapeParticleNode", &NewShapeNodeWith, adopt(result) + adopt(_1));
}

} // namespace graphics
} // namespace zr
