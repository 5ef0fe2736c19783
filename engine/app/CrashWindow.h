#pragma once
// The crash windows: "SEHWindow" shows the report, "SubmitInfoWindow" asks what happened,
// "SEHProgressWindow" follows the upload, and a failed upload offers Retry. They run in a process
// of their own (crash-report mode), never in the crashed one. This class holds their layout and
// flow; a platform host draws them and feeds back clicks, typing and time.
#include "engine/app/CrashReportData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class HTTPTransfer;

class CrashWindow {
public:
    enum class Screen { Crash, Details, Progress, Failed, Done };
    enum ControlId {
        ID_HEADLINE = 1,
        ID_TEXT,
        ID_SEND_REPORT,
        ID_CLOSE_NOW,
        ID_CONTINUE,
        ID_ABORT_DETAILS,
        ID_PROGRESS_LABEL,
        ID_ABORT_UPLOAD,
        ID_RETRY,
        ID_CANCEL,
    };
    enum class ControlKind { ReadOnlyText, ReportText, EditText, Label, Button };

    struct Control {
        int id;
        ControlKind kind;
        int x, y, width, height;
        std::string text;
        bool enabled;
        bool bold;
    };

    static constexpr size_t kMaxUserText = 8192;

    // The transfer is used for the upload and must outlive the window.
    CrashWindow(CrashReportData data, HTTPTransfer& transfer);

    Screen GetScreen() const { return mScreen; }
    bool IsDone() const { return mScreen == Screen::Done; }
    std::string GetTitle() const;
    // Where the window stands on the screen.
    int GetWindowX() const { return mScreen == Screen::Details ? 80 : 64; }
    int GetWindowY() const { return GetWindowX(); }
    int GetClientWidth() const;
    int GetClientHeight() const;
    std::vector<Control> GetControls() const;
    const std::string& GetUserText() const { return mUserText; }
    std::string GetProgressLabel() const;

    void Press(int controlId);
    // The window's close box.
    void Close();
    // Typing into the details window's text (narrow bytes); a backspace removes one byte.
    void TypeText(const std::string& bytes);
    void Backspace();
    // Time passing: polls the upload every 20 ms and moves the dots every second.
    void Tick(uint32_t elapsedMs);

    // Shows the windows for a report file written by the crashed process; the exit status.
    static int RunReportMode(const std::string& dataPath);

private:
    void StartUpload();
    void PollUpload();

    CrashReportData mData;
    HTTPTransfer& mTransfer;
    Screen mScreen = Screen::Crash;
    std::string mUserText;
    int mDotCount = 0;
    uint32_t mPollClock = 0;
    uint32_t mDotClock = 0;
};

} // namespace Kivo
