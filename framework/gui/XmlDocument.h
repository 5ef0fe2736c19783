#pragma once
// Every TinyXML read of outside input goes through here. The library steps over a multi-byte
// character without looking for the end of the text, and parses and frees nested elements by
// recursion; these entry points keep any input inside the buffer and the stack, and fail with
// the library's own error codes instead.
#include <string>

class TiXmlDocument;

namespace zr {
namespace gui {

// Deepest element nesting accepted; game files nest a handful of levels.
constexpr int kMaxXmlDepth = 1000;

// Parses the text into the document; false with the document's error set when it cannot.
bool ParseXmlText(TiXmlDocument& doc, const std::string& text);
// Reads the file from the file system (path through the path mapping), line ends made LF as the
// library's own file reader does, then parses it; "Failed to open file" when it cannot be read.
bool LoadXmlFile(TiXmlDocument& doc, const std::string& fileName);

} // namespace gui
} // namespace zr
