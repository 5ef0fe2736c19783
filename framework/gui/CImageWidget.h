#pragma once
// The framework's picture: a leaf widget owning one image handle, drawn at the widget's corner
// (or centre, with the handle's center_pos flag) and animated on every update. It is disabled
// from creation and takes no input. Templates name it "image_widget"; buttons, checkboxes,
// windows (their background) and sliders build it in, and the game's bonus piece derives
// from it.
#include "framework/gui/CBaseWidget.h"
#include "framework/gui/CImage.h"

#include <string>

namespace zr {
namespace gui {

class CImageWidget : public CBaseWidget {
public:
    // The widget takes the picture's size (cel width, full height).
    CImageWidget(const std::string& imageId, const std::string& id, uint32_t layer);
    CImageWidget(const CImage& image, const std::string& id, uint32_t layer);
    // Attributes "image", the five flag names, "center_pos_x", "center_pos_y", "angle"
    // (degrees), "scale", "color", "source_rectangle", then the common ones.
    explicit CImageWidget(const CLoader::CTemplate* t);
    ~CImageWidget() override;

    void Draw(Kivo::Graphics* g) override;
    void Update(float elapsed) override;
    const std::string& GetTypeId() const override;
    // Sizes the image handle too (truncated), so the picture is drawn at the widget's size.
    void Resize(float width, float height) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Neither form changes the widget's rectangle.
    void SetImage(const std::string& imageId);
    void SetImage(const CImage& image);
    CImage& GetImage() { return mImage; }
    const CImage& GetImage() const { return mImage; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into.
    CImageWidget();

private:
    friend class boost::serialization::access;
    void TakeImageSize();

    CImage mImage;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CImageWidget, "zr::gui::CImageWidget")
