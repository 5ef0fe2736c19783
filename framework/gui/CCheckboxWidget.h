#pragma once
// A two-state box: two pictures (unchecked, checked), one shown, and a clickable caption placed
// beside the box. The caption is a child of the box's own parent, so that it may lie outside
// the box; the box adds and removes it together with itself. A left click on the box or its
// caption toggles the box and reports "checked" to the box's parent. Templates name it
// "checkbox_widget".
//
// Template: "image" (both pictures side by side), "label_color", "label_font", "label_text",
// "label_distance" (5), "label_pos" ("left", "top", "bottom"; else right), the common attributes.
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include <memory>
#include <string>

namespace zr {
namespace gui {

class CCheckboxWidget : public CWidgetComposition {
public:
    // The caption: an enabled label that toggles its box when clicked.
    class CCheckboxLabel : public CLabelWidget {
    public:
        CCheckboxLabel(CCheckboxWidget* checkbox, const CFont& font, const std::string& text, int flags);

        void MouseMove(int x, int y) override;
        void MouseDrag(int x, int y) override;
        bool MouseDown(int x, int y, int button, int modifiers) override;
        void MouseUp(int x, int y, int button) override;

        // The box, while the caption lies beside it in one composition; else null.
        CCheckboxWidget* GetCheckbox() const;
        bool IsHovered() const { return mHover; }

        template <class Archive> void serialize(Archive& ar, unsigned);

    private:
        friend class boost::serialization::access;
        friend class CCheckboxWidget;
        CCheckboxLabel() = default;

        CCheckboxWidget* mCheckbox = nullptr;
        bool mHover = false;
    };

    // Caption positions (Lua constants of the class).
    enum LabelPos : int { pos_left = 0, pos_right = 1, pos_top = 2, pos_bottom = 3 };

    // The image holds the unchecked and the checked picture side by side.
    CCheckboxWidget(const CImage& image, const CFont& font, const std::string& text, const std::string& id,
                    uint32_t layer);
    explicit CCheckboxWidget(const CLoader::CTemplate* t);
    ~CCheckboxWidget() override;

    const std::string& GetTypeId() const override;
    // The caption moves with the box (resizing does not move it).
    void MoveTo(float x, float y) override;
    // The caption joins (leaves) the composition with the box.
    void OnAdd(CWidgetComposition* composition) override;
    void OnRemove(CWidgetComposition* composition) override;
    // Hides (disables) the caption with the box.
    void OnHide(bool hide) override;
    void OnDisable(bool disable) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    // Shows the matching picture; reports nothing.
    void Check(bool checked);
    // As Check, then "checked" to the parent (the mouse does this).
    void CheckAndNotify(bool checked);
    bool IsChecked() const { return mChecked; }
    void SetLabelColor(const Kivo::Color& color);
    void SetLabelDistance(int distance);
    void SetLabelPos(int position);
    const std::shared_ptr<CCheckboxLabel>& GetCaption() const { return mCaption; }
    bool IsHovered() const { return mHover; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into.
    CCheckboxWidget();

private:
    friend class boost::serialization::access;
    void PlaceLabel();
    void ShowState();
    void SetCaption(const std::shared_ptr<CCheckboxLabel>& caption);

    bool mChecked = false;
    std::shared_ptr<CImageWidget> mPictures[2];
    std::shared_ptr<CCheckboxLabel> mCaption;
    int mCaptionPos = pos_right;
    int mCaptionDistance = 5;
    bool mHover = false;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CCheckboxWidget, "zr::gui::CCheckboxWidget")
ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CCheckboxWidget::CCheckboxLabel, "zr::gui::CCheckboxWidget::CCheckboxLabel")
