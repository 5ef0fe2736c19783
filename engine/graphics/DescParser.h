#pragma once
// The descriptor language: commands of words, numbers, quoted strings and nested lists, cut at
// ';', with "Define" names. Subclasses execute the commands.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Kivo {

class Color;

class DataElement {
public:
    explicit DataElement(bool isList) : mIsList(isList) { }
    virtual ~DataElement() = default;
    virtual DataElement* Clone() const = 0;

    bool mIsList;

protected:
    DataElement(const DataElement&) = default;
    DataElement& operator=(const DataElement&) = default;
};

class SingleDataElement : public DataElement {
public:
    SingleDataElement() : DataElement(false) { }
    explicit SingleDataElement(std::string text) : DataElement(false), mText(std::move(text)) { }
    SingleDataElement(const SingleDataElement& other) = default;
    DataElement* Clone() const override { return new SingleDataElement(*this); }

    std::string mText;
};

class ListDataElement : public DataElement {
public:
    ListDataElement() : DataElement(true) { }
    ListDataElement(const ListDataElement& other);
    ListDataElement& operator=(const ListDataElement& other);
    DataElement* Clone() const override { return new ListDataElement(*this); }

    std::vector<std::unique_ptr<DataElement>> mElementVector;
};

class DescParser {
public:
    // Lists nest at most this deep, whether written out or built up through Defines.
    static constexpr int kMaxListDepth = 64;

    DescParser() = default;
    DescParser(const DescParser&) = delete;
    DescParser& operator=(const DescParser&) = delete;

    virtual bool ReportError(const std::string& message);
    virtual DataElement* FindDefine(const std::string& name);
    virtual bool ExecuteCommand(ListDataElement* params) = 0;
    virtual ~DescParser() = default;

    bool ParseFile(const std::string& fileName);
    bool ParseCommand(const std::string& command);
    bool SplitElements(const std::string& text, ListDataElement* list, bool nested, int* pos = nullptr);

    bool ResolveList(const ListDataElement* source, ListDataElement* dest);
    bool ElementToList(const DataElement* element, ListDataElement* dest);
    bool ElementToText(const DataElement* element, std::string* out);
    bool ElementToTextList(const DataElement* element, std::vector<std::string>* out);
    bool ElementToIntList(const DataElement* element, std::vector<int>* out);
    bool ElementToNumberList(const DataElement* element, std::vector<double>* out);
    bool ElementToColor(const DataElement* element, Color* out);

    static std::string FormatElement(const DataElement* element);
    static std::string StripQuotes(const std::string& text);
    static bool IsLiteralText(const std::string& text);

    const std::string& GetErrorText() const { return mError; }
    int GetCurrentLineNum() const { return mCurrentLineNum; }
    const std::string& GetCurrentLine() const { return mCurrentLine; }

protected:
    // The effect of "Define" once the subclass has checked its parameter count: the name must be
    // a single non-literal element. False when the name is refused (no message) or the value
    // cannot be resolved (message reported).
    bool DefineValue(const DataElement* name, const DataElement* value);

    std::string mError;
    int mCurrentLineNum = 0;
    std::string mCurrentLine;
    std::map<std::string, std::unique_ptr<DataElement>> mDefineMap;

private:
    bool SplitLevel(const std::string& text, ListDataElement* list, bool nested, int* pos, int depth);
    bool ResolveLevel(const ListDataElement* source, ListDataElement* dest, int depth);
    template <typename T, typename Parse>
    bool ElementToValues(const DataElement* element, std::vector<T>* out, Parse parse);
};

} // namespace Kivo
