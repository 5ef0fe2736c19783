#include "platform/crash/CrashDialogHost.h"

#include "platform/text/CodePage.h"
#include "platform/time/Clock.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>

namespace plat {
namespace {

constexpr uint32_t kFace = 0xFFF0F0F0;     // dialog background
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kShadow = 0xFFA0A0A0;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kButton = 0xFFE1E1E1;

std::string MatchFont(const char* family, bool bold)
{
    std::string path;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    if (!pat)
        return path;
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcChar8* file = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        path = reinterpret_cast<const char*>(file);
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pat);
    return path;
}

struct Font {
    FT_Face face = nullptr;
    int ascent = 0;
    int lineHeight = 0;
};

} // namespace

struct CrashDialogHost::Impl {
    SDL_Window* window = nullptr;
    FT_Library ft = nullptr;
    std::map<int, Font> fonts; // 0 normal, 1 bold, 2 fixed
    std::map<int, int> scroll;  // per item id, in lines
    std::string shownTitle;
    int shownWidth = 0, shownHeight = 0;
    int pressedId = 0;

    ~Impl()
    {
        for (auto& f : fonts)
            if (f.second.face)
                FT_Done_Face(f.second.face);
        if (ft)
            FT_Done_FreeType(ft);
        if (window)
            SDL_DestroyWindow(window);
    }

    void LoadFont(int slot, const char* family, bool bold, int pixels)
    {
        Font f;
        std::string path = MatchFont(family, bold);
        if (!path.empty() && FT_New_Face(ft, path.c_str(), 0, &f.face) == 0) {
            FT_Set_Pixel_Sizes(f.face, 0, static_cast<FT_UInt>(pixels));
            f.ascent = static_cast<int>(f.face->size->metrics.ascender >> 6);
            f.lineHeight = static_cast<int>(f.face->size->metrics.height >> 6);
        }
        if (f.lineHeight <= 0)
            f.lineHeight = pixels + 2;
        fonts[slot] = f;
    }

    static void Fill(SDL_Surface* s, int x, int y, int w, int h, uint32_t color)
    {
        SDL_Rect r{x, y, w, h};
        SDL_FillRect(s, &r, color);
    }

    static void Frame(SDL_Surface* s, int x, int y, int w, int h, uint32_t light, uint32_t dark)
    {
        Fill(s, x, y, w, 1, dark);
        Fill(s, x, y, 1, h, dark);
        Fill(s, x, y + h - 1, w, 1, light);
        Fill(s, x + w - 1, y, 1, h, light);
    }

    int Advance(Font& f, char32_t cp)
    {
        if (!f.face || FT_Load_Char(f.face, cp, FT_LOAD_DEFAULT) != 0)
            return f.lineHeight / 2;
        return static_cast<int>(f.face->glyph->advance.x >> 6);
    }

    void Glyph(SDL_Surface* s, Font& f, char32_t cp, int penX, int baseY, const SDL_Rect& clip, uint32_t color)
    {
        if (!f.face || FT_Load_Char(f.face, cp, FT_LOAD_RENDER) != 0)
            return;
        FT_Bitmap& bm = f.face->glyph->bitmap;
        int gx = penX + f.face->glyph->bitmap_left;
        int gy = baseY - f.face->glyph->bitmap_top;
        auto* px = static_cast<uint32_t*>(s->pixels);
        int pitch = s->pitch / 4;
        for (unsigned row = 0; row < bm.rows; ++row) {
            int y = gy + static_cast<int>(row);
            if (y < clip.y || y >= clip.y + clip.h)
                continue;
            for (unsigned col = 0; col < bm.width; ++col) {
                int x = gx + static_cast<int>(col);
                if (x < clip.x || x >= clip.x + clip.w)
                    continue;
                unsigned a = bm.buffer[row * static_cast<unsigned>(bm.pitch) + col];
                if (!a)
                    continue;
                uint32_t& d = px[y * pitch + x];
                auto mix = [&](int shift) {
                    unsigned dc = (d >> shift) & 0xFF, sc = (color >> shift) & 0xFF;
                    return ((sc * a + dc * (255 - a)) / 255) << shift;
                };
                d = 0xFF000000u | mix(16) | mix(8) | mix(0);
            }
        }
    }

