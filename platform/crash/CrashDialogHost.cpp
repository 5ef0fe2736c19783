/*
 * Shows a crash-report page in a plain SDL window and turns one user action at a time into an
 * Event. Open must come first: it starts SDL video, makes the window, loads three fonts (normal,
 * bold and fixed) and enables text input. Each Run call resizes or retitles the window only when
 * the page changed, redraws the whole page onto an offscreen ARGB surface and blits it, then waits
 * for one event. Impl keeps the state that lasts between calls: the held button and each text
 * item's scroll line. Text arrives in the code page and is converted to and from UTF-8 only where
 * it meets SDL.
 */
#include "platform/crash/CrashDialogHost.h"

#include "platform/text/CodePage.h"
#include "platform/text/TextFont.h"
#include "platform/time/Clock.h"

#include <SDL.h>

#include <algorithm>
#include <map>
#include <memory>

namespace plat {
namespace {

constexpr uint32_t kFace = 0xFFF0F0F0; // dialog background
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kShadow = 0xFFA0A0A0;
constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kButton = 0xFFE1E1E1;

} // namespace

struct CrashDialogHost::Impl {
    SDL_Window* window = nullptr;
    // Any slot may be empty; the helpers below then fall back to fixed sizes (6-pixel advance,
    // 13-pixel lines) and draw no glyphs.
    std::map<int, std::unique_ptr<TextFont>> fonts; // 0 normal, 1 bold, 2 fixed
    // Cleared when the title changes, which Run treats as a new page.
    std::map<int, int> scroll;                      // per item id, in lines
    std::string shownTitle;
    int shownWidth = 0, shownHeight = 0;
    // 0 means no button is held, so a button whose id is 0 can never produce Pressed.
    int pressedId = 0;

    ~Impl()
    {
        if (window)
            SDL_DestroyWindow(window);
    }

    void LoadFont(int slot, const char* family, bool bold, int pixels)
    {
        TextFontRequest request;
        request.face = family;
        request.height = -pixels;
        // The standard font weights: 700 is bold and 400 is normal.
        request.weight = bold ? 700 : 400;
        fonts[slot] = TextFont::Open(request);
    }

    static void Fill(SDL_Surface* s, int x, int y, int w, int h, uint32_t color)
    {
        SDL_Rect r{x, y, w, h};
        SDL_FillRect(s, &r, color);
    }

    // The top and left edges take dark, the bottom and right take light. A button drawn with
    // (grey, white) looks raised; the swapped call draws it sunken while pressed.
    static void Frame(SDL_Surface* s, int x, int y, int w, int h, uint32_t light, uint32_t dark)
    {
        Fill(s, x, y, w, 1, dark);
        Fill(s, x, y, 1, h, dark);
        Fill(s, x, y + h - 1, w, 1, light);
        Fill(s, x + w - 1, y, 1, h, light);
    }

    // Each character is measured on its own, so the widths ignore kerning.
    static int Advance(TextFont* f, char c) { return f ? f->MeasureWidth(std::string(1, c)) : 6; }

    static int LineHeight(TextFont* f) { return f ? f->Height() : 13; }

    // Lays the text out in lines that fit the width (breaking at blanks where it can).
    static std::vector<std::string> Wrap(TextFont* f, const std::string& text, int width)
    {
        std::vector<std::string> lines(1);
        int lineWidth = 0;
        size_t lastBlank = std::string::npos;
        for (char b : text) {
            if (b == '\r')
                continue;
            if (b == '\n') {
                lines.emplace_back();
                lineWidth = 0;
                lastBlank = std::string::npos;
                continue;
            }
            char c = b == '\t' ? ' ' : b;
            int adv = Advance(f, c);
            std::string& line = lines.back();
            // The non-empty test lets a character wider than the box sit alone on a line instead
            // of opening empty lines forever. Worked example with width 40 and 10-pixel
            // characters: "ab cd" reaches 40 at 'c', then 'd' breaks the line at the blank,
            // leaving "ab" and carrying "c" on to form "cd".
            if (lineWidth + adv > width && !line.empty()) {
                std::string carry;
                // Without a blank on the line, the word is simply broken at the current character.
                if (lastBlank != std::string::npos) {
                    carry = line.substr(lastBlank + 1);
                    line.erase(lastBlank);
                }
                lines.push_back(carry);
                lineWidth = 0;
                for (char k : carry)
                    lineWidth += Advance(f, k);
                lastBlank = std::string::npos;
            }
            // The blank's index is recorded before it is appended, so erase(lastBlank) drops the
            // blank and everything after it.
            if (c == ' ')
                lastBlank = lines.back().size();
            lines.back().push_back(c);
            lineWidth += adv;
        }
        return lines;
    }

