#pragma once
// The widget that hosts particle trees: it updates its top-level nodes on every tick and draws
// them at its own position, and once none of them is alive (or it has none) it leaves its parent
// composition at its next update. Scripts make one, add nodes, start it and add it to a window.
#include "framework/gui/CBaseWidget.h"

#include <memory>
#include <string>
#include <vector>

namespace zr {
namespace graphics {
class CParticleNode;
}

namespace gui {

class CParticleWidget : public CBaseWidget {
public:
    using NodePtr = std::shared_ptr<graphics::CParticleNode>;

    explicit CParticleWidget(const std::string& id = std::string(), uint32_t layer = 0);
    ~CParticleWidget() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    void UpdateFrame(float elapsed) override;
    const std::string& GetTypeId() const override;

    // --- virtual operations after those of the base ---
    // The same operation on every node, in order.
    virtual void Start();
    virtual void Stop();
    virtual void Destroy();

    // Appends the node without starting it; a null node is ignored, and the plain-pointer form
    // raises std::logic_error for a node that already has an owner.
    void AddParticleNode(const NodePtr& node);
    void AddParticleNode(graphics::CParticleNode* node);
    // Null when index >= count.
    graphics::CParticleNode* GetParticleNode(unsigned index) const;
    int GetParticleNodeNumber() const { return int(mNodes.size()); }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    // Dead nodes stay listed: the widget goes as a whole.
    std::vector<NodePtr> mNodes;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CParticleWidget, "zr::gui::CParticleWidget")
