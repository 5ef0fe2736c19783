/*
 * Reads markup one element at a time from an archive file. Open sniffs a byte-order mark to pick a
 * byte, UTF-8 or UTF-16 reader; NextChar takes characters from a pushback stack first, then from
 * that reader, dropping carriage returns. ReadElement feeds each character to ReadMarkup, which
 * settles the element's type and structure, and hands name, attribute and text characters to
 * AppendOrdinary. Closing a start tag appends its name to mSection and a matching end tag removes
 * it; an empty element's end tag is faked by pushing "</name>" back into the stream, so the next
 * read returns it. Errors go through SetError into mFailed and mErrorText.
 */
#include "engine/resources/XMLParser.h"

#include "engine/core/PakInterface.h"
#include "engine/core/Text.h"
#include "platform/text/CodePage.h"

namespace Kivo {
namespace {

// Stands for characters beyond 16 bits, which the narrow text cannot hold anyway.
constexpr char16_t kReplacement = 0xFFFD;

bool IsSpace(char16_t c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char Narrow(char16_t c)
{
    return plat::UnicodeToCodePage(c);
}

bool EndsWith(const std::string& s, const char* tail)
{
    std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Each "&name;" is replaced; an unknown name yields a lone '&' and drops the rest up to ';', and
// an '&' with no later ';' is kept. Example: "a&lt;b&x;c" becomes "a<b&c"; note "nbsp" gives a
// plain space and "cr" a newline.
template <class S> S Decode(const S& text)
{
    using C = typename S::value_type;
    S out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != C('&')) {
            out += text[i];
            continue;
        }
        size_t semi = text.find(C(';'), i);
        if (semi == S::npos) {
            out += text[i];
            continue;
        }
        std::string name;
        for (size_t k = i + 1; k < semi; ++k)
            name += text[k] < 128 ? char(text[k]) : '\x80';
        if (name == "lt")
            out += C('<');
        else if (name == "amp")
            out += C('&');
        else if (name == "gt")
            out += C('>');
        else if (name == "quot")
            out += C('"');
        else if (name == "apos")
            out += C('\'');
        else if (name == "nbsp")
            out += C(' ');
        else if (name == "cr")
            out += C('\n');
        else
            out += C('&');
        // Jumps to the ';' so the loop's increment moves past the whole entity.
        i = semi;
    }
    return out;
}

} // namespace

std::string DecodeXMLEntities(const std::string& text)
{
    return Decode(text);
}

std::u16string DecodeXMLEntities(const std::u16string& text)
{
    return Decode(text);
}

XMLParser::XMLParser() = default;

XMLParser::~XMLParser()
{
    Close();
}

void XMLParser::Close()
{
    if (mFile)
        PakFClose(mFile);
    mFile = nullptr;
}

void XMLParser::SetError(const std::string& text)
{
    mFailed = true;
    mErrorText = text;
}

bool XMLParser::Open(const std::string& fileName)
{
    // Any earlier file is closed and leftover pushed-back characters discarded before reopening.
    Close();
    mPushback.clear();
    mFile = PakFOpen(fileName.c_str(), "r");
    if (!mFile) {
        mLineNumber = 0;
        SetError("Unable to open file " + fileName);
        return false;
    }
    // Sniff the byte-order mark, then start over: the chosen reader reads the mark itself.
    mReader = Reader::Bytes;
    // The size is taken first so a file shorter than a mark is never read for one.
    PakFSeek(mFile, 0, SEEK_END);
    long size = PakFTell(mFile);
    PakFSeek(mFile, 0, SEEK_SET);
    uint8_t b[3] = {};
    // FF FE or FE FF picks UTF-16; only otherwise does EF BB BF pick UTF-8; anything else is read
    // byte by byte through the code page.
    if (size >= 2 && PakFRead(b, 1, 2, mFile) == 2 &&
        ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
        mReader = Reader::Utf16;
    PakFSeek(mFile, 0, SEEK_SET);
    if (mReader != Reader::Utf16 && size >= 3 && PakFRead(b, 1, 3, mFile) == 3 && b[0] == 0xEF && b[1] == 0xBB &&
        b[2] == 0xBF)
        mReader = Reader::Utf8;
    PakFSeek(mFile, 0, SEEK_SET);

    mFileName = fileName;
    mSection.clear();
    mSectionStarts.clear();
    mErrorText.clear();
    mLineNumber = 1;
    mFailed = false;
    mFirstChar = true;
    mByteSwap = false;
    return true;
}

// Raw bytes for every reader, so a carriage-return byte inside a multi-byte character is
// never taken out of the stream.
bool XMLParser::ReadByte(uint8_t& b)
{
    return mFile && PakFRead(&b, 1, 1, mFile) == 1;
}

bool XMLParser::ReadFromReader(char16_t& c, bool& error)
{
    uint8_t b;
    switch (mReader) {
    case Reader::Bytes:
        if (!ReadByte(b))
            return false;
        c = char16_t(plat::CodePageToUnicode(b));
        return true;

    case Reader::Utf8:
        for (;;) {
            if (!ReadByte(b))
                return false;
            uint32_t v = b;
            if (b >= 0x80) {
                int more;
                // The lead byte gives how many continuation bytes follow: 110xxxxx one, 1110xxxx
                // two, 11110xxx three, 111110xx four; any other byte of 0x80 or more is an error.
                if ((b & 0xE0) == 0xC0)
                    more = 1;
                else if ((b & 0xF0) == 0xE0)
                    more = 2;
                else if ((b & 0xF8) == 0xF0)
                    more = 3;
                else if ((b & 0xFC) == 0xF8)
                    more = 4;
                else {
                    error = true;
                    return false;
                }
                // Keeps the lead byte's payload bits: 0x3F >> more is 0x1F for one more byte, 0x0F
                // for two, 0x07 for three, 0x03 for four.
                v = b & (0x3F >> more);
                uint8_t second = 0;
                for (int i = 0; i < more; ++i) {
                    uint8_t n;
                    if (!ReadByte(n) || (n & 0xC0) != 0x80) {
                        error = true;
                        return false;
                    }
                    if (i == 0)
                        second = n;
                    // Example: C3 A9 gives v = 3, then (3 << 6) | 0x29 = 0xE9.
                    v = (v << 6) | (n & 0x3F);
                }
                // An encoding is overlong when fewer bytes would have held the value, judged from
                // the lead and second bytes; e.g. lead C0 or C1, or E0 followed by a second byte
                // below A0.
                bool overlong = (more == 1 && (b & 0x3E) == 0) ||
                    (more == 2 && (b & 0x1F) == 0 && (second & 0x20) == 0) ||
                    (more == 3 && (b & 0x0F) == 0 && (second & 0x30) == 0) ||
                    (more == 4 && (b & 0x07) == 0 && (second & 0x38) == 0);
                if (overlong || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF) {
                    error = true;
                    return false;
                }
            }
            // The first U+FEFF decoded is skipped rather than returned.
            if (v == 0xFEFF && mFirstChar) {
                mFirstChar = false;
                continue;
            }
            c = v > 0xFFFF ? kReplacement : char16_t(v);
            return true;
        }

    case Reader::Utf16:
        for (;;) {
            uint8_t u[2];
            if (!ReadByte(u[0]) || !ReadByte(u[1]))
                return false;
            // Units are assembled little-endian; a first unit of 0xFFFE (bytes FE FF) turns on
            // mByteSwap, which swaps every later unit.
            char16_t unit = char16_t(u[0] | u[1] << 8);
            if (mFirstChar) {
                mFirstChar = false;
                if (unit == 0xFEFF || unit == 0xFFFE) {
                    mByteSwap = unit == 0xFFFE;
                    continue;
                }
            }
            if (mByteSwap)
                unit = char16_t(unit >> 8 | unit << 8);
            // A high surrogate must be followed by a low one; a lone low surrogate, a missing
            // second unit or a bad one is an error, and a valid pair becomes kReplacement.
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                uint8_t w[2];
                if (unit >= 0xDC00 || !ReadByte(w[0]) || !ReadByte(w[1])) {
                    error = true;
                    return false;
                }
                char16_t low = char16_t(w[0] | w[1] << 8);
                if (mByteSwap)
                    low = char16_t(low >> 8 | low << 8);
                if (low < 0xDC00 || low > 0xDFFF) {
                    error = true;
                    return false;
                }
                unit = kReplacement;
            }
            c = unit;
            return true;
        }
    }
    return false;
}

bool XMLParser::NextChar(char16_t& c, bool& error)
{
    // The pushback is a stack: CloseStartTag pushes in reverse so back() is the first character to
    // return.
    if (!mPushback.empty()) {
        c = mPushback.back();
        mPushback.pop_back();
        return true;
    }
    // Carriage returns are dropped whatever the encoding, as the archive drops them.
    do {
        if (!ReadFromReader(c, error))
            return false;
    } while (c == '\r');
    return true;
}

bool XMLParser::StoreAttribute(XMLElement* element, const std::string& name, const std::string& value)
{
    // A repeated name overwrites its value and is listed again in the order; "/" is stored but
    // never listed. Returns whether the name was new.
    auto [it, inserted] = element->mAttributes.insert_or_assign(name, value);
    if (name != "/")
        element->mAttributeOrder.push_back(it->first);
    return inserted;
}

void XMLParser::CommitAttribute(XMLElement* element, std::u16string& name, std::u16string& value)
{
    StoreAttribute(element, WideToNarrow(DecodeXMLEntities(name)), WideToNarrow(DecodeXMLEntities(value)));
    name.clear();
    value.clear();
}

// Returns nothing but may fake the matching end tag of an empty element.
bool XMLParser::CloseStartTag(XMLElement* element, std::u16string& name, std::u16string& value)
{
    // Three forms mark an empty element: a lone "/" attribute as in <a x="1" />, a last value
    // ending '/' as in <a x=1/> or <a x="1"/>, or a tag name ending '/' with no attributes as in
    // <br/>.
    bool empty = false;
    if (name == u"/") {
        empty = true;
    } else {
        bool committed = false;
        std::string lastName;
        if (!name.empty()) {
            lastName = WideToNarrow(DecodeXMLEntities(name));
            CommitAttribute(element, name, value);
            committed = true;
        }
        if (!lastName.empty()) {
            std::string stored = element->mAttributes[lastName];
            if (!stored.empty() && stored.back() == '/') {
                stored.pop_back();
                StoreAttribute(element, lastName, stored);
                empty = true;
            }
        }
        if (!committed && !element->mValue.empty() && element->mValue.back() == '/') {
            element->mValue.pop_back();
            empty = true;
        }
    }
    if (empty) {
        std::string end = "</" + element->mValue + ">";
        // Pushed in reverse so NextChar hands back "</name>" in order and the next ReadElement
        // returns the matching End element.
        for (auto it = end.rbegin(); it != end.rend(); ++it)
            mPushback.push_back(char16_t(plat::CodePageToUnicode(static_cast<unsigned char>(*it))));
        name.clear();
    }
    // start is where this name begins inside mSection: with "a/b" and a new "c", start is 4 and
    // mSection becomes "a/b/c".
    const size_t start = mSection.empty() ? 0 : mSection.size() + 1;
    if (mSectionStarts.size() >= kMaxNesting || start + element->mValue.size() > kMaxSectionLength) {
        SetError("Nesting Too Deep");
        return false;
    }
    if (!mSection.empty())
        mSection += '/';
    mSection += element->mValue;
    mSectionStarts.push_back(start);
    return true;
}

bool XMLParser::MatchEndTag(const XMLElement* element)
{
    // The last component follows the last "/" of the path: with a "/" inside a tag name that is
    // only the name's tail, as it always was.
    size_t slash = mSection.rfind('/');
    // No slash and an empty section means no start tag is open.
    if (slash == std::string::npos && mSection.empty()) {
        SetError("Unexpected End");
        return false;
    }
    // Example: with "a/b" open, end tag "b" matches and mSection becomes "a".
    std::string last = slash == std::string::npos ? mSection : mSection.substr(slash + 1);
    if (last != element->mValue) {
        SetError("End '" + element->mValue + "' Doesn't Match Start '" + last + "'");
        return false;
    }
    mSection.erase(slash == std::string::npos ? 0 : slash);
    // Drops starts that lay past the shortened path; after "a/b" becomes "a", the start 2 of "b"
    // goes.
    while (!mSectionStarts.empty() && mSectionStarts.back() > mSection.size())
        mSectionStarts.pop_back();
    if (mSection.empty())
        mSectionStarts.clear();
    return true;
}

void XMLParser::ResetElement(XMLElement* element) const
{
    element->mType = XMLElementType::None;
    // Each element records the section that was open before it.
    element->mSection = mSection;
    element->mValue.clear();
    element->mInstruction.clear();
    element->mAttributes.clear();
    element->mAttributeOrder.clear();
}

// True when c ends the comment.
bool XMLParser::AppendToComment(XMLElement* element, char16_t c)
{
    element->mInstruction += Narrow(c);
    if (c == '>' && EndsWith(element->mInstruction, "-->")) {
        element->mInstruction.resize(element->mInstruction.size() - 3);
        return true;
    }
    return false;
}

// True when c ends the instruction; its first word is the element's value, the rest its text.
bool XMLParser::AppendToInstruction(XMLElement* element, char16_t c)
{
    // Characters go to the value until the first whitespace, then to the instruction text; <?xml
    // version="1.0"?> gives value "xml" and text " version=\"1.0\"".
    std::string& target = (element->mInstruction.empty() && !IsSpace(c)) ? element->mValue : element->mInstruction;
    target += Narrow(c);
    if (c == '>' && EndsWith(target, "?>")) {
        target.resize(target.size() - 2);
        return true;
    }
    return false;
}

XMLParser::Step XMLParser::ReadMarkup(XMLElement* element, char16_t c, TagState& tag)
{
    XMLElementType& type = element->mType;
    // Comments and instructions take every character up to their terminator, before quotes or '<'
    // are looked at.
    if (type == XMLElementType::Comment)
        return AppendToComment(element, c) ? Step::Finished : Step::Next;
    if (type == XMLElementType::Instruction)
        return AppendToInstruction(element, c) ? Step::Finished : Step::Next;

    const bool inTag = type == XMLElementType::Start || type == XMLElementType::End;
    // Quote characters toggle quoting; inside a tag they are not stored, in text they are kept.
    if (c == '"') {
        tag.inQuote = !tag.inQuote;
        if (!tag.inQuote)
            tag.gotEndQuote = true;
        return inTag ? Step::Next : Step::Ordinary;
    }
    // Inside quotes everything is ordinary, including '<', '>' and whitespace.
    if (tag.inQuote)
        return Step::Ordinary;
    if (c == '<') {
        // A '<' ends a text run and is pushed back so the next element begins with it.
        if (type == XMLElementType::Text) {
            mPushback.push_back(c);
            return Step::Finished;
        }
        if (type == XMLElementType::None) {
            type = XMLElementType::Start;
            return Step::Next;
        }
        SetError("Unexpected '<'");
        return Step::Failed;
    }
    if (c == '>') {
        if (type == XMLElementType::Start)
            return CloseStartTag(element, tag.attrName, tag.attrValue) ? Step::Finished : Step::Failed;
        if (type == XMLElementType::End)
            return MatchEndTag(element) ? Step::Finished : Step::Failed;
        SetError("Unexpected '>'");
        return Step::Failed;
    }
    if (c == '/' && type == XMLElementType::Start && element->mValue.empty()) {
        type = XMLElementType::End;
        return Step::Next;
    }
    if (c == '?' && type == XMLElementType::Start && element->mValue.empty()) {
        type = XMLElementType::Instruction;
        return Step::Next;
    }
    // Whitespace only counts once a value has begun and becomes one space before the next ordinary
    // character, so leading and trailing whitespace of text is dropped and runs collapse.
    if (IsSpace(c)) {
        if (!element->mValue.empty())
            tag.hasSpace = true;
        // A comment is recognised only when whitespace follows "<!--".
        if (type == XMLElementType::Start && element->mValue == "!--")
            type = XMLElementType::Comment;
        return Step::Next;
    }
    // Characters below 32 that are not whitespace are refused.
    if (c > 32)
        return Step::Ordinary;
    SetError("Illegal Character");
    return Step::Failed;
}

void XMLParser::AppendOrdinary(XMLElement* element, char16_t c, TagState& tag)
{
    XMLElementType& type = element->mType;
    if (type == XMLElementType::None)
        type = XMLElementType::Text;
    if (type != XMLElementType::Start) {
        if (tag.hasSpace) {
            element->mValue += ' ';
            tag.hasSpace = false;
        }
        element->mValue += Narrow(c);
        return;
    }
    // In a start tag: the name, then attributes, each name [= value].
    if (tag.hasSpace) {
        // The first whitespace ends the tag name; later whitespace commits the pending attribute
        // when its value has started or its closing quote came, or when no value is pending and
        // the next character is not '='. So in x = 1 the spaces around '=' commit nothing, while
        // <a b c> commits b with an empty value.
        if (!tag.inAttributes) {
            tag.inAttributes = true;
            tag.inValue = false;
        } else if ((tag.inValue && (!tag.attrValue.empty() || tag.gotEndQuote)) || (!tag.inValue && c != '=')) {
            CommitAttribute(element, tag.attrName, tag.attrValue);
            tag.inValue = false;
        }
        tag.hasSpace = false;
    }
    if (!tag.inAttributes) {
        element->mValue += Narrow(c);
    } else if (c == '=' && !tag.inQuote) {
        tag.inValue = true;
        tag.gotEndQuote = false;
    } else if (tag.inValue) {
        // Names and values stay wide until committed, when their entities are decoded and they are
        // narrowed.
        tag.attrValue += c;
    } else {
        tag.attrName += c;
    }
}

bool XMLParser::ReadElement(XMLElement* element)
{
    // Comments are read and skipped.
    for (;;) {
        ResetElement(element);
        TagState tag;
        bool finished = false;
        while (!finished) {
            char16_t c;
            bool error = false;
            // At end of input an encoding error is reported as an illegal character, overwritten
            // by "Unexpected End of File" when an element was under way; a clean end between
            // elements returns false without an error.
            if (!NextChar(c, error)) {
                if (error)
                    SetError("Illegal Character");
                if (element->mType != XMLElementType::None)
                    SetError("Unexpected End of File");
                return false;
            }
            if (c == '\n')
                ++mLineNumber;
            switch (ReadMarkup(element, c, tag)) {
            case Step::Next: break;
            case Step::Ordinary: AppendOrdinary(element, c, tag); break;
            case Step::Finished: finished = true; break;
            case Step::Failed: return false;
            }
        }

        if (!tag.attrName.empty())
            CommitAttribute(element, tag.attrName, tag.attrValue);
        // Entities are decoded only once the element is complete, so text "a &amp; b" yields "a &
        // b"; tag names are decoded too.
        element->mValue = DecodeXMLEntities(element->mValue);
        // A comment is discarded and reading starts again on the next element.
        if (element->mType != XMLElementType::Comment)
            return true;
    }
}

} // namespace Kivo
