#pragma once
// Every TinyXML read of outside input goes through here. The library steps over a multi-byte
// character without looking for the end of the text, and parses and frees nested elements by
// recursion; these entry points keep any input inside the buffer and the stack, and fail with
// the library's own error codes instead.
#include <string>

class TiXmlDocument;

namespace zr {
namespace gui {

// Limits checked before the library sees the text; game files nest a handful of levels and give
// an element a few attributes. The library checks each new attribute against all earlier ones,
// so the attribute count and the size of one tag bound what a file may cost.
constexpr int kMaxXmlDepth = 1000;
constexpr int kMaxXmlAttributes = 256;
constexpr size_t kMaxXmlTagSize = 256u << 10;

// Parses the text into the document; false with the document's error set when it cannot. A text
// over one of the limits sets "Error parsing Element." (nesting, tag size) or "Error reading
// Attributes." and, when why is given, stores which limit and the line there.
bool ParseXmlText(TiXmlDocument& doc, const std::string& text, std::string* why = nullptr);
// Reads the file from the file system (path through the path mapping), line ends made LF as the
// library's own file reader does, then parses it; "Failed to open file" when it cannot be read.
bool LoadXmlFile(TiXmlDocument& doc, const std::string& fileName, std::string* why = nullptr);

} // namespace gui
} // namespace zr
