/*
 * Hosts the top-level particle nodes. Start, Stop and Destroy pass on to each node, Update
 * advances each node and then asks the parent to remove the widget once no node is alive, and Draw
 * moves the origin to the widget's corner before drawing each node. Nodes come in through
 * AddParticleNode or from a save, which drops null entries.
 */
#include "framework/particles/CParticleWidget.h"

#include "framework/gui/CWidgetComposition.h"
#include "framework/particles/CParticleNode.h"
#include "framework/serialization/ArchiveExport.h"

#include "engine/graphics/Graphics.h"

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/serialization/vector.hpp>

#include <algorithm>
#include <stdexcept>

namespace zr {
namespace gui {

CParticleWidget::CParticleWidget(const std::string& id, uint32_t layer) : CBaseWidget(id, layer) { }

CParticleWidget::~CParticleWidget() = default;

const std::string& CParticleWidget::GetTypeId() const
{
    static const std::string type("CParticleWidget");
    return type;
}

void CParticleWidget::Start()
{
    // The size is read on every pass, so a node appended while an earlier one starts is started
    // too. The local copy keeps the node usable if an append reallocates the vector.
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const NodePtr node = mNodes[i];
        node->Start();
    }
}

void CParticleWidget::Stop()
{
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const NodePtr node = mNodes[i];
        node->Stop();
    }
}

void CParticleWidget::Destroy()
{
    for (size_t i = 0; i < mNodes.size(); ++i) {
        const NodePtr node = mNodes[i];
        node->Destroy();
    }
}

void CParticleWidget::Update(float elapsed)
{
    // Scripts called from the nodes may add nodes; those are updated from the next tick on.
    const size_t count = mNodes.size();
    for (size_t i = 0; i < count; ++i) {
        const NodePtr node = mNodes[i];
        node->Update(elapsed);
    }
    // With no nodes, any_of is false, so an empty widget also leaves its parent at its first
    // update.
    const bool alive = std::any_of(mNodes.begin(), mNodes.end(), [](const NodePtr& n) { return !n->IsDead(); });
    if (!alive && GetParent())
        GetParent()->RemoveWidget(this);
}

void CParticleWidget::UpdateFrame(float) { }

void CParticleWidget::Draw(Kivo::Graphics* g)
{
    // Saved and restored so the translation does not reach whatever is drawn after the widget.
    g->SaveState();
    g->Translate(GetRect().mX, GetRect().mY);
    for (const NodePtr& node : mNodes)
        node->Draw(g);
    g->RestoreState();
}

void CParticleWidget::AddParticleNode(const NodePtr& node)
{
    if (node)
        mNodes.push_back(node);
}

void CParticleWidget::AddParticleNode(graphics::CParticleNode* node)
{
    if (node && node->HasOwner())
        throw std::logic_error("the particle node already has an owner");
    // A null node passes the check and is then ignored by the shared-pointer form.
    AddParticleNode(NodePtr(node));
}

graphics::CParticleNode* CParticleWidget::GetParticleNode(unsigned index) const
{
    return index < mNodes.size() ? mNodes[index].get() : nullptr;
}

template <class Archive> void CParticleWidget::serialize(Archive& ar, unsigned)
{
    ar& boost::serialization::base_object<CBaseWidget>(*this);
    ar& mNodes;
    // Null entries read from a save are removed so later loops can call through every pointer.
    if (Archive::is_loading::value)
        mNodes.erase(std::remove(mNodes.begin(), mNodes.end(), nullptr), mNodes.end());
}

template void CParticleWidget::serialize(serialization::CSaveOArchive&, unsigned);
template void CParticleWidget::serialize(serialization::CSaveIArchive&, unsigned);

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_IMPLEMENT(zr::gui::CParticleWidget)
