#include "framework/gui/CLoader.h"
#include "framework/gui/CWidgetComposition.h"

#include "engine/graphics/Color.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using zr::gui::CLoader;

namespace {

std::string Doc(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<Templates>\n" + body + "\n</Templates>\n";
}

std::vector<std::string> ChildNames(const CLoader::CTemplate* t)
{
    std::vector<std::string> names;
    for (auto it = t->GetFirstChild(); it.Get(); it.Next())
        names.push_back(it.Get()->Name() + ":" + it.Get()->GetAttribute("id"));
    return names;
}

std::string LoadError(CLoader& loader, const std::string& file)
{
    try {
        loader.LoadFile(file);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

class LoaderTest : public ::testing::Test {
protected:
    qvtest::TempDir dir;
    CLoader loader;
};

} // namespace

TEST_F(LoaderTest, NamesAreLowerCasedValuesKeepTheirCase)
{
    dir.Write("a.xml",
              Doc("<Main_Window ID='Win' Back='IMAGE_Back'>"
                  "  <Button_Widget ID='OK' Inherite='std_button'>text is ignored</Button_Widget>"
                  "</Main_Window>"));
    loader.LoadFile(dir.File("a.xml"));
    const CLoader::CTemplate* t = loader.GetTemplate("main_window");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(loader.GetTemplate("Main_Window"), nullptr); // lookups are exact
    EXPECT_TRUE(t->IsTopLevel());
    EXPECT_EQ(t->GetAttribute("back"), "IMAGE_Back");
    const CLoader::CTemplate* child = t->GetFirstChild().Get();
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->IsTopLevel());
    EXPECT_EQ(child->Name(), "button_widget");
    EXPECT_EQ(child->GetAttribute("id"), "OK");
    EXPECT_EQ(child->GetAttribute("inherite"), "std_button");
    EXPECT_TRUE(child->GetOwnChildren().empty());
}

TEST_F(LoaderTest, InheritanceOfAttributesAndChildren)
{
    // The base template comes from a second file, loaded later: names resolve at lookup time.
    dir.Write("derived.xml",
              Doc("<one inherite='three' x='5'/>"
                  "<two inherite='three' width='7'><a id='own1'/><a id='own2'/></two>"
                  "<lone><b id='only'/></lone>"
                  "<broken inherite='missing' x='1'/>"));
    dir.Write("base.xml",
              Doc("<three x='1' y='2' flag='true' modal='2' color='x80102030' insets='1 2'>"
                  "<c id='b1'/><c id='b2'/><c id='b3'/></three>"));
    loader.LoadFile(dir.File("derived.xml"));
    EXPECT_EQ(loader.GetTemplate("one")->GetInherited(), nullptr);
    loader.LoadFile(dir.File("base.xml"));

    const CLoader::CTemplate* one = loader.GetTemplate("one");
    EXPECT_EQ(one->GetInherited(), loader.GetTemplate("three"));
    EXPECT_EQ(one->GetAttribute("x"), "5"); // its own value wins
    EXPECT_EQ(one->GetAttribute("y"), "2");
    EXPECT_TRUE(one->IsAttribute("y"));
    EXPECT_FALSE(one->IsAttribute("z"));
    EXPECT_EQ(ChildNames(one), (std::vector<std::string>{"c:b1", "c:b2", "c:b3"}));
    EXPECT_EQ(ChildNames(loader.GetTemplate("two")),
              (std::vector<std::string>{"a:own1", "a:own2", "c:b1", "c:b2", "c:b3"}));
    EXPECT_EQ(ChildNames(loader.GetTemplate("lone")), (std::vector<std::string>{"b:only"}));
    EXPECT_EQ(ChildNames(loader.GetTemplate("broken")), (std::vector<std::string>{}));
    EXPECT_FALSE(loader.GetTemplate("broken")->IsAttribute("y"));

    // Typed readers: present means true even when the text does not parse.
    bool flag = true, modal = false;
    EXPECT_TRUE(one->GetAttribute("flag", flag));
    EXPECT_FALSE(flag); // "true" is not a number
    EXPECT_TRUE(one->GetAttribute("modal", modal));
    EXPECT_TRUE(modal);
    float f = -1;
    EXPECT_FALSE(one->GetAttribute("nothing", f));
    EXPECT_EQ(f, -1);
    EXPECT_TRUE(one->GetAttribute("x", f));
    EXPECT_EQ(f, 5);
    Kivo::Color c;
    EXPECT_TRUE(one->GetAttribute("color", c));
    EXPECT_EQ(c, Kivo::Color(0x10, 0x20, 0x30, 0x80));
    zr::gui::CInsets<float> insets;
    EXPECT_TRUE(one->GetAttribute("insets", insets));
    EXPECT_EQ(insets, zr::gui::CInsets<float>(1, 2, 0, 0));
}

TEST_F(LoaderTest, LaterDefinitionReplacesAndEqualityIgnoresNames)
{
    dir.Write("a.xml", Doc("<first v='a'/><dup v='a'/><last v='a'/>"));
    dir.Write("b.xml", Doc("<dup v='b'><x/></dup>"));
    loader.LoadFile(dir.File("a.xml"));
    const CLoader::CTemplate* before = loader.GetTemplate("first");
    loader.LoadFile(dir.File("b.xml"));
    EXPECT_EQ(loader.GetTemplate("dup")->GetAttribute("v"), "b");
    EXPECT_EQ(loader.GetTemplate("first"), before); // others stay where they are
    // Equality ignores the element name but not attributes or children.
    dir.Write("c.xml", Doc("<p v='1'><x a='1'/></p><q v='1'><y a='1'/></q><r v='1'><y a='2'/></r>"));
    loader.LoadFile(dir.File("c.xml"));
    EXPECT_TRUE(*loader.GetTemplate("p") == *loader.GetTemplate("q"));
    EXPECT_FALSE(*loader.GetTemplate("p") == *loader.GetTemplate("r"));
}

// A child that inherits its own ancestor makes the templates a cycle: comparing them must end,
// and a difference beside the cycle must still be found.
TEST_F(LoaderTest, EqualityEndsWhereAChildInheritsItsAncestor)
{
    dir.Write("a.xml", Doc("<p v='1'><c inherite='p'/><e k='1'/></p>"));
    dir.Write("b.xml", Doc("<p v='1'><c inherite='p'/><e k='2'/></p>"));
    loader.LoadFile(dir.File("a.xml"));
    CLoader other;
    other.LoadFile(dir.File("b.xml"));
    EXPECT_TRUE(*loader.GetTemplate("p") == *loader.GetTemplate("p"));
    EXPECT_FALSE(*loader.GetTemplate("p") == *other.GetTemplate("p"));
}

TEST_F(LoaderTest, FilesThatCannotBeReadAreRefusedAndTheStoreStays)
{
    dir.Write("good.xml", Doc("<keep v='1'/>"));
    loader.LoadFile(dir.File("good.xml"));

    dir.Write("bad.xml", "<Templates><keep v='2'><open></Templates>");
    dir.Write("loop.xml", Doc("<a inherite='b'/><b inherite='c'/><c inherite='a'/><keep v='3'/>"));
    dir.Write("self.xml", Doc("<s inherite='s'/>"));
    std::string deep;
    for (int i = 0; i <= CLoader::kMaxInheritDepth; ++i)
        deep += "<t" + std::to_string(i) + " inherite='t" + std::to_string(i + 1) + "'/>";
    deep += "<t" + std::to_string(CLoader::kMaxInheritDepth + 1) + "/>";
    dir.Write("deep.xml", Doc(deep));
    struct {
        const char* file;
        std::string error;
    } cases[] = {
        {"none.xml", "Cannot load file: Failed to open file"},
        {"bad.xml", "Cannot load file: Error reading end tag."},
        {"loop.xml", "Cannot load file: the \"inherite\" chain of template \"a\" loops"},
        {"self.xml", "Cannot load file: the \"inherite\" chain of template \"s\" loops"},
        {"deep.xml", "Cannot load file: the \"inherite\" chain of template \"t0\" is longer than 64"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadError(loader, dir.File(c.file)), c.error) << c.file;
        EXPECT_EQ(loader.GetTemplate("keep")->GetAttribute("v"), "1") << c.file;
        EXPECT_EQ(loader.GetTemplate("a"), nullptr);
    }

    // A loop closed by a later file through a template of an earlier one is refused as well.
    dir.Write("half.xml", Doc("<m inherite='n'/>"));
    dir.Write("closes.xml", Doc("<n inherite='m'/>"));
    loader.LoadFile(dir.File("half.xml"));
    EXPECT_NE(LoadError(loader, dir.File("closes.xml")).find("loops"), std::string::npos);
    EXPECT_EQ(loader.GetTemplate("n"), nullptr);
    // The longest accepted chain still reads through to its end.
    deep = "";
    for (int i = 0; i < CLoader::kMaxInheritDepth; ++i)
        deep += "<u" + std::to_string(i) + " inherite='u" + std::to_string(i + 1) + "'/>";
    deep += "<u" + std::to_string(CLoader::kMaxInheritDepth) + " end='yes'><kid/></u" +
        std::to_string(CLoader::kMaxInheritDepth) + ">";
    dir.Write("longest.xml", Doc(deep));
    loader.LoadFile(dir.File("longest.xml"));
    EXPECT_EQ(loader.GetTemplate("u0")->GetAttribute("end"), "yes");
    EXPECT_EQ(ChildNames(loader.GetTemplate("u0")).size(), 1u);
}

// What a template file gives a saved window (its handlers, and the ids of its widgets where they
// lie) is one record of every file read: a file read again, as a reload of an edited template
// does, replaces what it gave, and what a file gave stays once its loader is gone.
TEST_F(LoaderTest, WhatAFileGivesSavedWindowsIsWhatItsLastReadGave)
{
    using Slot = CLoader::HandlerSlot;
    // Ids and names of this test alone: what other tests' files gave counts too.
    auto write = [&](const std::string& button) {
        dir.Write("stage.xml",
                  Doc("<stage id='given_stage'><button_widget id='" + button +
                      "'/><handler action='pressed' widget_id='" + button + "' function='on_" + button +
                      "'/></stage>"
                      "<lobby id='given_lobby'><button_widget id='given_leave'/></lobby>"));
    };
    // Why a window of that id holding widgets of those ids is refused, or the empty text.
    auto refused = [](const std::string& window, const std::string& child) {
        zr::gui::CWidgetComposition w(window);
        w.AddWidget(std::make_shared<zr::gui::CWidgetComposition>(child));
        return CLoader::RefuseSavedWindow(w);
    };
    auto reading = std::make_unique<CLoader>();
    write("given_go");
    reading->LoadFile(dir.File("stage.xml"));
    EXPECT_TRUE(CLoader::GivesHandler("given_stage", Slot::Action, "on_given_go", "pressed", "given_go"));
    EXPECT_EQ(refused("given_stage", "given_go"), "");

    write("given_halt");
    reading->LoadFile(dir.File("stage.xml"));
    EXPECT_TRUE(CLoader::GivesHandler("given_stage", Slot::Action, "on_given_halt", "pressed", "given_halt"));
    EXPECT_FALSE(CLoader::GivesHandler("given_stage", Slot::Action, "on_given_go", "pressed", "given_go"));
    EXPECT_EQ(refused("given_stage", "given_halt"), "");
    EXPECT_NE(refused("given_stage", "given_leave").find("\"given_leave\""), std::string::npos);
    EXPECT_NE(refused("given_lobby", "given_halt").find("\"given_halt\""), std::string::npos);
    EXPECT_EQ(refused("given_lobby", "given_go"), ""); // no template names it now

    reading.reset();
    EXPECT_TRUE(CLoader::GivesHandler("given_stage", Slot::Action, "on_given_halt", "pressed", "given_halt"));
    EXPECT_EQ(refused("given_stage", "given_halt"), "");
    EXPECT_NE(refused("given_lobby", "given_halt").find("\"given_halt\""), std::string::npos);
}
