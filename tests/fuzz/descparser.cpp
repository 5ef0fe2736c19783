// Descriptor files are outside input: every command is split, its Defines stored and each
// element run through the conversions.
#include "engine/graphics/DescParser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <strings.h>
#include <unistd.h>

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
    // The parser reads files; each input goes to one scratch file, removed at exit.
    static const struct ScratchFile {
        std::string path = "/tmp/qv-fuzz-descparser-" + std::to_string(getpid()) + ".txt";
        ~ScratchFile() { unlink(path.c_str()); }
    } scratch;
    const std::string& path = scratch.path;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    FuzzParser parser;
    parser.ParseFile(path);
    return 0;
}
