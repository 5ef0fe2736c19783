// Data files are outside input: the table reader and the text functions must take anything.
#include "framework/gui/CXmlTables.h"
#include "framework/gui/DataText.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Each input is loaded as a whole table document, then every row of "string" is read back as an
// int, as an unsigned and as Base64 then UTF-8 text; a DataFileError ends only this part, and the
// checks below still run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    zr::gui::CXmlTables t;
    t.AddTable("string");
    t.AddColumn("string", "id", "0");
    t.AddColumn("string", "text", "");
    t.AddTable("UTF8");
    t.AddColumn("row", "a", "x");
    try {
        t.LoadFromMemory(text);
        for (int i = 0; i < t.RowCount("string"); ++i) {
            int id = 0;
            unsigned u = 0;
            std::string s;
            t.GetRow("string", i, id, s);
            t.GetRow("string", i, u);
            zr::gui::Utf8ToAnsi(zr::gui::Base64Decode(t.GetRowText("string", i)));
        }
    } catch (const zr::gui::DataFileError&) {
    }
    // Decoding any text, then encoding and decoding again, must give back the same bytes; a
    // difference traps so the fuzzer reports the input.
    const std::string decoded = zr::gui::Base64Decode(text);
    if (zr::gui::Base64Decode(zr::gui::Base64Encode(decoded)) != decoded)
        __builtin_trap();
    zr::gui::Utf8ToAnsi(text);
    return 0;
}