    // Lays the text out in lines that fit the width (breaking at blanks where it can).
    std::vector<std::u32string> Wrap(Font& f, const std::string& narrow, int width)
    {
        std::vector<std::u32string> lines(1);
        int lineWidth = 0;
        size_t lastBlank = std::u32string::npos;
        for (size_t i = 0; i < narrow.size(); ++i) {
            unsigned char b = static_cast<unsigned char>(narrow[i]);
            if (b == '\r')
                continue;
            if (b == '\n') {
                lines.emplace_back();
                lineWidth = 0;
                lastBlank = std::u32string::npos;
                continue;
            }
            char32_t cp = b == '\t' ? U' ' : CodePageToUnicode(b);
            int adv = Advance(f, cp);
            std::u32string& line = lines.back();
            if (lineWidth + adv > width && !line.empty()) {
                std::u32string carry;
                if (lastBlank != std::u32string::npos) {
                    carry = line.substr(lastBlank + 1);
                    line.erase(lastBlank);
                }
                lines.push_back(carry);
                lineWidth = 0;
                for (char32_t c : carry)
                    lineWidth += Advance(f, c);
                lastBlank = std::u32string::npos;
            }
            if (cp == U' ')
                lastBlank = lines.back().size();
            lines.back().push_back(cp);
            lineWidth += adv;
        }
        return lines;
    }

    void Text(SDL_Surface* s, Font& f, const std::string& text, const SDL_Rect& box, uint32_t color, bool center,
              int firstLine)
    {
        std::vector<std::u32string> lines = Wrap(f, text, box.w);
        int y = box.y + (center ? (box.h - f.lineHeight) / 2 : 0);
        for (size_t i = static_cast<size_t>(std::max(0, firstLine)); i < lines.size(); ++i) {
            if (y >= box.y + box.h)
                break;
            int x = box.x;
            if (center) {
                int w = 0;
                for (char32_t c : lines[i])
                    w += Advance(f, c);
                x += (box.w - w) / 2;
            }
            for (char32_t c : lines[i]) {
                Glyph(s, f, c, x, y + f.ascent, box, color);
                x += Advance(f, c);
            }
            y += f.lineHeight;
        }
    }

    void Draw(const Page& page)
    {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (!s)
            return;
        SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, page.width, page.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!canvas)
            return;
        Fill(canvas, 0, 0, page.width, page.height, kFace);
        for (const Item& it : page.items) {
            SDL_Rect box{it.x + 3, it.y + 2, it.width - 6, it.height - 4};
            switch (it.kind) {
            case ItemKind::Button:
                Fill(canvas, it.x, it.y, it.width, it.height, kButton);
                Frame(canvas, it.x, it.y, it.width, it.height, kGrey, kWhite);
                if (it.id == pressedId)
                    Frame(canvas, it.x, it.y, it.width, it.height, kWhite, kGrey);
                Text(canvas, fonts[it.bold ? 1 : 0], it.text, box, it.enabled ? kBlack : kShadow, true, 0);
                break;
            case ItemKind::ReportText:
            case ItemKind::EditText:
                Fill(canvas, it.x, it.y, it.width, it.height, kWhite);
                Frame(canvas, it.x, it.y, it.width, it.height, kWhite, kGrey);
                Text(canvas, fonts[it.kind == ItemKind::ReportText ? 2 : 0],
                     it.kind == ItemKind::EditText ? it.text + "_" : it.text, box, kBlack, false, scroll[it.id]);
                break;
            default:
                Text(canvas, fonts[it.bold ? 1 : 0], it.text, box, kBlack, false, 0);
                break;
            }
        }
        SDL_BlitSurface(canvas, nullptr, s, nullptr);
        SDL_FreeSurface(canvas);
        SDL_UpdateWindowSurface(window);
    }

    const Item* Hit(const Page& page, int x, int y)
    {
        for (const Item& it : page.items)
            if (x >= it.x && x < it.x + it.width && y >= it.y && y < it.y + it.height)
                return &it;
        return nullptr;
    }
};

