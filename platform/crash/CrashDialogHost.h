#pragma once
// A plain window for the crash-report process: draws a page of read-only texts, one editable text
// and buttons with system fonts, and reports clicks, typing and closing. It stands apart from the
// engine's display and widgets on purpose: it must work whatever state the game was in.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {

class CrashDialogHost {
public:
    // Same order as the window's control kinds.
    enum class ItemKind { ReadOnlyText, ReportText, EditText, Label, Button };
    enum class EventKind { None, Pressed, Closed, Typed, Backspace };

    struct Item {
        int id = 0;
        ItemKind kind = ItemKind::Label;
        int x = 0, y = 0, width = 0, height = 0;
        std::string text; // narrow code-page bytes
        bool enabled = true;
        bool bold = false;
    };
    struct Page {
        std::string title;
        int x = 0, y = 0; // of the window on the screen
        int width = 0, height = 0;
        std::vector<Item> items;
    };
    struct Event {
        EventKind kind = EventKind::None;
        int id = 0;
        std::string text;       // typed bytes
        uint32_t elapsedMs = 0; // time spent in Run
    };

    CrashDialogHost();
    ~CrashDialogHost();
    CrashDialogHost(const CrashDialogHost&) = delete;
    CrashDialogHost& operator=(const CrashDialogHost&) = delete;

    // False when no window can be shown.
    bool Open();
    // Shows the page and waits up to timeoutMs for one user action.
    Event Run(const Page& page, uint32_t timeoutMs);
    void CloseWindow();
    // Puts narrow text on the clipboard while the window is open.
    void SetClipboardText(const std::string& text);

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

} // namespace plat
