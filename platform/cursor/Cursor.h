#pragma once
// Mouse cursor shapes over SDL: the system's standard shapes and two-colour pictures. Main thread
// only. A cursor made before the video system is up takes its system form on first showing.
#include <memory>
#include <string>
#include <vector>

struct SDL_Cursor;

namespace plat {

class Cursor {
public:
    enum Shape { Arrow, IBeam, Wait, SizeNWSE, SizeNESW, SizeWE, SizeNS, SizeAll, No, Picture };

    static std::unique_ptr<Cursor> FromSystem(Shape shape);
    // A picture of equal-length rows: 'X' black, '.' white, anything else transparent.
    static std::unique_ptr<Cursor> FromPicture(const std::vector<std::string>& rows, int hotX, int hotY);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    Shape GetShape() const { return mShape; }

private:
    Cursor() = default;
    SDL_Cursor* Realize();
    friend void ShowCursor(Cursor* cursor);

    Shape mShape = Arrow;
    std::vector<std::string> mRows;
    int mHotX = 0, mHotY = 0;
    SDL_Cursor* mSdl = nullptr;
};

// Shows the cursor over the program's windows; null hides the pointer.
void ShowCursor(Cursor* cursor);
// What ShowCursor was last given.
Cursor* ShownCursor();

} // namespace plat
