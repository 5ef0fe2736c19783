/*
 * Runs the crash windows as a small state machine over one CrashReportData. Crash offers Send
 * Report and Close Now, and Send Report leads to Details, where the user types. Continue starts
 * the upload in Progress, and a failed upload lands in Failed, whose Retry starts the upload
 * again. Each turn of RunReportMode's loop hands the host a fresh description from GetTitle, the
 * size getters and GetControls. The host returns one event, which goes to Press, Close, TypeText
 * or Backspace, and then Tick advances time and polls the transfer. Done ends the loop.
 */
#include "engine/app/CrashWindow.h"

#include "engine/net/HTTPTransfer.h"
#include "platform/crash/CrashDialogHost.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>

namespace Kivo {
namespace {

const char kHeadline[] = "An unexpected error has occured!";
const char kPrompt[] = "Please help out by providing as much information as you can about this crash.";
const char kFailure[] = "Failed to connect to server.";
constexpr uint32_t kPollMs = 20;
constexpr uint32_t kDotMs = 1000;

} // namespace

CrashWindow::CrashWindow(CrashReportData data, HTTPTransfer& transfer) : mData(std::move(data)), mTransfer(transfer) { }

std::string CrashWindow::GetTitle() const
{
    switch (mScreen) {
    case Screen::Crash: return "Fatal Error!";
    case Screen::Details: return "Error Details";
    case Screen::Progress: return "Submitting Report";
    case Screen::Failed: return "Connection Failed";
    // Done has no window and so no title.
    default: return std::string();
    }
}

int CrashWindow::GetClientWidth() const
{
    switch (mScreen) {
    case Screen::Progress: return 240;
    case Screen::Failed: return 320;
    default: return 400;
    }
}

int CrashWindow::GetClientHeight() const
{
    switch (mScreen) {
    case Screen::Progress: return 64;
    case Screen::Failed: return 96;
    default: return 300;
    }
}

std::string CrashWindow::GetProgressLabel() const
{
    std::string label = "Please Wait";
    // The count wraps every ten seconds: after 12 seconds two dots show, and after 20 seconds
    // none.
    for (int i = 0; i < mDotCount % 10; ++i)
        label += " .";
    return label;
}

std::vector<CrashWindow::Control> CrashWindow::GetControls() const
{
    std::vector<Control> c;
    switch (mScreen) {
    case Screen::Crash: {
        c.push_back({ID_HEADLINE, ControlKind::ReadOnlyText, 8, 8, 384, 84, kHeadline, true, true});
        c.push_back({ID_TEXT, ControlKind::ReportText, 8, 92, 384, 168, mData.report, true, false});
        // Example: with one button, (49-1)*8/1 gives 384, the full row. With two, 47*8/2 gives 188
        // each, and Close Now starts at x 204 after an 8-pixel gap. Send Report appears only when
        // an upload is offered, and is enabled only with an application.
        int n = mData.OffersUpload() ? 2 : 1;
        int width = (49 - n) * 8 / n;
        if (n == 2)
            c.push_back(
                {ID_SEND_REPORT, ControlKind::Button, 8, 268, width, 24, "Send Report", mData.hasApplication, true});
        c.push_back({ID_CLOSE_NOW, ControlKind::Button, n == 2 ? 204 : 8, 268, width, 24, "Close Now", true, true});
        break;
    }
    case Screen::Details:
        c.push_back({ID_HEADLINE, ControlKind::ReadOnlyText, 8, 8, 384, 84, kPrompt, true, true});
        c.push_back({ID_TEXT, ControlKind::EditText, 8, 92, 384, 168, mUserText, true, false});
        c.push_back({ID_CONTINUE, ControlKind::Button, 8, 268, 188, 24, "Continue", mData.hasApplication, true});
        c.push_back({ID_ABORT_DETAILS, ControlKind::Button, 204, 268, 188, 24, "Abort", true, true});
        break;
    case Screen::Progress:
        c.push_back({ID_PROGRESS_LABEL, ControlKind::Label, 24, 10, 224, 24, GetProgressLabel(), true, true});
        c.push_back({ID_ABORT_UPLOAD, ControlKind::Button, 72, 36, 96, 22, "Abort", true, false});
        break;
    case Screen::Failed:
        c.push_back({ID_HEADLINE, ControlKind::Label, 8, 8, 304, 40, kFailure, true, false});
        c.push_back({ID_RETRY, ControlKind::Button, 8, 64, 148, 24, "Retry", true, true});
        c.push_back({ID_CANCEL, ControlKind::Button, 164, 64, 148, 24, "Cancel", true, true});
        break;
    default: break;
    }
    return c;
}

void CrashWindow::Press(int id)
{
    // A press counts only for a button on the current screen; an id from another screen, or a
    // disabled button, is ignored.
    for (const Control& c : GetControls()) {
        if (c.id != id || c.kind != ControlKind::Button)
            continue;
        if (!c.enabled)
            return;
        switch (id) {
        case ID_SEND_REPORT: mScreen = Screen::Details; break;
        case ID_CONTINUE: StartUpload(); break;
        case ID_ABORT_UPLOAD: mTransfer.RequestAbort(); break;
        case ID_RETRY: StartUpload(); break;
        default: mScreen = Screen::Done; break; // Close Now, Abort, Cancel
        }
        return;
    }
}

void CrashWindow::Close()
{
    if (mScreen == Screen::Progress)
        mTransfer.RequestAbort(); // the poll then sees "aborted" and ends
    else
        mScreen = Screen::Done;
}

void CrashWindow::TypeText(const std::string& bytes)
{
    if (mScreen != Screen::Details)
        return;
    // Only what fits under kMaxUserText is appended: with 8190 bytes already typed, 2 more are
    // taken. The min keeps the subtraction from going below zero.
    mUserText += bytes.substr(0, kMaxUserText - std::min(kMaxUserText, mUserText.size()));
}

void CrashWindow::Backspace()
{
    if (mScreen != Screen::Details || mUserText.empty())
        return;
    // A line end is typed as CR LF and taken back as one.
    bool pair = mUserText.size() >= 2 && mUserText.compare(mUserText.size() - 2, 2, "\r\n") == 0;
    mUserText.erase(mUserText.size() - (pair ? 2 : 1));
}

void CrashWindow::Tick(uint32_t elapsedMs)
{
    if (mScreen != Screen::Progress)
        return;
    mDotClock += elapsedMs;
    // The loop lets a long elapsed time add several dots at once while keeping the remainder. The
    // poll clock instead resets to zero, so each tick polls at most once.
    while (mDotClock >= kDotMs) {
        mDotClock -= kDotMs;
        ++mDotCount;
    }
    mPollClock += elapsedMs;
    if (mPollClock >= kPollMs) {
        mPollClock = 0;
        PollUpload();
    }
}

void CrashWindow::StartUpload()
{
    mScreen = Screen::Progress;
    // An unreadable or changed demo leaves its part empty; the report still goes out.
    std::string demo = mData.ReadAttachedDemo();
    // The request is built afresh on each call, so a Retry sends the current text and reads the
    // demo again.
    mTransfer.SendRawRequest(mData.server, mData.BuildUploadRequest(mUserText, demo));
}

void CrashWindow::PollUpload()
{
    int code = mTransfer.PollResultCode();
    // Not started and pending keep the screen as it is; done and aborted end the windows. Any
    // other code resets the transfer and shows Failed, from which Retry starts over.
    if (code == HTTPTransfer::RESULT_NOT_STARTED || code == HTTPTransfer::RESULT_PENDING)
        return;
    if (code == HTTPTransfer::RESULT_DONE || code == HTTPTransfer::RESULT_ABORTED) {
        mScreen = Screen::Done;
        return;
    }
    mTransfer.Reset();
    mScreen = Screen::Failed;
}

int CrashWindow::RunReportMode(const std::string& dataPath)
{
    CrashReportData data;
    // The exit status is 1 when the hand-over file does not load or the host cannot open, and 0
    // once the windows end.
    if (!data.Load(dataPath))
        return 1;
    plat::CrashDialogHost host;
    if (!host.Open())
        return 1;
    if (data.copyToClipboard)
        host.SetClipboardText(data.report);
    HTTPTransfer transfer;
    CrashWindow window(std::move(data), transfer);
    // The host draws what the window describes and reports what the user does.
    while (!window.IsDone()) {
        plat::CrashDialogHost::Page page;
        page.title = window.GetTitle();
        page.x = window.GetWindowX();
        page.y = window.GetWindowY();
        page.width = window.GetClientWidth();
        page.height = window.GetClientHeight();
        for (const Control& c : window.GetControls()) {
            plat::CrashDialogHost::Item item;
            item.id = c.id;
            // The cast needs the host's item kinds to be in the same order as ControlKind.
            item.kind = static_cast<plat::CrashDialogHost::ItemKind>(c.kind);
            item.x = c.x;
            item.y = c.y;
            item.width = c.width;
            item.height = c.height;
            item.text = c.text;
            item.enabled = c.enabled;
            item.bold = c.bold;
            page.items.push_back(std::move(item));
        }
        plat::CrashDialogHost::Event e = host.Run(page, 20);
        switch (e.kind) {
        case plat::CrashDialogHost::EventKind::Pressed: window.Press(e.id); break;
        case plat::CrashDialogHost::EventKind::Closed: window.Close(); break;
        case plat::CrashDialogHost::EventKind::Typed: window.TypeText(e.text); break;
        case plat::CrashDialogHost::EventKind::Backspace: window.Backspace(); break;
        default: break;
        }
        // Tick runs after whatever event came back, using the time the host reports as passed.
        window.Tick(e.elapsedMs);
    }
    host.CloseWindow();
    return 0;
}

} // namespace Kivo
