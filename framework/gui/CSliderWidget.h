#pragma once
// A horizontal slider over one value from 0 to 1: a track image (drawn as a box), a thumb image
// dragged along it and a caption centred above it. A press on the track jumps the value to the
// pressed point; dragging the thumb moves it; every setting is reported to the parent as
// "value_changed" (also when nothing changed). Templates name it "slider_widget".
//
// Template: "insets" (of the track's active area), "slider_image", "thumb_image", "label_font",
// "label_text", "value" (0), "label_distance" (0), "label_color" (white), then the common
// attributes.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CInsets.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <memory>
#include <string>

namespace zr {
namespace gui {

class CSliderWidget : public CWidgetComposition {
public:
    // The thumb: takes presses, drags along the track's active area and sets the slider's value.
    class CThumbImage : public CImageWidget {
    public:
        CThumbImage(const CImage& image, const CInsets<float>& insets);
        CThumbImage();

        void MouseMove(int x, int y) override;
        void MouseDrag(int x, int y) override;
        bool MouseDown(int x, int y, int button, int modifiers) override;
        void MouseUp(int x, int y, int button) override;

        bool IsDragging() const { return mDragging; }
        bool IsOver() const { return mOver; }

        template <class Archive> void serialize(Archive& ar, unsigned);

    private:
        bool mDragging = false;
        float mGrabOffset = 0; // thumb x minus mouse x at the press
        bool mOver = false;
        CInsets<float> mInsets;
    };

    // The track: a press inside its active area sets the value to the pressed fraction.
    class CSliderImage : public CImageWidget {
    public:
        CSliderImage(const CImage& image, const CInsets<float>& insets);
        CSliderImage();

        bool MouseDown(int x, int y, int button, int modifiers) override;

        template <class Archive> void serialize(Archive& ar, unsigned);

    private:
        CInsets<float> mInsets;
    };

    CSliderWidget(const CImage& slider, const CImage& thumb, const CFont& labelFont, const std::string& labelText,
                  const CInsets<float>& insets, const std::string& id, uint32_t layer);
    explicit CSliderWidget(const CLoader::CTemplate* t);
    ~CSliderWidget() override;

    const std::string& GetTypeId() const override;
    // The track takes the width; thumb and caption are placed again.
    void Resize(float width, float height) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Clamped to 0..1; moves the thumb and reports "value_changed".
    void SetValue(float value);
    float GetValue() const { return mValue; }
    void SetLabelColor(const Kivo::Color& color);
    // The caption's bottom edge lies this many pixels above the slider.
    void SetLabelDistance(int distance);
    const std::shared_ptr<CThumbImage>& GetThumb() const { return mThumb; }
    const std::shared_ptr<CSliderImage>& GetTrack() const { return mSliderImage; }
    const std::shared_ptr<CLabelWidget>& GetLabel() const { return mLabel; }
    const CInsets<float>& GetInsets() const { return mInsets; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into.
    CSliderWidget();

private:
    friend class boost::serialization::access;
    void PlaceThumb();
    void PlaceLabel();

    float mValue = 0;
    int mLabelDistance = 0;
    std::shared_ptr<CThumbImage> mThumb;
    std::shared_ptr<CSliderImage> mSliderImage;
    std::shared_ptr<CLabelWidget> mLabel;
    CInsets<float> mInsets;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CSliderWidget, "zr::gui::CSliderWidget")
ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CSliderWidget::CThumbImage, "zr::gui::CSliderWidget::CThumbImage")
ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CSliderWidget::CSliderImage, "zr::gui::CSliderWidget::CSliderImage")
