#include "platform/window/Clipboard.h"

#include "platform/text/CodePage.h"

#include <SDL.h>

namespace plat {

bool SetClipboardText(const std::string& text)
{
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return false;
    return SDL_SetClipboardText(CodePageToUtf8(text).c_str()) == 0;
}

} // namespace plat
