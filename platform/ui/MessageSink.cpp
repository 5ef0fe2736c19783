#include "platform/ui/MessageSink.h"

#include "platform/ending/Ending.h"
#include "platform/text/CodePage.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace plat {
namespace {

std::mutex gMutex;
MessageRecorder* gRecorder = nullptr;
std::vector<MessageRecord> gRecords;
int gAnswer = 0;
std::thread::id gMainThread = std::this_thread::get_id();

int DefaultAnswer(unsigned style)
{
    switch (style & kMbTypeMask) {
    case kMbYesNo:
    case kMbYesNoCancel: return kIdYes;
    default: return kIdOk;
    }
}

bool DisplayUp()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* drv = SDL_GetCurrentVideoDriver();
    return drv && std::strcmp(drv, "dummy") != 0 && std::strcmp(drv, "offscreen") != 0;
}

// The part of a word that fits in room columns, broken after its last '/' or '\\' there; 0 when
// none is (a lone separator first is no part worth a line).
size_t PathPart(const std::string& word, size_t room)
{
    if (room < 2)
        return 0;
    const size_t at = word.find_last_of("/\\", std::min(room, word.size()) - 1);
    return at == std::string::npos || at == 0 ? 0 : at + 1;
}

// One line of the text (no '\n'), wrapped at width columns. Blanks at a break go; blanks at the
// start of the line and between words on one line stay.
void WrapLine(const std::string& line, size_t width, std::string& out)
{
    size_t pos = line.find_first_not_of(' ');
    if (pos == std::string::npos) {
        out += line;
        return;
    }
    out.append(line, 0, pos);
    size_t col = pos, gap = 0;
    bool word = false; // a word is on the output line
    const auto breakLine = [&] {
        out += '\n';
        col = 0;
        word = false;
    };
    while (pos < line.size()) {
        const size_t end = std::min(line.find(' ', pos), line.size());
        std::string rest = line.substr(pos, end - pos);
        pos = std::min(line.find_first_not_of(' ', end), line.size());
        for (;;) {
            const size_t g = word ? gap : 0;
            if (col + g + rest.size() <= width) {
                out.append(g, ' ');
                out += rest;
                col += g + rest.size();
                word = true;
                break;
            }
            if (rest.size() <= width) {
                breakLine();
                continue;
            }
            // Longer than a line: as much as fits here, up to a separator; else on a line of
            // its own, cut where it is full when it has no separator.
            if (const size_t part = col + g < width ? PathPart(rest, width - col - g) : 0) {
                out.append(g, ' ');
                out.append(rest, 0, part);
                rest.erase(0, part);
                breakLine();
            } else if (col > 0) {
                breakLine();
            } else {
                out.append(rest, 0, width);
                rest.erase(0, width);
                breakLine();
            }
        }
        gap = pos - end;
    }
}

int ShowSdlBox(const std::string& caption, const std::string& text, unsigned style)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    switch (style & kMbTypeMask) {
    case kMbOkCancel:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdOk, "OK"},
                   {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"}};
        break;
    case kMbYesNo:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"},
                   {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdNo, "No"}};
        break;
    case kMbYesNoCancel:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kIdYes, "Yes"},
                   {0, kIdNo, "No"},
                   {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdCancel, "Cancel"}};
        break;
    default:
        buttons = {{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kIdOk, "OK"}};
    }
    Uint32 flags = (style & 0xF0) == kMbIconError ? SDL_MESSAGEBOX_ERROR
        : (style & 0xF0) == kMbIconWarning        ? SDL_MESSAGEBOX_WARNING
                                                  : SDL_MESSAGEBOX_INFORMATION;
    std::string c = CodePageToUtf8(caption), t = MessageBoxText(text);
    SDL_MessageBoxData data{flags, nullptr, c.c_str(), t.c_str(), int(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    // The player's answer is awaited, however long the process has left to end.
    ProcessEndHold hold;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return DefaultAnswer(style);
    return pressed;
}

} // namespace

std::string MessageBoxText(const std::string& text)
{
    // Wrapped while still narrow, where each byte is one character: a break never falls inside
    // the bytes that one character takes in UTF-8.
    std::string wrapped;
    wrapped.reserve(text.size() + text.size() / kMessageBoxColumns + 1);
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        WrapLine(text.substr(start, end - start), kMessageBoxColumns, wrapped);
        if (end == text.size())
            break;
        wrapped += '\n';
        start = end + 1;
    }
    return CodePageToUtf8(wrapped);
}

void MarkMainThread()
{
    std::lock_guard<std::mutex> l(gMutex);
    gMainThread = std::this_thread::get_id();
}

bool IsMainThread()
{
    std::lock_guard<std::mutex> l(gMutex);
    return gMainThread == std::this_thread::get_id();
}

int ShowMessage(const std::string& caption, const std::string& text, unsigned style)
{
    {
        std::lock_guard<std::mutex> l(gMutex);
        if (gRecorder) {
            gRecords.push_back({caption, text, style});
            return gAnswer != 0 ? gAnswer : DefaultAnswer(style);
        }
    }
    if (IsMainThread() && DisplayUp())
        return ShowSdlBox(caption, text, style);
    std::fprintf(stderr, "[%s] %s\n", CodePageToUtf8(caption).c_str(), CodePageToUtf8(text).c_str());
    return DefaultAnswer(style);
}

MessageRecorder::MessageRecorder(int answer)
{
    std::lock_guard<std::mutex> l(gMutex);
    mPrevious = gRecorder;
    gRecorder = this;
    gAnswer = answer;
    gRecords.clear();
}

MessageRecorder::~MessageRecorder()
{
    std::lock_guard<std::mutex> l(gMutex);
    gRecorder = mPrevious;
}

std::vector<MessageRecord> MessageRecorder::Records() const
{
    std::lock_guard<std::mutex> l(gMutex);
    return gRecords;
}

void MessageRecorder::Clear()
{
    std::lock_guard<std::mutex> l(gMutex);
    gRecords.clear();
}

void MessageRecorder::SetAnswer(int answer)
{
    std::lock_guard<std::mutex> l(gMutex);
    gAnswer = answer;
}

} // namespace plat