    static void Text(SDL_Surface* s, TextFont* f, const std::string& text, const SDL_Rect& box, uint32_t color,
                     bool center, int firstLine)
    {
        std::vector<std::string> lines = Wrap(f, text, box.w);
        int lineHeight = LineHeight(f);
        // Centring uses one line's height, so it centres single-line captions such as button text.
        int y = box.y + (center ? (box.h - lineHeight) / 2 : 0);
        // firstLine skips the scrolled-off lines, and drawing stops once a line would start below
        // the box.
        for (size_t i = static_cast<size_t>(std::max(0, firstLine)); i < lines.size(); ++i) {
            if (y >= box.y + box.h)
                break;
            int x = box.x + (center && f ? (box.w - f->MeasureWidth(lines[i])) / 2 : 0);
            if (f)
                f->Draw(static_cast<uint32_t*>(s->pixels), s->w, s->h, s->pitch / 4, x, y, lines[i], color & 0xFFFFFF,
                        box.x, box.y, box.w, box.h);
            y += lineHeight;
        }
    }

    void Draw(const Page& page)
    {
        SDL_Surface* s = SDL_GetWindowSurface(window);
        if (!s)
            return;
        // The 32-bit ARGB canvas matches the uint32_t pixels that TextFont::Draw writes at pitch/4
        // per row.
        SDL_Surface* canvas = SDL_CreateRGBSurfaceWithFormat(0, page.width, page.height, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!canvas)
            return;
        Fill(canvas, 0, 0, page.width, page.height, kFace);
        for (const Item& it : page.items) {
            // Text is inset 3 pixels horizontally and 2 vertically inside each item.
            SDL_Rect box{it.x + 3, it.y + 2, it.width - 6, it.height - 4};
            switch (it.kind) {
            case ItemKind::Button:
                Fill(canvas, it.x, it.y, it.width, it.height, kButton);
                Frame(canvas, it.x, it.y, it.width, it.height, kGrey, kWhite);
                if (it.id == pressedId)
                    Frame(canvas, it.x, it.y, it.width, it.height, kWhite, kGrey);
                Text(canvas, fonts[it.bold ? 1 : 0].get(), it.text, box, it.enabled ? kBlack : kShadow, true, 0);
                break;
            case ItemKind::ReportText:
            case ItemKind::EditText:
                Fill(canvas, it.x, it.y, it.width, it.height, kWhite);
                Frame(canvas, it.x, it.y, it.width, it.height, kWhite, kGrey);
                Text(canvas, fonts[it.kind == ItemKind::ReportText ? 2 : 0].get(),
                     it.kind == ItemKind::EditText ? it.text + "_" : it.text, box, kBlack, false, scroll[it.id]);
                break;
            default: Text(canvas, fonts[it.bold ? 1 : 0].get(), it.text, box, kBlack, false, 0); break;
            }
        }
        SDL_BlitSurface(canvas, nullptr, s, nullptr);
        SDL_FreeSurface(canvas);
        SDL_UpdateWindowSurface(window);
    }

    const Item* Hit(const Page& page, int x, int y)
    {
        // The first item in page order wins where items overlap.
        for (const Item& it : page.items)
            if (x >= it.x && x < it.x + it.width && y >= it.y && y < it.y + it.height)
                return &it;
        return nullptr;
    }
};

CrashDialogHost::CrashDialogHost() : mImpl(new Impl) { }

CrashDialogHost::~CrashDialogHost()
{
    CloseWindow();
}

bool CrashDialogHost::Open()
{
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return false;
    // The starting size is replaced by the page's size on the first Run.
    mImpl->window = SDL_CreateWindow("", 64, 64, 400, 300, SDL_WINDOW_SHOWN);
    if (!mImpl->window)
        return false;
    // The sizes of 8, 9 and 8 point fonts at 96 dots per inch.
    mImpl->LoadFont(0, "Sans", false, 11);
    mImpl->LoadFont(1, "Sans", true, 12);
    mImpl->LoadFont(2, "Monospace", false, 11);
    // Without this, typing would produce no SDL_TEXTINPUT events.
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
    // A new title counts as a new page: the window is moved to the page's position and all scroll
    // lines reset.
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
    // On timeout, result stays None; elapsedMs still tells the caller how much of its time was
    // used.
    if (SDL_WaitEventTimeout(&e, static_cast<int>(timeoutMs))) {
        switch (e.type) {
        case SDL_QUIT: result.kind = EventKind::Closed; break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE)
                result.kind = EventKind::Closed;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_LEFT) {
                const Item* it = mImpl->Hit(page, e.button.x, e.button.y);
                // Only an enabled button can be held.
                mImpl->pressedId = it && it->kind == ItemKind::Button && it->enabled ? it->id : 0;
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (e.button.button == SDL_BUTTON_LEFT && mImpl->pressedId) {
                const Item* it = mImpl->Hit(page, e.button.x, e.button.y);
                // A click counts only if released over the same button; dragging off the button
                // and releasing elsewhere cancels it.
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
                // Enter arrives as text so the edit item gets a line break in the same form as the
                // report text.
                result.text = "\r\n";
            } else if (e.key.keysym.sym == SDLK_ESCAPE) {
                result.kind = EventKind::Closed;
            }
            break;
        default: break;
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
    // window is set to null so that a second call, and the Impl destructor, do nothing more.
    // SDL_Quit pairs with Open's SDL_Init only when a window was made.
    if (mImpl->window) {
        SDL_StopTextInput();
        SDL_DestroyWindow(mImpl->window);
        mImpl->window = nullptr;
        SDL_Quit();
    }
}

} // namespace plat
