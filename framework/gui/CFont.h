#pragma once
// Handle of a font resource: the font (owned by the resource manager, may be null) and the
// resource id it was found by, which is what a save keeps so that loading finds the font again.
// Labels, buttons, edit fields and lists hold one by value.
#include <string>

namespace Kivo {
class Font;
}

namespace zr {
namespace gui {

class CFont {
public:
    explicit CFont(Kivo::Font* font = nullptr) : mFont(font) { }
    // Looks the id up (see ResourceAccess.h); an unknown id leaves the font null.
    explicit CFont(const std::string& id);

    void SetFont(const std::string& id);
    Kivo::Font* GetFont() const { return mFont; }
    const std::string& GetFontId() const { return mId; }

    // Saved as the resource id; loading looks a non-empty id up again.
    template <class Archive> void save(Archive& ar, unsigned) const;
    template <class Archive> void load(Archive& ar, unsigned);
    template <class Archive> void serialize(Archive& ar, unsigned version);

private:
    Kivo::Font* mFont = nullptr;
    std::string mId;
};

} // namespace gui
} // namespace zr
