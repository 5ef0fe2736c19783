#pragma once
// The conveyor: the queue of upcoming shapes. Shapes enter at the right edge and slide left at
// a fixed speed until they queue up from the left edge, neighbours overlapping by the offset
// (constants group "pipeline"). A press on a shape calls the script's
// on_pickup_shape(pipeline, shape). All shapes can be faded out together.
#include "framework/gui/CWidgetComposition.h"

#include <list>
#include <memory>

namespace zr {
namespace lua {
class CLua;
}
} // namespace zr

namespace kx {

class CShape;

class CPipeline : public zr::gui::CWidgetComposition {
public:
    using ShapePtr = std::shared_ptr<CShape>;

    // Reads the offset and speed from the constants at construction.
    explicit CPipeline(const zr::gui::CLoader::CTemplate* t);
    ~CPipeline() override;

    void UpdateFrame(float elapsed) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;

    // The conveyor shares the shape; a null shape is ignored.
    void AddShape(const ShapePtr& shape);
    void RemoveShape(const CShape* shape);
    void RemoveFirstShape();
    // Empty past the end.
    ShapePtr GetShape(unsigned index) const;
    int GetShapeNumber(const CShape* shape) const;
    int EnumShapes() const { return int(mShapes.size()); }
    void Clear();
    // Fades every shape out over the duration (0: no fade).
    void HideShapes(float duration);
    void SetLua(zr::lua::CLua* lua) { mLua = lua; }

    int GetOffset() const { return mOffset; }
    float GetSpeed() const { return mSpeed; }
    const std::list<ShapePtr>& GetShapes() const { return mShapes; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CPipeline();

    int32_t mOffset = 0;
    float mSpeed = 0;
    float mFadeDuration = 0;
    float mFadeTimeLeft = 0;
    std::list<ShapePtr> mShapes;
    zr::lua::CLua* mLua = nullptr;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CPipeline, "kx::CPipeline")
