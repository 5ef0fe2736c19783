// One window holding a widget of every framework keyword, built from a template through the
// creators: driven through the root agent, saved with a Lua machine and read back (the same
// bytes, the same frame), damaged and refused, and drawn headless into a picture under the build
// folder for people to look at.
#include "framework/gui/CButtonWidget.h"
#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CEditWidget.h"
#include "framework/gui/CFlashWidget.h"
#include "framework/gui/CHyperlinkWidget.h"
#include "framework/gui/CListWidget.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/gui/CScrollWidget.h"
#include "framework/gui/CSliderWidget.h"
#include "framework/lua/CLua.h"
#include "framework/serialization/ArchiveExport.h"

#include "WidgetTestSupport.h"

#include "common/TestPictures.h"

#include "engine/display/DDImage.h"
#include "engine/display/DDInterface.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Clipboard.h"

#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zr::gui;

namespace {

// The window's template: one child for every keyword the framework registers.
const char kScreen[] =
    "<templates><screen back='PANEL' x='20' y='20' id='screen' lua='tree machine'>"
    "<label_widget id='label' font='FONT' text='Labels wrap their text into lines' wrap_text='1' x='10' y='10'"
    " width='120' height='40' justification='center' color='255 255 220 120'/>"
    "<image_widget id='picture' image='BADGE' x='330' y='8'/>"
    "<button_widget id='button' image='BTN' label_font='FONT' label_text='Press' x='10' y='60'"
    " label_color='255 20 20 20'/>"
    "<checkbox_widget id='check' image='BOX' label_font='FONT' label_text='Check' x='10' y='100'/>"
    "<edit_widget id='edit' image='FIELD' font='FONT' text='edit me' x='10' y='130' max_chars='12'"
    " insets='4 2 4 2' color_selection='255 90 160 90'/>"
    "<hyperlink_widget id='link' font='FONT' text='a link' x='10' y='170'"
    " color_normal='xff6080ff' color_over='xffa0c0ff'/>"
    "<scroll_widget id='scroll' back='TRACK' thumb_image='THUMB' top_button='UP' bottom_button='DOWN' x='330'"
    " y='60' max_value='10' page_size='2'/>"
    "<slider_widget id='slider' slider_image='SLIDE' thumb_image='KNOB' label_font='FONT' label_text='Slide'"
    " x='150' y='40' value='0.5' label_distance='2'/>"
    "<list_widget id='list' font='FONT' back='LISTBACK' scroll_back='TRACK' scroll_thumb='THUMB'"
    " scroll_top_button='UP' scroll_bottom_button='DOWN' lines='red green blue cyan magenta yellow black white'"
    " x='150' y='70' color_text_normal='255 200 200 200' color_text_selected='255 0 0 0'"
    " color_text_over='255 255 255 0' color_selection='255 220 220 100' insets='2 0 2 0'/>"
    "<flash_widget id='flash' flash='movies\\intro.swf' x='150' y='180' width='60' height='30'/>"
    "<flash_hint_widget id='hint' back='FIELD' up_arrow='ARROW' down_arrow='ARROW' insets='30 6 30 6'"
    " arrow_offset='4' point_to='240 210' flash='movies\\hint.swf' modal='0'/>"
    "<lua_window id='inner' back='PANEL' x='280' y='190' width='60' height='50' lua='tree machine' modal='0'/>"
    "</screen></templates>";

class WidgetTreeTest : public qvtest::WidgetTest {
protected:
    WidgetTreeTest()
    {
        using qvtest::WritePicture;
        WritePicture(files.File("panel.png"), 380, 250,
                     [](int x, int y) { return x < 3 || y < 3 || x >= 377 || y >= 247 ? 0xFFA0B0C0u : 0xFF283848u; });
        WritePicture(files.File("badge.png"), 16, 16, [](int x, int y) {
            return (x - 8) * (x - 8) + (y - 8) * (y - 8) < 49 ? 0xFFFFD020u : 0x00000000u;
        });
        static const uint32_t kButton[] = {0xFF3060A0u, 0xFF4080C0u, 0xFF20406Cu, 0xFF606060u};
        WritePicture(files.File("btn.png"), 320, 24, [](int x, int) { return kButton[x / 80]; });
        WritePicture(files.File("box.png"), 32, 16, [](int x, int y) {
            const bool edge = x % 16 == 0 || x % 16 == 15 || y == 0 || y == 15;
            return edge ? 0xFFE0E0E0u : x < 16 ? 0xFF404040u : 0xFF30C050u;
        });
        WritePicture(files.File("field.png"), 120, 16,
                     [](int x, int y) { return x == 0 || y == 0 || x == 119 || y == 15 ? 0xFF8090A0u : 0xFF101820u; });
        WritePicture(files.File("slide.png"), 120, 8,
                     [](int, int y) { return y == 3 || y == 4 ? 0xFFC0C0C0u : 0xFF505050u; });
        WritePicture(files.File("knob.png"), 10, 16, [](int, int) { return 0xFFE07030u; });
        WritePicture(files.File("listback.png"), 100, 60, [](int, int) { return 0xFF202830u; });
        WritePicture(files.File("arrow.png"), 20, 15,
                     [](int x, int y) { return x >= y / 2 && x < 20 - y / 2 ? 0xFFF0F040u : 0u; });
        qvtest::WriteScrollParts(files);
        LoadResources(std::string(qvtest::kScrollImages) +
                      "<Image id='PANEL' path='panel.png' nopal='1'/><Image id='BADGE' path='badge.png' nopal='1'/>"
                      "<Image id='BTN' path='btn.png' nopal='1'/><Image id='BOX' path='box.png' nopal='1'/>"
                      "<Image id='FIELD' path='field.png' nopal='1'/><Image id='SLIDE' path='slide.png' nopal='1'/>"
                      "<Image id='KNOB' path='knob.png' nopal='1'/><Image id='LISTBACK' path='listback.png' nopal='1'/>"
                      "<Image id='ARROW' path='arrow.png' nopal='1'/>");
        files.Write("screen.xml", kScreen);
        loader.LoadFile(files.File("screen.xml"));
    }

