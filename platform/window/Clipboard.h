#pragma once
// The desktop clipboard. Main thread only.
#include <string>

namespace plat {

// Places narrow (Windows-1252) text on the clipboard; false when the clipboard cannot be had.
bool SetClipboardText(const std::string& text);

} // namespace plat
