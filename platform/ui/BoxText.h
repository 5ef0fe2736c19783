#pragma once
// The text of a message box made to fit what draws it. SDL's box on X draws each line of its text
// as it is given, with the X server's core fonts: a letter those fonts lack comes out as other
// letters or nothing, an accent written apart from its letter is dropped, and a line as wide as
// its letters make it may be wider than the screen.
#include <functional>
#include <string>

namespace plat {

// What the box's fonts do: whether one character is drawn as itself, and how wide a line of text
// (UTF-8) is drawn, in pixels.
struct BoxLetters {
    std::function<bool(char32_t)> draws;
    std::function<int(const std::string&)> width;
};

// The widest line of a box's text, in pixels: the box adds its margins and still fits an 800-pixel
// screen.
constexpr int kBoxTextWidth = 680;

// The text (UTF-8, its lines as MessageBoxText makes them) as the box is to draw it: composed
// (NFC), so that an accent written apart stays on its letter; a letter the fonts do not draw, with
// whatever is joined to it (accents, the parts of a joined emoji), one stand-in (U+FFFD where the
// fonts draw it, else '?'); a line wider than `maxWidth` pixels broken at its last blank that
// fits, else between letters, never inside one; past kMessageBoxLines lines the middle left out as
// MessageBoxText does. `partly` tells whether the box shows less than the text: lines left out
// here, or a stand-in.
std::string FitBoxText(const std::string& text, const BoxLetters& letters, int maxWidth, bool& partly);

// Keeps the first and last lines of a text of more than kMessageBoxLines lines, a marker line
// saying how many were left out in their place (a marker left out with them counts for its
// lines); false when it has no more lines than that.
bool ShortenToBoxLines(std::string& lines);

// SDL's box's fonts on the X display the environment names, in the locale the environment names
// (the box process sets both before SDL's box reads them).
class X11BoxFonts {
public:
    X11BoxFonts();
    ~X11BoxFonts();
    X11BoxFonts(const X11BoxFonts&) = delete;
    X11BoxFonts& operator=(const X11BoxFonts&) = delete;

    // False, and why in words, when the display cannot be opened or has none of the fonts.
    bool Open(std::string& why);
    // Valid while this exists, once opened.
    BoxLetters Letters() const;

private:
    struct Fonts;
    Fonts* mFonts;
};

} // namespace plat
