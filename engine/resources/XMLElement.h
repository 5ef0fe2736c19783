#pragma once
// One item read by XMLParser: a start tag with its attributes, an end tag, a run of text or
// a processing instruction.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Kivo {

enum class XMLElementType : int32_t { None = 0, Start = 1, End = 2, Text = 3, Instruction = 4, Comment = 5 };

struct XMLElement {
    XMLElementType mType = XMLElementType::None;
    // The start tags open when the element began, outermost first, joined by "/".
    std::string mSection;
    // Tag name, text, or an instruction's target.
    std::string mValue;
    // An instruction's text after its target (leading whitespace kept).
    std::string mInstruction;
    std::map<std::string, std::string> mAttributes;
    // Attribute names in document order (a name rewritten by a closing "/" is listed again).
    std::vector<std::string> mAttributeOrder;
};

} // namespace Kivo
