#pragma once
// One visual particle: a picture with position, speed, acceleration, angle, scale, size and
// colour, a lifetime, an ordered list of timed actions that change those values on every update,
// an optional emitter that adds further particles, and child nodes forming a tree. The particle
// widget (CParticleWidget) hosts the top-level nodes and updates and draws them; a node updates
// and draws its children in its own coordinates and drops the dead ones.
//
// Nodes, their actions and their emitter are owned through std::shared_ptr; the forms taking a
// plain pointer adopt an object nothing owns yet (what scripts hand over) and refuse one that
// has an owner. Actions, emitters and scripts may add actions and children while the node
// updates; they join from the next update on.
#include "framework/gui/CImage.h"
#include "framework/serialization/ExportKeys.h"

#include "engine/graphics/Color.h"
#include "engine/graphics/KivoVector2.h"

#include <boost/serialization/access.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace Kivo {
class Graphics;
class MemoryImage;
} // namespace Kivo

namespace zr {
namespace graphics {

class CParticleAction;
class CParticleEmitter;

class CParticleNode : public std::enable_shared_from_this<CParticleNode> {
public:
    using NodePtr = std::shared_ptr<CParticleNode>;
    using ActionPtr = std::shared_ptr<CParticleAction>;
    using EmitterPtr = std::shared_ptr<CParticleEmitter>;

    // Written to saves as integers.
    enum State : int32_t { kStopped = 0, kRunning = 1, kDestroyed = 2 };

    CParticleNode();
    CParticleNode(EmitterPtr emitter, bool eternal);
    CParticleNode(const CParticleNode&) = delete;
    CParticleNode& operator=(const CParticleNode&) = delete;

    // --- virtual operations, in slot order ---
    virtual ~CParticleNode();
    // Starts the emitter and every child; the life counter starts again at 0.
    virtual void Start();
    // Stops the emitter and drops the children.
    virtual void Stop();
    // Dead from now on, even when eternal; the children are dropped.
    virtual void Destroy();
    // Not eternal, and destroyed or older than its lifetime.
    virtual bool IsDead() const;
    // dt in milliseconds; nothing unless running.
    virtual void Update(float dt);
    virtual void Draw(Kivo::Graphics* g);

    // Ignored after Destroy (the lifetime is then negative).
    void SetLifetime(float ms);
    float GetLifetime() const { return mLifetime; }
    float GetLifeCounter() const { return mLifeCounter; }
    State GetState() const { return mState; }
    void SetAngle(float radians);
    float GetAngle() const { return mAngle; }
    // Ignored unless s > 0.
    void SetScale(float s);
    float GetScale() const { return mScale; }
    // Ignored unless both are above 0; the picture is drawn at the truncated size.
    void SetSize(float w, float h);
    Kivo::KivoVector2 GetSize() const { return mSize; }
    // The first position set while the start position is still (0, 0) becomes the start position.
    void SetPosition(float x, float y);
    Kivo::KivoVector2 GetPosition() const { return mPosition; }
    Kivo::KivoVector2 GetPrevPosition() const { return mPrevPosition; }
    Kivo::KivoVector2 GetStartPosition() const { return mStartPosition; }
    // Pixels per second, and per second per second.
    void SetSpeed(float x, float y) { mSpeed = Kivo::KivoVector2(x, y); }
    Kivo::KivoVector2 GetSpeed() const { return mSpeed; }
    void SetAccel(float x, float y) { mAccel = Kivo::KivoVector2(x, y); }
    Kivo::KivoVector2 GetAccel() const { return mAccel; }
    void SetColor(const Kivo::Color& color);
    const Kivo::Color& GetColor() const { return mColor; }
    // Shows the image resource, centred on the position.
    void SetImage(const std::string& id);
    gui::CImage& GetImage() { return mImage; }
    const gui::CImage& GetImage() const { return mImage; }
    void SetEternal(bool eternal) { mEternal = eternal; }
    bool IsEternal() const { return mEternal; }
    // True: additive drawing; false: normal blending.
    void SetDrawMode(bool additive) { mAdditive = additive; }
    bool IsAdditive() const { return mAdditive; }
    const EmitterPtr& GetEmitter() const { return mEmitter; }

    // A null action is ignored; the plain-pointer form raises std::logic_error for an action
    // that already has an owner.
    void AddAction(const ActionPtr& action);
    void AddAction(CParticleAction* action);
    int GetActionNumber() const { return int(mActions.size()); }
    // Appends the child, started at once when this node is running. A null child is ignored;
    // std::logic_error for a child that holds this node, and in the plain-pointer form for a
    // child that already has an owner.
    void InsertParticle(const NodePtr& child);
    void InsertParticle(CParticleNode* child);
    int GetParticleNumber() const { return int(mChildren.size()); }
    // Null when index >= count.
    CParticleNode* GetParticle(unsigned index) const;

    bool HasOwner() const { return !weak_from_this().expired(); }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // A new display image of w x h (at most 8192 each way), cleared and drawn into by draw; null without size.
    static std::unique_ptr<Kivo::MemoryImage> RenderPicture(int w, int h,
                                                            const std::function<void(Kivo::Graphics*)>& draw);
    // The image handle shows a picture the node made itself, centred on the position.
    void ShowRenderedPicture(Kivo::MemoryImage* picture);

private:
    // Whether node is this one or one of its descendants.
    bool Holds(const CParticleNode* node) const;

    gui::CImage mImage;
    std::vector<ActionPtr> mActions;
    std::list<NodePtr> mChildren;
    State mState = kStopped;
    float mLifetime = 0;
    float mLifeCounter = 0;
    float mAngle = 0;
    Kivo::KivoVector2 mSpeed;
    Kivo::KivoVector2 mAccel;
    Kivo::KivoVector2 mSize;
    float mScale = 1;
    Kivo::KivoVector2 mPosition;
    Kivo::KivoVector2 mPrevPosition;
    Kivo::KivoVector2 mStartPosition;
    Kivo::Color mColor{255, 255, 255, 255};
    bool mAdditive = true;
    bool mEternal = false;
    // Saved files carry a link to another node that nothing ever sets; kept null.
    CParticleNode* mLink = nullptr;
    EmitterPtr mEmitter;
};

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::graphics::CParticleNode, "zr::graphics::CParticleNode")