    template <class W> std::shared_ptr<W> Get(CWidgetComposition& parent, const char* id)
    {
        auto w = std::dynamic_pointer_cast<W>(parent.GetWidget(id));
        EXPECT_NE(w, nullptr) << id;
        return w;
    }

    CLoader loader;
    zr::lua::CLua machine{"tree machine"};
};

std::string Write(const std::shared_ptr<CKivoWidgetAgent>& agent, const std::shared_ptr<zr::lua::CLua>& lua)
{
    std::ostringstream os(std::ios::binary);
    {
        zr::serialization::CSaveOArchive oa(os);
        oa << agent << lua;
    }
    return os.str();
}

void Read(const std::string& bytes, std::shared_ptr<CKivoWidgetAgent>& agent, std::shared_ptr<zr::lua::CLua>& lua)
{
    std::istringstream is(bytes, std::ios::binary);
    zr::serialization::CSaveIArchive ia(is);
    ia >> agent >> lua;
}

} // namespace

TEST_F(WidgetTreeTest, EveryKeywordBuildsAndAnswersInput)
{
    // The window is the test's action log, so the children are built by the composition's load.
    window->LoadFromTemplate(loader.GetTemplate("screen"));
    window->MoveTo(0, 0); // the template placed the log where the screen goes
    static const struct {
        const char* id;
        const char* type;
    } kKinds[] = {
        {"label", "CLabelWidget"},    {"picture", "CImageWidget"},  {"button", "CButtonWidget"},
        {"check", "CCheckboxWidget"}, {"edit", "CEditWidget"},      {"link", "CHyperlinkWidget"},
        {"scroll", "CScrollWidget"},  {"slider", "CSliderWidget"},  {"list", "CListWidget"},
        {"flash", "CFlashWidget"},    {"hint", "CFlashHintWidget"}, {"inner", "CLuaWindow"},
    };
    for (const auto& k : kKinds) {
        auto w = window->GetWidget(k.id);
        ASSERT_NE(w, nullptr) << k.id;
        EXPECT_EQ(w->GetTypeId(), k.type);
    }
    EXPECT_TRUE(Get<CLabelWidget>(*window, "label")->GetRect().mHeight >= 40);
    EXPECT_EQ(Get<CLuaWindow>(*window, "inner")->GetLua(), &machine);

    Click(20, 70);
    EXPECT_EQ(window->Take(), "over:button down:button pressed:button");
    Click(15, 105);
    EXPECT_TRUE(Get<CCheckboxWidget>(*window, "check")->IsChecked());
    EXPECT_EQ(window->Take(), "checked:check");

    auto edit = Get<CEditWidget>(*window, "edit");
    Click(100, 135);
    input().InputChar('!');
    EXPECT_EQ(edit->GetText(), "edit me!");
    input().InputKeyDown(0x11);
    input().InputKeyDown('A');
    input().InputKeyDown('C');
    input().InputKeyUp(0x11);
    EXPECT_EQ(plat::GetClipboardText(), "edit me!");
    Click(700, 500); // elsewhere: the field lets the keyboard go
    EXPECT_EQ(window->Take(), "activated:edit text_changed:edit activated:edit");

    Click(15, 175);
    EXPECT_EQ(window->Take(), "pressed:link");

    auto scroll = Get<CScrollWidget>(*window, "scroll");
    input().InputMouseMove(335, 100);
    input().InputMouseWheel(-2 * 120);
    EXPECT_EQ(scroll->GetValue(), 2);
    auto slider = Get<CSliderWidget>(*window, "slider");
    Click(150 + 30, 44);
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
    auto list = Get<CListWidget>(*window, "list");
    Click(170, 70 + 25);
    EXPECT_EQ(list->SelectedLine(), 2);
    EXPECT_EQ(window->Take(), "value_changed:scroll value_changed:slider line_selected:list");
}

