/*
 * Each Cursor records its shape, or for a picture its rows and hot spot, and Realize creates the
 * SDL cursor only when it is first shown while video is initialised, then keeps and reuses it.
 * ShowCursor remembers the last cursor in gShown, which the destructor clears, so ShownCursor does
 * not return a destroyed Cursor.
 */
#include "platform/cursor/Cursor.h"

#include <SDL.h>

namespace plat {

namespace {

Cursor* gShown = nullptr;

SDL_SystemCursor SdlShape(Cursor::Shape shape)
{
    switch (shape) {
    case Cursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case Cursor::Wait: return SDL_SYSTEM_CURSOR_WAIT;
    case Cursor::SizeNWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
    case Cursor::SizeNESW: return SDL_SYSTEM_CURSOR_SIZENESW;
    case Cursor::SizeWE: return SDL_SYSTEM_CURSOR_SIZEWE;
    case Cursor::SizeNS: return SDL_SYSTEM_CURSOR_SIZENS;
    case Cursor::SizeAll: return SDL_SYSTEM_CURSOR_SIZEALL;
    case Cursor::No: return SDL_SYSTEM_CURSOR_NO;
    default: return SDL_SYSTEM_CURSOR_ARROW;
    }
}

} // namespace

std::unique_ptr<Cursor> Cursor::FromSystem(Shape shape)
{
    std::unique_ptr<Cursor> c(new Cursor);
    // Picture has no system form, so asking for it here gives an Arrow.
    c->mShape = shape == Picture ? Arrow : shape;
    return c;
}

std::unique_ptr<Cursor> Cursor::FromPicture(const std::vector<std::string>& rows, int hotX, int hotY)
{
    std::unique_ptr<Cursor> c(new Cursor);
    c->mShape = Picture;
    c->mRows = rows;
    c->mHotX = hotX;
    c->mHotY = hotY;
    return c;
}

Cursor::~Cursor()
{
    if (gShown == this)
        gShown = nullptr;
    if (mSdl)
        SDL_FreeCursor(mSdl);
}

SDL_Cursor* Cursor::Realize()
{
    // Returns the cached cursor, or null while video is down; in that case nothing is cached, so a
    // later call tries again.
    if (mSdl || SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return mSdl;
    if (mShape != Picture) {
        mSdl = SDL_CreateSystemCursor(SdlShape(mShape));
        return mSdl;
    }
    int h = int(mRows.size());
    int w = h ? int(mRows[0].size()) : 0;
    // Rounds the width up to whole bytes, as each mask row is packed eight pixels per byte: rows
    // of 13 characters give w = 16, two bytes per row, with the extra columns transparent.
    w = (w + 7) / 8 * 8;
    // An empty picture (no rows, or an empty first row) yields null, and ShowCursor then keeps
    // whatever SDL cursor was set before.
    if (w == 0)
        return nullptr;
    std::vector<Uint8> data(size_t(w / 8) * size_t(h)), mask(data.size());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < int(mRows[size_t(y)].size()) && x < w; ++x) {
            char p = mRows[size_t(y)][size_t(x)];
            size_t byte = size_t(y) * size_t(w / 8) + size_t(x / 8);
            Uint8 bit = Uint8(0x80 >> (x % 8));
            // 'X' sets both the data and mask bits and '.' only the mask bit; other characters set
            // neither.
            if (p == 'X' || p == '.')
                mask[byte] |= bit;
            if (p == 'X')
                data[byte] |= bit;
        }
    }
    mSdl = SDL_CreateCursor(data.data(), mask.data(), w, h, mHotX, mHotY);
    return mSdl;
}

void ShowCursor(Cursor* cursor)
{
    gShown = cursor;
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    SDL_Cursor* c = cursor ? cursor->Realize() : nullptr;
    if (c)
        SDL_SetCursor(c);
    // A cursor whose Realize returned null still turns the pointer on, showing the previously set
    // SDL cursor.
    SDL_ShowCursor(cursor ? SDL_ENABLE : SDL_DISABLE);
}

Cursor* ShownCursor()
{
    return gShown;
}

} // namespace plat
