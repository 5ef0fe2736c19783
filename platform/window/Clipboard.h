#pragma once
// The desktop clipboard. Main thread only. Without a desktop (headless runs) the program keeps a
// clipboard of its own, so copying and pasting still work inside it.
#include <string>

namespace plat {

// Places narrow (Windows-1252) text on the clipboard; false when the clipboard cannot be had.
bool SetClipboardText(const std::string& text);
// The clipboard's text as narrow (Windows-1252) text; empty when there is none.
std::string GetClipboardText();

} // namespace plat
