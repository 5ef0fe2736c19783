// Stream orders that save files depend on and that a round trip alone would not notice: insets
// written left, top, right, bottom; the slider's caption before its own data; a Lua machine as
// its script names and watch flag, without its id; the hyperlink without a web address.
#include "framework/gui/CHyperlinkWidget.h"
#include "framework/gui/CInsets.h"
#include "framework/gui/CSliderWidget.h"
#include "framework/lua/CLua.h"
#include "framework/serialization/ArchiveExport.h"

#include "GuiTestSupport.h"

#include "common/ArchiveBytes.h"
#include "platform/ui/MessageSink.h"

#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace zr::gui;

namespace {

template <class T> std::string Write(const T& value)
{
    std::ostringstream os(std::ios::binary);
    {
        zr::serialization::CSaveOArchive oa(os);
        oa << value;
    }
    return os.str();
}

template <class T> T Read(const std::string& bytes)
{
    std::istringstream is(bytes, std::ios::binary);
    zr::serialization::CSaveIArchive ia(is);
    T value;
    ia >> value;
    return value;
}

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

using SavedFormsTest = qvtest::GuiTest;

} // namespace

TEST_F(SavedFormsTest, InsetsAndTheSliderCaptionComeInFileOrder)
{
    const CInsets<float> insets(1, 3, 2, 4); // left 1, top 3, right 2, bottom 4
    ASSERT_EQ(insets.right, 2);
    EXPECT_TRUE(EndsWith(Write(insets), qvtest::ArchiveBytes().f32(1).f32(3).f32(2).f32(4).s));
    EXPECT_EQ(Read<CInsets<float>>(Write(insets)), insets);

    // The caption's label, text and all, is written before the slider's own id.
    std::shared_ptr<CBaseWidget> slider =
        std::make_shared<CSliderWidget>(CImage(), CImage(), CFont(), "caption", CInsets<float>(), "the slider", 0);
    const std::string bytes = Write(slider);
    const size_t caption = bytes.find(qvtest::ArchiveBytes().str("caption").s);
    const size_t id = bytes.find(qvtest::ArchiveBytes().str("the slider").s);
    ASSERT_NE(caption, std::string::npos);
    ASSERT_NE(id, std::string::npos);
    EXPECT_LT(caption, id);
    auto back = std::dynamic_pointer_cast<CSliderWidget>(Read<std::shared_ptr<CBaseWidget>>(bytes));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), "the slider");
    EXPECT_EQ(Write(std::shared_ptr<CBaseWidget>(back)), bytes);
}

TEST_F(SavedFormsTest, AMachineIsSavedByItsScriptsNotItsId)
{
    auto machine = std::make_shared<zr::lua::CLua>("saved machine", true);
    machine->GetScripts() = {"scripts\\absent.lua"};
    const std::string bytes = Write(machine);
    EXPECT_EQ(bytes.find("saved machine"), std::string::npos);
    EXPECT_TRUE(EndsWith(bytes, qvtest::ArchiveBytes().str("scripts\\absent.lua").u8(1).s));

    plat::MessageRecorder rec; // the script is not there: shown as a script error, the load goes on
    auto back = Read<std::shared_ptr<zr::lua::CLua>>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(rec.Records().size(), 1u);
    EXPECT_TRUE(back->GetId().empty());
    EXPECT_TRUE(back->IsWatching());
    EXPECT_EQ(back->GetScripts(), machine->GetScripts());
    EXPECT_EQ(zr::lua::CLua::FindById("saved machine"), machine.get()); // the read one is not registered
    EXPECT_NE(back->GetLuaState(), machine->GetLuaState());
}

TEST_F(SavedFormsTest, AHyperlinkIsSavedWithoutAnAddressAndOlderSavesWithOneStillRead)
{
    auto link = std::make_shared<CHyperlinkWidget>(CFont(), "a link", "the link", 0);
    link->SetJustification(1);
    link->SetState(CHyperlinkWidget::over);
    const std::string bytes = Write(std::shared_ptr<CBaseWidget>(link));
    // Class version 0 after the export key, and the stream ends with the link's own members:
    // state, justification, hover.
    const std::string key = qvtest::ArchiveBytes().str("zr::gui::CHyperlinkWidget").s;
    const size_t at = bytes.find(key);
    ASSERT_NE(at, std::string::npos);
    const size_t version = at + key.size() + 1; // after the tracking byte
    EXPECT_EQ(bytes.substr(at + key.size(), 2), qvtest::ArchiveBytes().cls(true, 0).s);
    EXPECT_TRUE(EndsWith(bytes, qvtest::ArchiveBytes().i32(CHyperlinkWidget::over).i32(1).u8(0).s));

    // A save of an earlier build: version 1, with a web address at the end.
    std::string older = bytes + qvtest::ArchiveBytes().str("https://example.org/").s;
    older[version] = 1;
    auto back = std::dynamic_pointer_cast<CHyperlinkWidget>(Read<std::shared_ptr<CBaseWidget>>(older));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), "the link");
    EXPECT_EQ(back->GetState(), CHyperlinkWidget::over);
    EXPECT_EQ(back->GetJustification(), 1);
    EXPECT_EQ(back->GetLabel()->GetText(), "a link");
    EXPECT_EQ(Write(std::shared_ptr<CBaseWidget>(back)), bytes); // written back in today's form

    older[version] = 2; // no such version
    EXPECT_THROW(Read<std::shared_ptr<CBaseWidget>>(older), boost::archive::archive_exception);
}

TEST(SavedScriptNames, OnlyRelativeNamesUnderTheScriptsFolder)
{
    static const struct {
        const char* name;
        bool runs;
    } kCases[] = {
        {"scripts\\main.lua", true},   {"Scripts/board/hole.lua", true},
        {"scripts\\", false},          {"scripts", false},
        {"scriptsx\\a.lua", false},    {"data\\a.lua", false},
        {"/scripts/a.lua", false},     {"c:\\scripts\\a.lua", false},
        {"scripts\\..\\a.lua", false}, {"scripts\\a\\..\\..\\b", false},
        {"scripts\\a.lua\n", false},   {"", false},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(zr::lua::CLua::IsSavedScriptName(c.name), c.runs) << c.name;
}
