/*
 * Converts text between the program's code page and UTF-8 for SDL's clipboard while SDL video is
 * up; otherwise a static string serves as the clipboard.
 */
#include "platform/window/Clipboard.h"

#include "platform/text/CodePage.h"

#include <SDL.h>

namespace plat {

namespace {

std::string& OwnClipboard()
{
    static std::string text;
    return text;
}

} // namespace

bool SetClipboardText(const std::string& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        OwnClipboard() = text;
        return true;
    }
    return SDL_SetClipboardText(CodePageToUtf8(text).c_str()) == 0;
}

std::string GetClipboardText()
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return OwnClipboard();
    char* utf8 = SDL_GetClipboardText();
    if (!utf8)
        return std::string();
    std::string text = Utf8ToCodePage(utf8);
    // The UTF-8 copy belongs to SDL and is freed only after the conversion has read it.
    SDL_free(utf8);
    return text;
}

} // namespace plat
