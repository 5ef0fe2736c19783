#pragma once
// The engine's small pull reader for XML-like text (the resource manifest). It reads through
// the archive file functions, so archived and loose files read alike, and accepts plain
// bytes (the narrow code page), UTF-8 with a byte-order mark, and UTF-16 either way round.
// Not a conforming parser: no DTDs, character references, CDATA or namespaces; only double
// quotes delimit attribute values.
#include "engine/resources/XMLElement.h"

#include <string>
#include <vector>

struct PakFileHandle;

namespace Kivo {

class XMLParser {
public:
    // Every element carries a copy of its section path, so the path is bounded: deeper nesting
    // or a longer path is an error ("Nesting Too Deep").
    static constexpr size_t kMaxNesting = 1000;
    static constexpr size_t kMaxSectionLength = 4096;

    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    bool Open(const std::string& fileName);
    // The next element; false at the end of the input or on an error (see Failed).
    bool ReadElement(XMLElement* element);

    bool Failed() const { return mFailed; }
    int GetLineNumber() const { return mLineNumber; }
    std::string GetErrorMessage() const { return mErrorText; }
    std::string GetFileName() const { return mFileName; }

    void SetError(const std::string& text);
    // Stores name = value (replacing an earlier value); true when the name was new.
    bool StoreAttribute(XMLElement* element, const std::string& name, const std::string& value);

private:
    enum class Reader { Bytes, Utf8, Utf16 };
    // What ReadElement does after a character: read the next, add it as text, or stop.
    enum class Step { Next, Ordinary, Finished, Failed };
    // Where the reader stands inside a start tag (or text) while one element is read.
    struct TagState {
        bool hasSpace = false, inQuote = false, gotEndQuote = false, inAttributes = false, inValue = false;
        std::u16string attrName, attrValue;
    };

    bool ReadByte(uint8_t& b);
    bool ReadFromReader(char16_t& c, bool& error);
    bool NextChar(char16_t& c, bool& error);
    void CommitAttribute(XMLElement* element, std::u16string& name, std::u16string& value);
    bool CloseStartTag(XMLElement* element, std::u16string& name, std::u16string& value);
    bool MatchEndTag(const XMLElement* element);
    // The steps of ReadElement.
    void ResetElement(XMLElement* element) const;
    static bool AppendToComment(XMLElement* element, char16_t c);
    static bool AppendToInstruction(XMLElement* element, char16_t c);
    Step ReadMarkup(XMLElement* element, char16_t c, TagState& tag);
    void AppendOrdinary(XMLElement* element, char16_t c, TagState& tag);
    void Close();

    std::string mFileName;
    std::string mErrorText;
    int mLineNumber = 0;
    PakFileHandle* mFile = nullptr;
    bool mFailed = false;
    std::vector<char16_t> mPushback;
    std::string mSection;
    // Where each open tag's name starts in mSection, outermost first.
    std::vector<size_t> mSectionStarts;
    Reader mReader = Reader::Bytes;
    bool mFirstChar = false;
    bool mByteSwap = false;
};

// Replaces the entities lt, amp, gt, quot, apos, nbsp (a blank) and cr (a line feed); any
// other "&name;" becomes a lone '&'; an '&' without a later ';' is kept.
std::string DecodeXMLEntities(const std::string& text);
std::u16string DecodeXMLEntities(const std::u16string& text);

} // namespace Kivo
