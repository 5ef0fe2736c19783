/*
 * Runs a tree of particle nodes that own their actions, emitter and children through shared
 * pointers. On each update a node runs its actions in order, then the emitter, then its live
 * children, and then drops dead children. Raw pointers from scripts are adopted only if no shared
 * pointer owns them yet, and no node may hold itself.
 */
#include "framework/particles/CParticleNode.h"

#include "framework/particles/CParticleAction.h"
#include "framework/particles/CParticleEmitter.h"
#include "framework/serialization/ArchiveExport.h"
#include "framework/serialization/EngineValueTypes.h"

#include "engine/core/Saturate.h"
#include "engine/display/DDImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/serialization/list.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace zr {
namespace graphics {
namespace {

// Set while a node's link is read. Nothing sets a link, so a node that a link would bring in is
// a damaged file: the node refuses to be read, and the archive frees what it had made of it.
thread_local bool gReadingLink = false;

// Restores the outer flag value on exit, so nested reads and exceptions leave the flag as they
// found it.
class LinkRead {
public:
    LinkRead() : mOuter(gReadingLink) { gReadingLink = true; }
    ~LinkRead() { gReadingLink = mOuter; }

private:
    bool mOuter;
};

// A second independent shared pointer to an object that is already owned would free it twice, so
// that case throws. Null gives an empty pointer, which the Add and Insert calls ignore.
template <class T> std::shared_ptr<T> Adopt(T* object, const char* what)
{
    if (object && object->HasOwner())
        throw std::logic_error(std::string(what) + " already has an owner");
    return std::shared_ptr<T>(object);
}

} // namespace

CParticleNode::CParticleNode() = default;

CParticleNode::CParticleNode(EmitterPtr emitter, bool eternal) : mEternal(eternal), mEmitter(std::move(emitter)) { }

CParticleNode::~CParticleNode() = default;

// The life counter returns to 0, so a restarted node gets its full lifetime again; the children
// are walked over a copy of the list.
void CParticleNode::Start()
{
    if (mEmitter)
        mEmitter->Start();
    mState = kRunning;
    mLifeCounter = 0;
    for (const NodePtr& child : std::vector<NodePtr>(mChildren.begin(), mChildren.end()))
        child->Start();
}

void CParticleNode::Stop()
{
    if (mEmitter)
        mEmitter->Stop();
    mState = kStopped;
    mChildren.clear();
}

void CParticleNode::Destroy()
{
    mState = kDestroyed;
    // The negative lifetime also blocks SetLifetime from changing it.
    mLifetime = -1;
    mEternal = false;
    mChildren.clear();
}

bool CParticleNode::IsDead() const
{
    // Example: lifetime 1000 with life counter 1016 is dead.
    return !mEternal && (mState == kDestroyed || mLifetime < mLifeCounter);
}

void CParticleNode::Update(float dt)
{
    if (mState != kRunning)
        return;
    // Scripts run from here may change this node (add actions or children, stop or destroy
    // it, even drop its owner): whatever they reach is kept alive until it has been called.
    const NodePtr self = HasOwner() ? shared_from_this() : NodePtr();
    mLifeCounter += dt;
    // Only the actions present at the start run this update, and the size check stops the loop if
    // the list gets shorter.
    const size_t actionCount = mActions.size();
    for (size_t i = 0; i < actionCount && i < mActions.size(); ++i) {
        // Copied so the action stays alive through its own call.
        const ActionPtr action = mActions[i];
        action->Do(this, dt);
    }
    if (const EmitterPtr emitter = mEmitter) {
        emitter->Update(dt);
        emitter->Emit(this);
    }
    if (!mChildren.empty()) {
        // A snapshot: children inserted now wait for the next update, and children dropped now
        // still finish this one.
        const std::vector<NodePtr> children(mChildren.begin(), mChildren.end());
        for (const NodePtr& child : children)
            if (!child->IsDead())
                child->Update(dt);
        // Also removes children that died during this pass.
        mChildren.remove_if([](const NodePtr& child) { return child->IsDead(); });
    }
    mImage.Update(dt);
}

void CParticleNode::Draw(Kivo::Graphics* g)
{
    // Each child sets its own draw mode inside this bracket, and the caller's state comes back at
    // the end.
    g->SaveState();
    g->SetDrawMode(mAdditive ? 1 : 0);
    // A node a runaway script or a damaged save moved far off any screen is not drawn.
    mImage.Draw(g, mPosition.x, mPosition.y);
    for (const NodePtr& child : mChildren)
        child->Draw(g);
    g->RestoreState();
}

void CParticleNode::SetLifetime(float ms)
{
    if (mLifetime >= 0)
        mLifetime = ms;
}

void CParticleNode::SetAngle(float radians)
{
    mAngle = radians;
    mImage.SetAngle(radians);
}

void CParticleNode::SetScale(float s)
{
    if (!(s > 0))
        return;
    mScale = s;
    mImage.SetScale(s);
}

void CParticleNode::SetSize(float w, float h)
{
    if (!(w > 0 && h > 0))
        return;
    mSize = Kivo::KivoVector2(w, h);
    mImage.Resize(Kivo::PixelOf(w), Kivo::PixelOf(h));
}

void CParticleNode::SetPosition(float x, float y)
{
    // The first position set becomes the start position, but a first set at (0,0) is not kept, so
    // the next set is taken as the start instead.
    if (mStartPosition.x == 0 && mStartPosition.y == 0)
        mStartPosition = Kivo::KivoVector2(x, y);
    mPrevPosition = mPosition;
    mPosition = Kivo::KivoVector2(x, y);
}

void CParticleNode::SetColor(const Kivo::Color& color)
{
    mColor = color;
    mImage.SetColor(color);
}

void CParticleNode::SetImage(const std::string& id)
{
    mImage.SetImage(id);
    mImage.AddFlags(gui::CImage::center_pos);
    const gui::CIntVector size = mImage.GetImageSize();
    mImage.SetCenterPos(float(size.x) * 0.5f, float(size.y) * 0.5f);
}

void CParticleNode::AddAction(const ActionPtr& action)
{
    if (action)
        mActions.push_back(action);
}

void CParticleNode::AddAction(CParticleAction* action)
{
    AddAction(Adopt(action, "the particle action"));
}

bool CParticleNode::Holds(const CParticleNode* node) const
{
    if (node == this)
        return true;
    for (const NodePtr& child : mChildren)
        if (child->Holds(node))
            return true;
    return false;
}

void CParticleNode::InsertParticle(const NodePtr& child)
{
    if (!child)
        return;
    // Refuses a child whose subtree contains this node, since that would make a cycle of owners.
    if (child->Holds(this))
        throw std::logic_error("a particle node cannot hold itself");
    mChildren.push_back(child);
    // A child added to a running node starts at once; otherwise it waits for the next Start.
    if (mState == kRunning)
        child->Start();
}

void CParticleNode::InsertParticle(CParticleNode* child)
{
    // Checked before Adopt so a refused node is never put in a shared pointer, which would free it
    // as the throw unwinds.
    if (child && child->Holds(this))
        throw std::logic_error("a particle node cannot hold itself");
    InsertParticle(Adopt(child, "the particle node"));
}

CParticleNode* CParticleNode::GetParticle(unsigned index) const
{
    // Counts from 0 in insertion order, walking the list step by step; an index past the end gives
    // null.
    if (index >= mChildren.size())
        return nullptr;
    auto it = mChildren.begin();
    std::advance(it, index);
    return it->get();
}

std::unique_ptr<Kivo::MemoryImage> CParticleNode::RenderPicture(int w, int h,
                                                                const std::function<void(Kivo::Graphics*)>& draw)
{
    // A picture larger than any screen is a damaged save or a runaway script, not a particle.
    constexpr int kMaxSide = 8192;
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return nullptr;
    std::unique_ptr<Kivo::MemoryImage> picture(new Kivo::DDImage());
    picture->ResetToSize(w, h);
    picture->ClearBits();
    {
        // Scoped so the drawing context is gone before the bits are marked changed.
        Kivo::Graphics g(picture.get());
        draw(&g);
    }
    picture->MarkBitsChanged();
    return picture;
}

void CParticleNode::ShowRenderedPicture(Kivo::MemoryImage* picture)
{
    mImage.SetImage(picture);
    mImage.AddFlags(gui::CImage::center_pos);
}

template <class Archive> void CParticleNode::serialize(Archive& ar, unsigned)
{
    if (Archive::is_loading::value && gReadingLink)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::pointer_conflict));
    int32_t state = mState;
    // The field order must match between saving and reading.
    ar& mActions& mChildren& state& mLifetime& mLifeCounter& mAngle& mSpeed& mAccel& mSize& mScale;
    ar& mPosition& mPrevPosition& mStartPosition& mColor& mImage& mEternal;
    {
        LinkRead reading;
        ar& mLink;
    }
    ar& mEmitter& mAdditive;
    if (Archive::is_loading::value) {
        mState = static_cast<State>(state);
        if (mLink) {
            // An object read before, owned elsewhere: not ours to free.
            mLink = nullptr;
            boost::serialization::throw_exception(
                boost::archive::archive_exception(boost::archive::archive_exception::pointer_conflict));
        }
        // A damaged file may hold empty entries; the tree never does.
        mActions.erase(std::remove(mActions.begin(), mActions.end(), nullptr), mActions.end());
        mChildren.remove(nullptr);
    }
}

template void CParticleNode::serialize(serialization::CSaveOArchive&, unsigned);
template void CParticleNode::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace graphics
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::graphics::CParticleNode)
