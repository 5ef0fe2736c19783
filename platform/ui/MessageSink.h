#pragma once
// Every message box of the program goes through here: an SDL box when a display is up, a line
// on standard error when headless or off the main thread, a recorder in tests.
//
// The SDL box is shown by a process of its own (this program's file started again, which shows
// the box it is given and ends). While the player's answer is awaited, this process's windows go
// on answering the desktop (plat::WindowsUnderBox: repainted, the window manager's ping answered,
// input dropped as the box is modal). A request to end the process (SIGTERM, SIGINT, SIGHUP;
// platform/ending) or a close or destroy of its window takes the box down, and the call goes on
// with the default answer, the text on standard error, as when headless; the request or the close
// is left for the main loop. Once one has come, no box is shown any more: nobody is there to
// answer it. A box that cannot get a process of its own is not shown inside this one either: it is
// logged and given the default answer (see ShowMessage); so is one whose process ended without an
// answer (killed, or the box could not be shown), with the reason and the answer taken.
//
// The box process holds none of this process's descriptors, ends as soon as this process is
// gone however it went, and whatever it started ends with it; when it ends, this process takes
// down whatever it left. It is made the dialog of the game's window, which it is told (a process
// with no window of its own, a second start, looks for the running game's, marked on the X
// display), so that a window manager shows it over a full-screen game; without a window manager
// it takes the keyboard focus once shown, so that Enter and Escape answer it.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace plat {

// Win32 message-box styles and answers, kept as numbers because callers pass and test them.
enum : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNoCancel = 0x3,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInfo = 0x40,
    kMbTypeMask = 0xF,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// What a message's text is written in: the program's code page (its own texts, the data's), or
// UTF-8 (a text that names a path: the path is the system's UTF-8 and is said as it is, the
// program's own words in it converted from the code page once). A caption is always the code page's.
enum class TextIn { CodePage, Utf8 };

struct MessageRecord {
    std::string caption;
    std::string text;
    unsigned style = 0;
    TextIn textIn = TextIn::CodePage;
};

// Shows the message and returns the answer. Without a display (or off the main thread, or once
// the process was asked to end or its window was closed under a box) the text is logged and the
// default answer given: OK, or YES for
// yes/no boxes. So it is when no box process can be started (no descriptor or process left): a
// box shown inside this process would keep it from ending on a request (SDL's box waits in its
// own loop), and SDL's box would start a process of its own from here all the same, holding this
// process's files.
int ShowMessage(const std::string& caption, const std::string& text, unsigned style = kMbOk,
                TextIn textIn = TextIn::CodePage);
// The same for a box whose words hold only while stillTrue() does (a running game it names): it
// is asked before the box is shown and at each wake of the wait for the answer (every half second
// at the latest). Once it no longer holds, the box goes unanswered, nothing is said of it, and
// kIdNoLongerTrue is returned.
constexpr int kIdNoLongerTrue = -1;
int ShowMessage(const std::string& caption, const std::string& text, unsigned style, TextIn textIn,
                const std::function<bool()>& stillTrue);

// As ShowMessage, for a failure that belongs on standard error whatever comes of its box (a
// report): the text is said there at once, before the box, and not again for it.
int ShowAndSayMessage(const std::string& caption, const std::string& text, unsigned style = kMbOk,
                      TextIn textIn = TextIn::CodePage);

// What a box process gets in its environment: the style as a decimal number, the caption and the
// text in UTF-8 (the text as MessageBoxText makes it, so bounded), the id of the process that
// asked, and the X window of the asker's own window as a decimal number (0 when it is gone; unset
// when the asker has no window). It writes one line on its standard output: the number of the
// button pressed, kBoxClosed when its box was closed without one (the default answer is taken),
// or kBoxUnshown, a blank and why, when the box could not be shown. Its standard input and error
// are /dev/null.
constexpr const char* kBoxStyleVariable = "QV_MESSAGE_BOX_STYLE";
constexpr const char* kBoxCaptionVariable = "QV_MESSAGE_BOX_CAPTION";
constexpr const char* kBoxTextVariable = "QV_MESSAGE_BOX_TEXT";
constexpr const char* kBoxAskerVariable = "QV_MESSAGE_BOX_ASKER";
constexpr const char* kBoxParentVariable = "QV_MESSAGE_BOX_PARENT";
constexpr const char* kBoxClosed = "closed";
constexpr const char* kBoxUnshown = "unshown";
// A line a box process may say first, as soon as it knows: its box shows less than the text (it
// left lines out once it broke them to fit the screen, or shows a letter as a stand-in), so the
// asker puts the whole text on standard error.
constexpr const char* kBoxInPart = "partly";

// Called first thing in `main` of a program that shows boxes: a process started from its file to
// show one box (see above) shows it, says the answer and ends here; any other goes on at once.
// The box's text is given a UTF-8 locale whatever the player's, and on X is fitted to the box's
// fonts (FitBoxText): a letter they do not draw is a stand-in, a line too wide for the screen is
// broken. A box that cannot be shown is said so with its cause (the display could not be opened).
void ServeBoxProcess();

// Called first by a box process: from now on it ends, with every process it started (SDL shows
// its box from one), as soon as the process that asked for the box is gone, and on SIGTERM,
// SIGINT or SIGHUP. It ends at once when that process is gone already. A process it starts from
// now on ends as soon as it is gone, however it went.
void EndBoxWithItsAsker();

// The text as the SDL box shows it, in UTF-8: the box does not wrap, so lines longer than
// kMessageBoxColumns characters are broken at blanks, a word longer than a line (a path) after a
// '/' or '\\' or else where the line is full; a break never falls inside a character. A path with
// blanks in it (a word starting with '/' and the words after it up to the last that holds a '/',
// before another word starting with '/') is kept whole on a line when it fits one. Line breaks of the text stay. The box must fit the smallest screen the
// game runs on (800 x 600): past kMessageBoxLines lines the middle of the text is left out, a
// marker line in its place, and the whole text goes to standard error. In a UTF-8 text, bytes
// that are no character show as U+FFFD. Standard error and the recorder get the text unchanged
// (standard error in UTF-8).
constexpr size_t kMessageBoxColumns = 80;
constexpr size_t kMessageBoxLines = 20;
std::string MessageBoxText(const std::string& text, TextIn textIn = TextIn::CodePage);

// The thread that calls this is the one that may show boxes (SDL runs on it only).
void MarkMainThread();
bool IsMainThread();

// While one exists, messages are recorded (never shown or logged) and answered with answer().
class MessageRecorder {
public:
    explicit MessageRecorder(int answer = 0);
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    std::vector<MessageRecord> Records() const;
    void Clear();
    void SetAnswer(int answer);

private:
    friend int ShowMessage(const std::string&, const std::string&, unsigned, TextIn);
    MessageRecorder* mPrevious;
};

// Tests: `pause` is called in the wait for a box's answer between the read of what its process
// said and the look whether the process ended, where a loaded machine may stop the game; null for
// none.
void SetBoxWaitPause(void (*pause)());

// While one exists, boxes are shown as if a display were up, by processes started from `program`
// instead of this program's own file (tests: a box that answers, or one that nobody answers).
class MessageBoxProgram {
public:
    explicit MessageBoxProgram(const std::string& program);
    ~MessageBoxProgram();
    MessageBoxProgram(const MessageBoxProgram&) = delete;
    MessageBoxProgram& operator=(const MessageBoxProgram&) = delete;

private:
    std::string mPrevious;
};

} // namespace plat
