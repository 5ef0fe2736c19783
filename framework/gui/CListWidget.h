#pragma once
// A vertical list of single-line texts over a background picture, with a scroll bar on its
// right (shown only when the lines do not fit), a hover colour and one selected line drawn on a
// highlight. A press on a line selects it and reports "line_selected" to the parent. The lines
// are labels the list owns, places, colours and draws itself; they are not its children.
// Templates name it "list_widget".
//
// Template: "font", "insets", "color_text_normal", "color_text_selected", "color_text_over",
// "color_selection", "back", "scroll_back", "scroll_thumb", "scroll_top_button",
// "scroll_bottom_button", "justification", "lines" (split at every blank), then the common
// attributes.
#include "framework/gui/CFont.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CInsets.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CScrollWidget.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include <memory>
#include <string>
#include <vector>

namespace zr {
namespace gui {

class CListWidget : public CWidgetComposition {
public:
    // Colour kinds (Lua constants of the class).
    enum ColorKind : int { text_normal = 0, text_selected = 1, text_over = 2, selection = 3 };

    explicit CListWidget(const CLoader::CTemplate* t);
    ~CListWidget() override;

    void Draw(Kivo::Graphics* g) override;
    const std::string& GetTypeId() const override;
    // The width is that of the text area left of the scroll bar; the widget is wider by the bar.
    void Resize(float width, float height) override;
    void MouseMove(int x, int y) override;
    void MouseDrag(int x, int y) override;
    // A press on a line, with any button, selects it; the press goes on to the widgets below.
    bool MouseDown(int x, int y, int button, int modifiers) override;
    void MouseUp(int x, int y, int button) override;
    // One line up per notch away from the user, while the mouse is over the text.
    void MouseWheel(int delta) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;
    // Follows its own scroll bar.
    void OnAction(const std::string& action, CBaseWidget* sender) override;

    // Nothing without a usable font.
    void AddLine(const std::string& text);
    // Out-of-range indexes are ignored.
    void SetLine(unsigned index, const std::string& text);
    // The displayed text; an index out of range raises std::out_of_range.
    std::string GetLine(int index) const;
    // The first line of exactly that text, or -1.
    int FindLine(const std::string& text) const;
    int EnumLines() const { return int(mLines.size()); }
    // Reports "line_selected" (also for the line already selected); ignored out of range.
    void SelectLine(unsigned index);
    int SelectedLine() const { return mSelected; }
    int HoveredLine() const { return mOver; }
    // A line above the selection or the hovered line takes them along; removing the selected
    // last line selects the new last one (reported).
    void RemoveLine(unsigned index);
    // No line is selected or hovered afterwards; the scroll offset stays.
    void ClearLines();
    void SetJustification(int justification);
    void SetColor(unsigned kind, const Kivo::Color& color);
    float GetScrollOffset() const { return mScrollOffset; }
    const std::shared_ptr<CScrollWidget>& GetScroll() const { return mScroll; }
    const std::vector<std::shared_ptr<CLabelWidget>>& GetLines() const { return mLines; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    CListWidget() = default;

    int LineHeight() const;
    float ScrollWidth() const;
    float TextWidth() const;
    void UpdateScroll();
    void LayoutLines();
    void UpdateLineColors();
    Kivo::Color ColorOf(int kind) const;
    bool IsLine(int index) const { return index >= 0 && index < int(mLines.size()); }
    // The first line under a point in the list's own coordinates, or -1.
    int LineAt(int x, int y) const;
    // The part of the pointer handling that MouseMove, MouseUp and MouseDown share: false when
    // the point (in the parent's coordinates) is off the text, after the hovered line is reset.
    bool TrackPointer(int x, int y);
    // Pointer tracking of a move or release: the line under (x, y) becomes the hovered one and
    // the colours follow; true when a line is under the pointer.
    bool HoverAt(int x, int y);
    // After a load: indexes that reach no line are dropped.
    void ClampIndexes();

    std::shared_ptr<CScrollWidget> mScroll;
    std::shared_ptr<CImageWidget> mBack;
    CFont mFont;
    std::vector<std::shared_ptr<CLabelWidget>> mLines;
    std::vector<Kivo::Color> mColors;
    CInsets<float> mInsets;
    bool mOverLine = false;
    int mJustification = -1;
    int mSelected = -1;
    int mOver = -1;
    float mScrollOffset = 0;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CListWidget, "zr::gui::CListWidget")