CrashDialogHost::CrashDialogHost() : mImpl(new Impl) {}

CrashDialogHost::~CrashDialogHost()
{
    CloseWindow();
}

bool CrashDialogHost::Open()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    mImpl->window = SDL_CreateWindow("", 64, 64, 400, 300, SDL_WINDOW_SHOWN);
    if (!mImpl->window)
        return false;
    if (FT_Init_FreeType(&mImpl->ft) == 0) {
        // The sizes of 8, 9 and 8 point fonts at 96 dots per inch.
        mImpl->LoadFont(0, "Sans", false, 11);
        mImpl->LoadFont(1, "Sans", true, 12);
        mImpl->LoadFont(2, "Monospace", false, 11);
    }
    SDL_StartTextInput();
    return true;
}

CrashDialogHost::Event CrashDialogHost::Run(const Page& page, uint32_t timeoutMs)
{
    Event result;
    uint32_t start = TickMs();
    if (!mImpl->window) {
        result.kind = EventKind::Closed;
        return result;
    }
    if (page.title != mImpl->shownTitle) {
        SDL_SetWindowTitle(mImpl->window, CodePageToUtf8(page.title).c_str());
        SDL_SetWindowPosition(mImpl->window, page.x, page.y);
        mImpl->shownTitle = page.title;
        mImpl->scroll.clear();
    }
    if (page.width != mImpl->shownWidth || page.height != mImpl->shownHeight) {
        SDL_SetWindowSize(mImpl->window, page.width, page.height);
        mImpl->shownWidth = page.width;
        mImpl->shownHeight = page.height;
    }
    mImpl->Draw(page);
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeoutMs))) {
        switch (e.type) {
        case SDL_QUIT:
            result.kind = EventKind::Closed;
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                result.kind = EventKind::Closed;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                const Item* it = mImpl->Hit(page, e.button.x, e.button.y);
                mImpl->pressedId = it && it->kind == ItemKind::Button && it->enabled ? it->id : 0;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mImpl->pressedId) {
                const Item* it = mImpl->Hit(page, e.button.x, e.button.y);
                if (it && it->id == mImpl->pressedId) {
                    result.kind = EventKind::Pressed;
                    result.id = it->id;
                }
                mImpl->pressedId = 0;
            }
            break;
        case SDL_MOUSEWHEEL: {
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            if (const Item* it = mImpl->Hit(page, mx, my))
                mImpl->scroll[it->id] = std::max(0, mImpl->scroll[it->id] - e.wheel.y * 3);
            break;
        }
        case SDL_TEXTINPUT:
            result.kind = EventKind::Typed;
            result.text = Utf8ToCodePage(e.text.text);
            break;
        case SDL_KEYDOWN:
            if (e.key.keysym.sym == SDLK_BACKSPACE) {
                result.kind = EventKind::Backspace;
            } else if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) {
                result.kind = EventKind::Typed;
                result.text = "\r\n";
            } else if (e.key.keysym.sym == SDLK_ESCAPE) {
                result.kind = EventKind::Closed;
            }
            break;
        default:
            break;
        }
    }
    result.elapsedMs = TickMs() - start;
    return result;
}

void CrashDialogHost::SetClipboardText(const std::string& text)
{
    if (mImpl->window)
        SDL_SetClipboardText(CodePageToUtf8(text).c_str());
}

void CrashDialogHost::CloseWindow()
{
    if (!mImpl)
        return;
    if (mImpl->window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(mImpl->window);
        mImpl->window = nullptr;
        SDL_Quit();
    }
}

} // namespace plat