TEST_F(WidgetTreeTest, RoundTripsDrawsTheSameAndRefusesDamage)
{
    // The every-kind window in a Lua window of the machine, under the root agent; some state
    // changed by input first, so that the save holds more than the template did.
    app.Initialize();
    ASSERT_NE(app.mDisplay, nullptr);
    agent->ClearWidgetManager(); // the fixture's empty tree stays off the screen
    auto saved = std::make_shared<CKivoWidgetAgent>(app.GetWidgetManager());
    auto screen = std::make_shared<CLuaWindow>(loader.GetTemplate("screen"), nullptr);
    saved->AddWidget(screen);
    app.GetWidgetManager()->SetInputMapping(Kivo::Rect(0, 0, 800, 600), Kivo::Rect(0, 0, 800, 600));
    Click(20 + 15, 20 + 105);
    Click(20 + 100, 20 + 135);
    input().InputChar('?');
    Click(20 + 170, 20 + 70 + 15);
    input().InputMouseMove(20 + 170, 20 + 70 + 35);
    Get<CSliderWidget>(*screen, "slider")->SetValue(0.8f);
    Get<CScrollWidget>(*screen, "scroll")->SetValue(3);
    app.mLoaded = true;
    app.RunUntil(app.fakeNow + 200);

    // The frame, through the display, for people to look at.
    Kivo::MemoryImage* frame = app.mDisplay->mScreenImage;
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(qvtest::WriteOutputPicture("widgets_every_kind.png", frame->GetPixelBits(), frame->GetWidth(),
                                           frame->GetHeight()));

    // A machine is saved by its script names; after a load it runs those under "scripts\" again,
    // and only those.
    const auto oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(files.Path());
    std::filesystem::create_directory(files.File("scripts"));
    files.Write("scripts/tree.lua", "tree_loaded = (tree_loaded or 0) + 1\n");
    files.Write("outside.lua", "outside_loaded = 1\n");
    auto lua = std::make_shared<zr::lua::CLua>();
    lua->GetScripts() = {"scripts\\tree.lua", files.File("outside.lua"), "scripts\\..\\outside.lua", "outside.lua"};
    const std::string bytes = Write(saved, lua);

    std::shared_ptr<CKivoWidgetAgent> loaded;
    std::shared_ptr<zr::lua::CLua> loadedLua;
    Read(bytes, loaded, loadedLua);
    std::filesystem::current_path(oldFolder);
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loadedLua, nullptr);
    EXPECT_EQ(loadedLua->GetScripts(), (std::set<std::string>{"scripts\\tree.lua"}));
    lua_State* L = loadedLua->GetLuaState();
    lua_getglobal(L, "tree_loaded");
    lua_getglobal(L, "outside_loaded");
    EXPECT_EQ(lua_tointeger(L, -2), 1);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 2);

    auto back = Get<CLuaWindow>(*loaded, "screen");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetLua(), &machine);
    EXPECT_TRUE(Get<CCheckboxWidget>(*back, "check")->IsChecked());
    EXPECT_EQ(Get<CEditWidget>(*back, "edit")->GetText(), "edit me?");
    EXPECT_EQ(Get<CListWidget>(*back, "list")->SelectedLine(), 1);
    EXPECT_EQ(Get<CHyperlinkWidget>(*back, "link")->GetLabel()->GetText(), "a link");
    EXPECT_EQ(Get<CFlashWidget>(*back, "flash")->GetRect(), Kivo::FRect(150, 180, 60, 30));
    // The same bytes again (with the script names the load kept), and the same frame.
    auto kept = std::make_shared<zr::lua::CLua>();
    kept->GetScripts() = {"scripts\\tree.lua"};
    const std::string keptBytes = Write(saved, kept);
    EXPECT_TRUE(Write(loaded, loadedLua) == keptBytes);
    // Kept in the test output folder as a seed for the tree's fuzz target.
    std::ofstream(std::string(QV_TEST_OUTPUT_DIR) + "/widget_tree.seed", std::ios::binary) << keptBytes;
    qvtest::Canvas before(800, 600), after(800, 600);
    before.Draw(*saved);
    after.Draw(*loaded);
    int differing = 0;
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            differing += before.At(x, y) != after.At(x, y);
    EXPECT_EQ(differing, 0);
    // The loaded tree goes on the screen in place of the old one.
    saved->ClearWidgetManager();
    loaded->SetWidgetManager(app.GetWidgetManager());
    app.RunUntil(app.fakeNow + 50);

    // Damaged: cut short anywhere the read is refused; bytes changed here and there are read
    // or refused, never followed out of bounds (the address checker of the test build watches).
    // Some fifty places of each kind, spread over the whole stream.
    const size_t step = bytes.size() / 50 + 1;
    for (size_t n = 0; n < bytes.size(); n += step) {
        std::shared_ptr<CKivoWidgetAgent> part;
        std::shared_ptr<zr::lua::CLua> partLua;
        EXPECT_THROW(Read(bytes.substr(0, n), part, partLua), boost::archive::archive_exception) << n;
    }
    plat::MessageRecorder quiet;
    for (size_t n = 40; n < bytes.size(); n += step + 7) {
        for (unsigned char flip : {0x01, 0x80, 0xFF}) {
            std::string bad = bytes;
            bad[n] = char(bad[n] ^ flip);
            std::shared_ptr<CKivoWidgetAgent> part;
            std::shared_ptr<zr::lua::CLua> partLua;
            try {
                Read(bad, part, partLua);
            } catch (const std::exception&) {
            }
        }
    }
}
