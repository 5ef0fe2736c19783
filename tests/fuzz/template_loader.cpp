// Template files are data files: any bytes either load as templates whose attributes, children
// and "inherite" chains can all be read (every walk ends), or are refused with the loader's error
// and leave the store as it was. A saved window holding widgets the templates give where they
// lie is never refused for their ids.
#include "framework/gui/CLoader.h"
#include "framework/gui/CWidgetComposition.h"

#include "FuzzFile.h"
#include "engine/graphics/Color.h"

#include <tinyxml.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using zr::gui::CLoader;

// Reads every attribute in every form a widget may ask for, along the chain.
void ReadAll(const CLoader::CTemplate& t, int depth)
{
    for (const auto& [name, text] : t.GetOwnAttributes()) {
        std::string s;
        float f = 0;
        bool b = false;
        Kivo::Color c;
        zr::gui::CInsets<float> insets;
        int justification = 0;
        if (!t.GetAttribute(name, s) || s != text || !t.IsAttribute(name))
            __builtin_trap();
        t.GetAttribute(name, f);
        t.GetAttribute(name, b);
        t.GetAttribute(name, c);
        t.GetAttribute(name, insets);
        t.GetJustification(name, justification);
    }
    t.GetAttribute("inherite");
    if (!(t == t))
        __builtin_trap();
    if (depth > 8)
        return;
    for (auto it = t.GetFirstChild(); it.Get(); it.Next())
        ReadAll(*it.Get(), depth + 1);
}

// A window of the template's id holding a widget of the id of its first child element, holding
// one of that element's first child, and so on: what a build of the template gives.
std::shared_ptr<zr::gui::CWidgetComposition> GivenTree(const CLoader::CTemplate& t)
{
    auto window = std::make_shared<zr::gui::CWidgetComposition>(t.GetAttribute("id"));
    zr::gui::CWidgetComposition* holder = window.get();
    const CLoader::CTemplate* e = &t;
    for (int depth = 0; depth < 8; ++depth) {
        auto it = e->GetFirstChild();
        while (it.Get() && it.Get()->Name() == "handler")
            it.Next();
        if (!it.Get())
            break;
        e = it.Get();
        auto child = std::make_shared<zr::gui::CWidgetComposition>(e->GetAttribute("id"));
        holder->AddWidget(child);
        holder = child.get();
    }
    return window;
}

// The top-level names the file holds, as the store keys them.
std::vector<std::string> TopLevelNames(const uint8_t* data, size_t size)
{
    std::vector<std::string> names;
    TiXmlDocument doc;
    doc.Parse(std::string(reinterpret_cast<const char*>(data), size).c_str());
    if (const TiXmlElement* root = doc.RootElement()) {
        for (const TiXmlElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
            std::string name = e->ValueStr();
            for (char& ch : name)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    static FuzzScratchFile file("t.xml");
    if (!file.Write(data, size))
        return 0;
    CLoader loader;
    try {
        loader.LoadFile(file.Path());
        // A second load of the same file replaces every template it holds.
        loader.LoadFile(file.Path());
    } catch (const std::runtime_error&) {
        return 0;
    }
    for (const std::string& name : TopLevelNames(data, size)) {
        if (const CLoader::CTemplate* t = loader.GetTemplate(name)) {
            ReadAll(*t, 0);
            if (!CLoader::RefuseSavedWindow(*GivenTree(*t)).empty())
                __builtin_trap();
            for (const CLoader::CTemplate* up = t->GetInherited(); up; up = up->GetInherited())
                (void)up->Name();
        }
    }
    return 0;
}
