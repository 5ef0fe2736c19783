/*
 * Turns descriptor text into element trees and resolves words against defines. ParseFile reads
 * characters one by one, drops comment lines and carriage returns, keeps quoting and escapes
 * intact, and cuts a command at each unquoted ';'. ParseCommand splits that text into single and
 * list elements for the subclass's ExecuteCommand, whose handlers convert parameters with the
 * ElementTo methods. Every failure goes through ReportError, which returns false so it can be
 * returned directly.
 */
#include "engine/graphics/DescParser.h"

#include "engine/core/Numbers.h"
#include "engine/core/PakInterface.h"
#include "engine/core/Text.h"
#include "engine/graphics/Color.h"

#include <algorithm>
#include <cstdint>

namespace Kivo {

namespace {

// A single element has depth 0 and a list one more than its deepest child, so () is 1 and (a, (b))
// is 2.
int ElementDepth(const DataElement* element)
{
    if (!element->mIsList)
        return 0;
    int deepest = 0;
    for (const auto& child : static_cast<const ListDataElement*>(element)->mElementVector)
        deepest = std::max(deepest, ElementDepth(child.get()));
    return deepest + 1;
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

} // namespace

ListDataElement::ListDataElement(const ListDataElement& other) : DataElement(true)
{
    mElementVector.reserve(other.mElementVector.size());
    for (const auto& child : other.mElementVector)
        mElementVector.emplace_back(child->Clone());
}

// The copy is built before the old children are released, so a source list that lives inside this
// one is still intact while it is read.
ListDataElement& ListDataElement::operator=(const ListDataElement& other)
{
    if (this == &other)
        return *this;
    std::vector<std::unique_ptr<DataElement>> copy;
    copy.reserve(other.mElementVector.size());
    for (const auto& child : other.mElementVector)
        copy.emplace_back(child->Clone());
    mElementVector = std::move(copy);
    return *this;
}

bool DescParser::ReportError(const std::string& message)
{
    mError = message;
    return false;
}

DataElement* DescParser::FindDefine(const std::string& name)
{
    auto it = mDefineMap.find(UpperCased(name));
    return it == mDefineMap.end() ? nullptr : it->second.get();
}

bool DescParser::ParseFile(const std::string& fileName)
{
    mCurrentLineNum = 0;
    mError.clear();
    PFILE* file = PakFOpen(fileName.c_str(), "r");
    // An unopened file fails without any message.
    if (file == nullptr)
        return false;

    bool ok = true;
    // Counts every line feed in the file, so a command's line number is the count before its first
    // kept character plus one.
    int lineFeeds = 0;
    while (ok && !PakFEof(file)) {
        bool inSingle = false;
        bool inDouble = false;
        bool escaped = false;
        bool lineStart = true;
        bool comment = false;
        for (;;) {
            int c = PakFGetc(file);
            if (c < 0)
                break;
            if (c == '\r')
                continue;
            if (c == '\n')
                ++lineFeeds;
            // Blank lines and indentation are skipped, and a '#' as the first visible character
            // turns the rest of that line into a comment.
            if (lineStart) {
                if (c == ' ' || c == '\t' || c == '\n')
                    continue;
                lineStart = false;
                if (c == '#')
                    comment = true;
            }
            std::string append;
            // A line feed ending a non-comment line stays in the command as a separator; one
            // ending a comment is dropped with it.
            if (c == '\n') {
                lineStart = true;
                if (comment) {
                    comment = false;
                    continue;
                }
            } else if (comment) {
                continue;
            } else if (c == '\\' && (inSingle || inDouble)) {
                if (escaped) {
                    append = "\\\\";
                    escaped = false;
                } else {
                    escaped = true;
                    continue;
                }
            } else if (c == '\'' && !inDouble) {
                if (escaped) {
                    append = "\\'";
                    escaped = false;
                } else {
                    inSingle = !inSingle;
                    append = "'";
                }
            } else if (c == '"' && !inSingle) {
                if (escaped) {
                    append = "\\\"";
                    escaped = false;
                } else {
                    inDouble = !inDouble;
                    append = "\"";
                }
            } else if (c == ';' && !inSingle && !inDouble) {
                break;
            }
            if (append.empty()) {
                if (escaped) {
                    append = "\\";
                    escaped = false;
                }
                append += static_cast<char>(c);
            }
            if (mCurrentLine.empty())
                mCurrentLineNum = lineFeeds + 1;
            mCurrentLine += append;
        }
        if (!mCurrentLine.empty()) {
            // mCurrentLine is cleared only after ParseCommand returns, so error reporting during
            // the command can still show its text.
            ok = ParseCommand(mCurrentLine);
            if (ok)
                mCurrentLine.clear();
        }
    }

    mCurrentLine.clear();
    mCurrentLineNum = 0;
    PakFClose(file);
    return ok;
}

bool DescParser::ParseCommand(const std::string& command)
{
    ListDataElement params;
    if (!SplitElements(command, &params, false))
        return false;
    if (params.mElementVector.empty())
        return true;
    // The first element names the command, so it cannot be a list.
    if (params.mElementVector[0]->mIsList)
        return ReportError("Missing Command");
    return ExecuteCommand(&params);
}

bool DescParser::SplitElements(const std::string& text, ListDataElement* list, bool nested, int* pos)
{
    int start = 0;
    // The top level starts at depth 0 and a nested call at depth 1; pos lets a caller continue
    // from an offset.
    return SplitLevel(text, list, nested, pos != nullptr ? pos : &start, nested ? 1 : 0);
}

bool DescParser::SplitLevel(const std::string& text, ListDataElement* list, bool nested, int* pos, int depth)
{
    bool inSingle = false;
    bool inDouble = false;
    bool escaped = false;
    SingleDataElement* open = nullptr;
    // An element is created on its first character, so runs of separators never make empty
    // elements.
    auto add = [&](char c) {
        if (open == nullptr) {
            open = new SingleDataElement();
            list->mElementVector.emplace_back(open);
        }
        open->mText += c;
    };

    while (*pos < static_cast<int>(text.size())) {
        char c = text[(*pos)++];
        // The backslash itself is dropped and the next character is kept as text, even when it is
        // a quote or a bracket.
        if (escaped) {
            add(c);
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if ((c == '\'' && !inDouble) || (c == '"' && !inSingle)) {
            if (c == '\'')
                inSingle = !inSingle;
            else
                inDouble = !inDouble;
            add(c);
        } else if (inSingle || inDouble) {
            add(c);
        } else if (c == ')') {
            if (nested)
                return true;
            return ReportError("Unexpected List End");
        } else if (c == '(') {
            // A list must stand apart from a preceding word, so a(b) fails while a (b) succeeds.
            if (open != nullptr)
                return ReportError("Unexpected List Start");
            // With the top level at 0, the 64th nested bracket makes depth 64 and a 65th is
            // refused.
            if (depth >= kMaxListDepth)
                return ReportError("List Nesting Too Deep");
            auto child = std::make_unique<ListDataElement>();
            if (!SplitLevel(text, child.get(), true, pos, depth + 1))
                return false;
            list->mElementVector.push_back(std::move(child));
        } else if (c == ' ' || c == '\t' || c == '\n' || c == ',') {
            open = nullptr;
        } else {
            add(c);
        }
    }

    if (inSingle)
        return ReportError("Unterminated Single Quotes");
    if (inDouble)
        return ReportError("Unterminated Double Quotes");
    if (nested)
        return ReportError("Unterminated List");
    return true;
}

bool DescParser::DefineValue(const DataElement* name, const DataElement* value)
{
    if (name->mIsList)
        return false;
    const std::string& nameText = static_cast<const SingleDataElement*>(name)->mText;
    if (IsLiteralText(nameText))
        return false;
    std::string key = UpperCased(nameText);
    // The old value is removed before the new one is resolved, so a value that names itself cannot
    // find it, and a failed Define leaves the name undefined.
    mDefineMap.erase(key);

    std::unique_ptr<DataElement> stored;
    // Lists are stored already resolved, with words replaced and quotes stripped. A single value
    // naming a define is stored as a copy, so a later redefinition of the source does not change
    // it. Any other single value is stored raw, quotes included.
    if (value->mIsList) {
        auto resolved = std::make_unique<ListDataElement>();
        if (!ResolveList(static_cast<const ListDataElement*>(value), resolved.get()))
            return false;
        if (ElementDepth(resolved.get()) > kMaxListDepth)
            return ReportError("List Nesting Too Deep");
        stored = std::move(resolved);
    } else if (DataElement* existing = FindDefine(static_cast<const SingleDataElement*>(value)->mText)) {
        stored.reset(existing->Clone());
    } else {
        stored.reset(value->Clone());
    }
    mDefineMap[key] = std::move(stored);
    return true;
}

bool DescParser::ResolveList(const ListDataElement* source, ListDataElement* dest)
{
    return ResolveLevel(source, dest, 1);
}

bool DescParser::ResolveLevel(const ListDataElement* source, ListDataElement* dest, int depth)
{
    for (const auto& element : source->mElementVector) {
        if (element->mIsList) {
            if (depth >= kMaxListDepth)
                return ReportError("List Nesting Too Deep");
            auto child = std::make_unique<ListDataElement>();
            ListDataElement* target = child.get();
            dest->mElementVector.push_back(std::move(child));
            if (!ResolveLevel(static_cast<const ListDataElement*>(element.get()), target, depth + 1))
                return false;
            continue;
        }
        const std::string& text = static_cast<const SingleDataElement*>(element.get())->mText;
        if (text.empty())
            continue;
        char first = text[0];
        // Quoted text becomes its unquoted contents and number-like text is kept. Any other word
        // must name a define, whose stored value is copied in without further resolving.
        if (first == '\'' || first == '"') {
            dest->mElementVector.emplace_back(new SingleDataElement(StripQuotes(text)));
        } else if ((first >= '0' && first <= '9') || first == '-' || first == '+') {
            dest->mElementVector.emplace_back(element->Clone());
        } else {
            DataElement* value = FindDefine(text);
            if (value == nullptr)
                return ReportError("Unable to Dereference " + Quoted(text));
            // A stored value may be deep: at depth 1 a defined list of depth 64 passes (65), while
            // one of depth 65 does not.
            if (depth + ElementDepth(value) > kMaxListDepth + 1)
                return ReportError("List Nesting Too Deep");
            dest->mElementVector.emplace_back(value->Clone());
        }
    }
    return true;
}

bool DescParser::ElementToList(const DataElement* element, ListDataElement* dest)
{
    // A list is resolved and appended to dest. A word must name a defined list, which then
    // replaces dest's contents; when it does not, nothing is reported.
    if (element->mIsList)
        return ResolveList(static_cast<const ListDataElement*>(element), dest);
    DataElement* value = FindDefine(static_cast<const SingleDataElement*>(element)->mText);
    if (value == nullptr || !value->mIsList)
        return false;
    *dest = *static_cast<ListDataElement*>(value);
    return true;
}

bool DescParser::ElementToText(const DataElement* element, std::string* out)
{
    out->clear();
    if (element->mIsList)
        return false;
    const std::string& text = static_cast<const SingleDataElement*>(element)->mText;
    // An undefined word is returned as written, so 'abc' gives abc and Foo gives Foo; a word
    // naming a single define gives that value without its quotes.
    if (DataElement* value = FindDefine(text)) {
        if (value->mIsList)
            return false;
        *out = StripQuotes(static_cast<SingleDataElement*>(value)->mText);
        return true;
    }
    *out = StripQuotes(text);
    return true;
}

bool DescParser::ElementToTextList(const DataElement* element, std::vector<std::string>* out)
{
    out->clear();
    ListDataElement resolved;
    const ListDataElement* list = &resolved;
    if (element->mIsList) {
        if (!ResolveList(static_cast<const ListDataElement*>(element), &resolved))
            return false;
    } else {
        const std::string& text = static_cast<const SingleDataElement*>(element)->mText;
        DataElement* value = FindDefine(text);
        if (value == nullptr)
            return ReportError("Unable to Dereference " + Quoted(text));
        if (!value->mIsList)
            return false;
        list = static_cast<ListDataElement*>(value);
    }
    // Any nested list makes the whole conversion fail with an empty result and no message.
    for (const auto& child : list->mElementVector) {
        if (child->mIsList) {
            out->clear();
            return false;
        }
        out->push_back(static_cast<const SingleDataElement*>(child.get())->mText);
    }
    return true;
}

template <typename T, typename Parse>
bool DescParser::ElementToValues(const DataElement* element, std::vector<T>* out, Parse parse)
{
    out->clear();
    std::vector<std::string> texts;
    if (!ElementToTextList(element, &texts))
        return false;
    for (const std::string& text : texts) {
        T value{};
        // On a parse failure out keeps the values before the failing one.
        if (!parse(text, &value))
            return false;
        out->push_back(value);
    }
    return true;
}

bool DescParser::ElementToIntList(const DataElement* element, std::vector<int>* out)
{
    return ElementToValues(element, out, [](const std::string& t, int* v) { return ParseInt(t, *v); });
}

bool DescParser::ElementToNumberList(const DataElement* element, std::vector<double>* out)
{
    return ElementToValues(element, out, [](const std::string& t, double* v) { return ParseDouble(t, *v); });
}

bool DescParser::ElementToColor(const DataElement* element, Color* out)
{
    if (element->mIsList) {
        std::vector<double> values;
        // A list needs at least four numbers, with extra ones ignored, each scaled by 255: (1,
        // 0.5, 0, 1) gives 255, 127, 0, 255.
        if (!ElementToNumberList(element, &values) || values.size() < 4)
            return false;
        // Truncated toward zero, not clamped to 0..255; only values beyond int saturate.
        auto channel = [](double v) {
            v *= 255.0;
            // NaN also fails this test and gives INT32_MIN.
            if (!(v > -2147483648.0))
                return INT32_MIN;
            return v < 2147483647.0 ? static_cast<int>(v) : INT32_MAX;
        };
        *out = Color(channel(values[0]), channel(values[1]), channel(values[2]), channel(values[3]));
        return true;
    }
    // A single element is one integer packed as 0xAARRGGBB. 16711680 gives opaque red because its
    // zero alpha byte reads as opaque, and -1 gives opaque white.
    int packed = 0;
    if (!ParseInt(static_cast<const SingleDataElement*>(element)->mText, packed))
        return false;
    *out = Color(static_cast<uint32_t>(packed));
    return true;
}

// Writes elements back in source form, for example (a, (b, c)).
std::string DescParser::FormatElement(const DataElement* element)
{
    if (!element->mIsList)
        return static_cast<const SingleDataElement*>(element)->mText;
    std::string text = "(";
    bool first = true;
    for (const auto& child : static_cast<const ListDataElement*>(element)->mElementVector) {
        if (!first)
            text += ", ";
        first = false;
        text += FormatElement(child.get());
    }
    return text + ")";
}

// Only text starting with a quote is changed. In it every run of that quote character loses one
// mark, so 'it''s' becomes it's and the outer quotes vanish; the other kind of quote is kept.
std::string DescParser::StripQuotes(const std::string& text)
{
    if (text.empty() || (text[0] != '\'' && text[0] != '"'))
        return text;
    char q = text[0];
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != q) {
            out += text[i++];
            continue;
        }
        size_t run = 0;
        while (i < text.size() && text[i] == q) {
            ++run;
            ++i;
        }
        out.append(run - 1, q);
    }
    return out;
}

// True for text that starts like a number or a quoted string; such text can never be a define
// name.
bool DescParser::IsLiteralText(const std::string& text)
{
    if (text.empty())
        return false;
    char c = text[0];
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '\'' || c == '"';
}

} // namespace Kivo
