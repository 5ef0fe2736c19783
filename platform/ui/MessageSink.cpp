#include "platform/ui/MessageSink.h"

#include "platform/text/CodePage.h"

#include <SDL.h>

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
    std::string c = CodePageToUtf8(caption), t = CodePageToUtf8(text);
    SDL_MessageBoxData data{flags, nullptr, c.c_str(), t.c_str(), int(buttons.size()), buttons.data(), nullptr};
    int pressed = -1;
    if (SDL_ShowMessageBox(&data, &pressed) != 0 || pressed < 0)
        return DefaultAnswer(style);
    return pressed;
}

} // namespace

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
