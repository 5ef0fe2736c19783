// Descriptor files are outside input: every command is split, its Defines stored and each
// element run through the conversions.
#include "FuzzFile.h"
#include "engine/graphics/DescParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

class FuzzParser : public Kivo::DescParser {
public:
    bool ExecuteCommand(Kivo::ListDataElement* params) override
    {
        auto& elements = params->mElementVector;
        const auto& name = static_cast<Kivo::SingleDataElement*>(elements[0].get())->mText;
        if (strcasecmp(name.c_str(), "Define") == 0)
            return elements.size() == 3 && DefineValue(elements[1].get(), elements[2].get());
        for (size_t i = 1; i < elements.size(); ++i) {
            std::string text;
            std::vector<int> ints;
            std::vector<double> numbers;
            Kivo::ListDataElement list;
            ElementToText(elements[i].get(), &text);
            ElementToIntList(elements[i].get(), &ints);
            ElementToNumberList(elements[i].get(), &numbers);
            ElementToList(elements[i].get(), &list);
            FormatElement(&list);
        }
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser reads files; each input goes to one scratch file.
    static const FuzzScratchFile scratch("descriptor.txt");
    if (!scratch.Write(data, size))
        return 0;
    FuzzParser parser;
    parser.ParseFile(scratch.Path());
    return 0;
}
