#pragma once
// A script window that frames a Flash movie with insets over its background picture and points
// at a spot with an up or a down arrow, choosing the side of the spot and the arrow so that it
// stays on the screen. Child widgets of its template are placed relative to the bottom centre
// of the movie. Templates name it "flash_hint_widget".
//
// Template: the Lua window's attributes, then "up_arrow", "down_arrow" (image ids), "insets"
// (four integers left, top, right, bottom), "arrow_offset", "point_to" (x y), "flash".
#include "framework/gui/CFlashWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CInsets.h"
#include "framework/lua/CLuaWindow.h"

#include "engine/graphics/KivoVector2.h"

#include <memory>
#include <string>

namespace zr {
namespace gui {

class CFlashHintWidget : public CLuaWindow {
public:
    CFlashHintWidget(const CImage& background, const CImage& upArrow, const CImage& downArrow, const std::string& movie,
                     lua::CLua* lua, const std::string& id, uint32_t layer);
    explicit CFlashHintWidget(const CLoader::CTemplate* t);
    ~CFlashHintWidget() override;

    const std::string& GetTypeId() const override;
    // The arguments are ignored: the window takes the movie's size plus the insets, its other
    // children sit below the movie's centre, and the hint is placed again.
    void Resize(float width, float height) override;
    void LoadFromTemplate(const CLoader::CTemplate* t) override;

    void PlayFlash(const std::string& movie);
    void SetInsets(const CInsets<int>& insets);
    const CInsets<int>& GetInsets() const { return mInsets; }
    // The spot to point at, in the parent's coordinates.
    void PointHintTo(float x, float y);
    void SetArrowOffset(float offset);
    const std::shared_ptr<CFlashWidget>& GetFlash() const { return mFlash; }
    const std::shared_ptr<CImageWidget>& GetUpArrow() const { return mUpArrow; }
    const std::shared_ptr<CImageWidget>& GetDownArrow() const { return mDownArrow; }

    template <class Archive> void serialize(Archive& ar, unsigned);

private:
    friend class boost::serialization::access;
    // The construction a save is read into.
    CFlashHintWidget();
    void PlaceHint();
    // Where the children stand relative to their template places for the movie's present size.
    Kivo::KivoVector2 ChildOffset() const;

    std::shared_ptr<CFlashWidget> mFlash;
    CInsets<int> mInsets;
    Kivo::KivoVector2 mPointTo;
    std::shared_ptr<CImageWidget> mUpArrow;
    std::shared_ptr<CImageWidget> mDownArrow;
    float mArrowOffset = 0;
    // The offset the children were last moved by; each Resize moves them by the change only.
    Kivo::KivoVector2 mChildOffset;
};

} // namespace gui
} // namespace zr

ZR_SERIALIZATION_EXPORT_KEY(zr::gui::CFlashHintWidget, "zr::gui::CFlashHintWidget")
