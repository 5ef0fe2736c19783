#pragma once
// The vertical scroll bar: a track image with a thumb button and a button at each end, over a
// value model (value, maximum, page size; the page never larger than the maximum). It reports
// every setting of its value to its parent as "value_changed" (also when nothing changed), and
// never takes a press. Templates name it "scroll_widget"; the list embeds one.
//
// Template: "back", "thumb_image", "top_button", "bottom_button" (image ids), "max_value" (10),
// "value" (0), "page_size" (1), then the common attributes.
#include "framework/gui/CButtonWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <memory>
#include <string>

namespace zr {
namespace gui {

class CScrollWidget : public CWidgetComposition {
public:
    CScrollWidget(const CImage& back, const CImage& thumb, const CImage& top, const CImage& bottom,
                  const std::string& id, uint32_t layer);
    explicit CScrollWidget(const CLoader::CTemplate* t);
    ~CScrollWidget() override;

    const std::string& GetTypeId() const override;
    // The parts take the width; the track the height between the two buttons.
    void Resize(float width, float height) override;
    void MouseMove(int x, int y) override;
    // Moves the value with a pressed thumb.
    void MouseDrag(int x, int y) override;
    // A press on the track above or below the thumb pages up or down.
    bool MouseDown(int x, int y, int button, int modifiers) override;
    // One unit up per notch away from the user, while the mouse is over the bar.
    void MouseWheel(int delta) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;
    // The end buttons' "pressed" step the value; the thumb's "down" starts a drag.
    void OnAction(const std::string& action, CBaseWidget* sender) override;

    // Clamped to 0 .. maximum - page; moves the thumb and reports "value_changed".
    void SetValue(float value);
    float GetValue() const { return mValue; }
    // Rescales the value (not clamped) and lowers the page to the new maximum; the thumb stays
    // until the next SetValue, SetPageSize or Resize.
    void SetMaxValue(float maxValue);
    float GetMaxValue() const { return mMaxValue; }
    void SetPageSize(float pageSize);
    float GetPageSize() const { return mPageSize; }

    const std::shared_ptr<CButtonWidget>& GetThumb() const { return mThumb; }
    const std::shared_ptr<CButtonWidget>& GetTopButton() const { return mTop; }
    const std::shared_ptr<CButtonWidget>& GetBottomButton() const { return mBottom; }
    const std::shared_ptr<CImageWidget>& GetTrack() const { return mBack; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CScrollWidget() = default;
    void UpdateThumb();
    void ArrangeParts();
    // The thumb's top for a value; a maximum of 0 puts it at the track's top.
    float ThumbTop(float value) const;
    void ReplaceButton(std::shared_ptr<CButtonWidget>& button, const CImage& image, const char* id);
    void SizeToParts();

    std::shared_ptr<CButtonWidget> mThumb;
    std::shared_ptr<CButtonWidget> mTop;
    std::shared_ptr<CButtonWidget> mBottom;
    std::shared_ptr<CImageWidget> mBack;
    float mDragOffset = 0;
    float mValue = 0;
    float mMaxValue = 1;
    float mPageSize = 1;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CScrollWidget, "zr::gui::CScrollWidget")
