#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/CLoader.h"
#include "framework/gui/CWidgetComposition.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/lua/CLua.h"
#include "framework/serialization/ArchiveExport.h"

#include "GuiTestSupport.h"

#include <boost/serialization/shared_ptr.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zr::gui;

namespace {

std::string Write(const std::shared_ptr<CBaseWidget>& w)
{
    std::ostringstream os(std::ios::binary);
    {
        zr::serialization::CSaveOArchive oa(os);
        oa << w;
    }
    return os.str();
}

std::shared_ptr<CBaseWidget> Read(const std::string& bytes)
{
    std::istringstream is(bytes, std::ios::binary);
    zr::serialization::CSaveIArchive ia(is);
    std::shared_ptr<CBaseWidget> w;
    ia >> w;
    return w;
}

struct Bytes {
    std::string s;
    Bytes& u8(int v)
    {
        s.push_back(char(v));
        return *this;
    }
    Bytes& i16(int16_t v)
    {
        s.append(reinterpret_cast<const char*>(&v), 2);
        return *this;
    }
    Bytes& i32(int32_t v)
    {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& f32(float v)
    {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    Bytes& str(const std::string& t)
    {
        i32(int32_t(t.size()));
        s += t;
        return *this;
    }
    Bytes& info(int tracking, int version = 0) { return u8(tracking).u8(version); }
};

class SerializationTest : public qvtest::GuiTest {
protected:
    SerializationTest()
    {
        qvtest::WritePicture(files.File("panel.png"), 100, 80, [](int, int) { return 0xFF405060u; });
        LoadImages("<Image id='PANEL' path='panel.png'/>");
    }
};

} // namespace

TEST_F(SerializationTest, OneImageWidgetByteForByte)
{
    auto w = std::make_shared<CImageWidget>(CImage(), "w", 7);
    w->MoveTo(1.5f, 2);
    w->Resize(4, 5);
    CImage& image = w->GetImage();
    image.SetSourceRect(Kivo::Rect(1, 2, 3, 4));
    image.SetFlags(CImage::box_image | CImage::center_pos);
    image.SetCenterPos(0.5f, 0.25f);
    image.SetAngle(1);
    image.SetScale(2);
    image.SetColor(Kivo::Color(1, 2, 3, 4));
    image.PlayAnimationTimes(3);
    image.SetTime(12.5f);

    Bytes b;
    b.str("serialization::archive").u8(3).u8(4).u8(4).u8(4).u8(8).i32(1);
    b.info(0, 1);                                  // shared_ptr<CBaseWidget>: class id 0, untracked, version 1
    b.i16(2).str("zr::gui::CImageWidget").info(1); // CBaseWidget took id 1; the widget's class: id 2, tracked
    b.i32(0);                                      // object id of the widget
    b.info(1).i32(1);                              // its CBaseWidget part: tracked, object id 1
    b.str("w").i32(7);                             // id, layer
    b.i16(-1);                                     // no parent
    b.info(0).f32(1.5f).f32(2).f32(4).f32(5);      // rect
    b.u8(1).u8(1).u8(0).u8(0);                     // disabled, visible, modal, clip
    b.info(1).i32(2);                              // the image handle: tracked, object id 2
    b.str("");                                     // no resource id
    b.info(0).i32(4).i32(5);                       // size
    b.info(0).i32(1).i32(2).i32(3).i32(4);         // source rectangle
    b.f32(12.5f).i32(24);                          // time, flags
    b.info(0).f32(0.5f).f32(0.25f);                // centre position
    b.f32(1).f32(2);                               // angle, scale
    b.info(0).i32(4).i32(1).i32(2).i32(3);         // colour: alpha, red, green, blue
    b.i32(3);                                      // plays left
    EXPECT_EQ(Write(w), b.s);

    auto back = std::dynamic_pointer_cast<CImageWidget>(Read(b.s));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetId(), "w");
    EXPECT_EQ(back->GetLayer(), 7u);
    EXPECT_EQ(back->GetRect(), Kivo::FRect(1.5f, 2, 4, 5));
    EXPECT_FALSE(back->IsEnabled());
    EXPECT_EQ(back->GetImage().GetImage(), nullptr);
    EXPECT_EQ(back->GetImage().GetColor(), Kivo::Color(1, 2, 3, 4));
    EXPECT_TRUE(back->GetImage().IsAnimating());
    EXPECT_EQ(Write(back), b.s);
}

TEST_F(SerializationTest, AWindowTreeRoundTrips)
{
    files.Write("windows.xml",
                "<t><w id='win' update='tick'><handler action='pressed' widget_id='ok' function='on_ok'/>"
                "<handler action='pressed' function='on_any_ok'/></w></t>");
    CLoader loader(false);
    loader.LoadFile(files.File("windows.xml"));
    zr::lua::CLua machine("general lua machine");
    auto agent = std::make_shared<CKivoWidgetAgent>(app.GetWidgetManager());
    auto window = std::make_shared<CLuaWindow>(&machine, CImage("PANEL"), "win", 3);
    window->SetActionHandler("on_ok", "ok", "pressed");
    window->SetActionHandler("on_any_ok", "", "pressed");
    window->SetUpdateHandler("tick");
    window->MoveTo(20, 30);
    window->ReturnResult(5);
    auto picture = std::make_shared<CImageWidget>("PANEL", "picture", 2);
    picture->GetImage().Resize(10, 10); // the saved size stands, not the picture's
    auto direct = std::make_shared<CImageWidget>(CImage(picture->GetImage().GetImage()), "direct", 0);
    auto gone = std::make_shared<CImageWidget>(CImage(), "gone", 0);
    auto inner = std::make_shared<CBaseWindow>(CImage("PANEL"), "inner", 0);
    window->AddWidget(picture);
    window->AddWidget(direct);
    window->AddWidget(gone);
    window->AddWidget(inner);
    window->RemoveWidget(gone); // removed but not yet dropped
    agent->AddWidget(window);

    const std::string bytes = Write(agent);
    auto loaded = std::dynamic_pointer_cast<CKivoWidgetAgent>(Read(bytes));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetWidgetManager(), nullptr); // the game attaches it
    auto w = std::dynamic_pointer_cast<CLuaWindow>(loaded->GetWidget("win"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetParent(), loaded.get());
    EXPECT_EQ(w->GetLua(), &machine);
    EXPECT_EQ(w->GetUpdateHandler(), "tick");
    EXPECT_EQ(w->GetActionHandlers().at("pressed").size(), 2u);
    EXPECT_EQ(w->GetResult(), 5);
    EXPECT_EQ(w->GetRect(), Kivo::FRect(20, 30, 100, 80));
    EXPECT_TRUE(w->IsMoveable());
    // The background is one object, held both as the pointer and as the first child.
    ASSERT_NE(w->GetBackground(), nullptr);
    EXPECT_EQ(w->GetBackground(), w->GetChildren().back());
    EXPECT_EQ(w->GetBackground()->GetImage().GetImage(), FindImageById("PANEL"));

    auto p = std::dynamic_pointer_cast<CImageWidget>(w->GetWidget("picture"));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetParent(), w.get());
    EXPECT_NE(p->GetImage().GetImage(), nullptr);
    EXPECT_EQ(p->GetImage().GetImage(), FindImageById("PANEL"));
    EXPECT_EQ(p->GetImage().GetSize(), CIntVector(10, 10));
    auto d = std::dynamic_pointer_cast<CImageWidget>(w->GetWidget("direct"));
    EXPECT_EQ(d->GetImage().GetImage(), nullptr); // given directly: nothing to find again
    EXPECT_EQ(std::dynamic_pointer_cast<CBaseWindow>(w->GetWidget("inner"))->GetBackground()->GetParent(),
              w->GetWidget("inner").get());
    // Owned by shared pointers again: adopting is refused, and the removed child goes next update.
    EXPECT_TRUE(w->HasOwner());
    ASSERT_NE(w->GetWidget("gone"), nullptr);
    loaded->Update(10);
    EXPECT_EQ(w->GetWidget("gone"), nullptr);

    // The same tree writes the same bytes once the removal is done on both sides.
    agent->Update(10);
    EXPECT_EQ(Write(loaded), Write(agent));
    loaded->SetWidgetManager(app.GetWidgetManager());
    EXPECT_TRUE(app.GetWidgetManager()->HasChild(loaded->GetAgentWidget()));

    // Without the resource manager a saved resource id cannot be found again.
    g_ResourceManager = nullptr;
    EXPECT_THROW(Read(bytes), std::logic_error);
}

// A save names a window's handlers: read back, the window keeps only what a template gives a
// window of its id, in the same slot, so that a save cannot choose another function for the
// game to call (another screen's exit handler as the board's update, say).
TEST_F(SerializationTest, AReadWindowKeepsOnlyTheHandlersItsOwnTemplateGives)
{
    files.Write(
        "board.xml",
        "<t><board id='board' update='on_board_update' generic_handler='on_sound' on_key_handler='on_board_key'>"
        "<handler action='pressed' widget_id='pause' function='on_board_pause'/></board>"
        "<menu id='menu' inherite='dialog'><handler action='pressed' widget_id='exit' function='on_menu_exit'/>"
        "</menu></t>");
    // Read after the template that inherits from it.
    files.Write("styles.xml", "<t><dialog generic_handler='on_sound' on_key_handler='on_dialog_key'/></t>");
    CLoader loader(false);
    loader.LoadFile(files.File("board.xml"));
    loader.LoadFile(files.File("styles.xml"));

    using Slot = CLoader::HandlerSlot;
    struct Case {
        const char* window;
        Slot slot;
        const char* function;
        const char* action; // and sender, for Slot::Action
        const char* sender;
        bool kept;
    } cases[] = {
        {"board", Slot::Update, "on_board_update", "", "", true},
        {"board", Slot::Generic, "on_sound", "", "", true},
        {"board", Slot::Key, "on_board_key", "", "", true},
        {"board", Slot::Action, "on_board_pause", "pressed", "pause", true},
        {"menu", Slot::Key, "on_dialog_key", "", "", true}, // inherited from a file read later
        {"menu", Slot::Action, "on_menu_exit", "pressed", "exit", true},
        {"", Slot::Generic, "on_sound", "", "", true}, // a window of the style itself, which has no id
        // Another template's handlers.
        {"board", Slot::Update, "on_menu_exit", "", "", false},
        {"board", Slot::Key, "on_dialog_key", "", "", false},
        {"board", Slot::Action, "on_menu_exit", "pressed", "exit", false},
        {"menu", Slot::Update, "on_board_update", "", "", false},
        // The own template's names in another slot, action or sender.
        {"board", Slot::Update, "on_board_pause", "", "", false},
        {"board", Slot::Generic, "on_board_key", "", "", false},
        {"board", Slot::Action, "on_board_pause", "released", "pause", false},
        {"board", Slot::Action, "on_board_pause", "pressed", "menu", false},
        // Names no template gives, and windows no template makes.
        {"board", Slot::Update, "planted", "", "", false},
        {"board", Slot::Action, "planted", "pressed", "pause", false},
        {"", Slot::Update, "on_board_update", "", "", false},
        {"elsewhere", Slot::Action, "on_board_pause", "pressed", "pause", false},
    };
    for (const Case& c : cases) {
        auto window = std::make_shared<CLuaWindow>(nullptr, CImage("PANEL"), c.window, 3);
        switch (c.slot) {
        case Slot::Update: window->SetUpdateHandler(c.function); break;
        case Slot::Generic: window->SetGenericActionHandler(c.function); break;
        case Slot::Key: window->SetKeyHandler(c.function); break;
        case Slot::Action: window->SetActionHandler(c.function, c.sender, c.action); break;
        }
        auto w = std::dynamic_pointer_cast<CLuaWindow>(Read(Write(window)));
        ASSERT_NE(w, nullptr);
        const std::string read = c.slot == Slot::Update ? w->GetUpdateHandler()
            : c.slot == Slot::Generic                   ? w->GetGenericActionHandler()
            : c.slot == Slot::Key                       ? w->GetKeyHandler()
            : w->GetActionHandlers().count(c.action)    ? w->GetActionHandlers().at(c.action).front().mFunction
                                                        : std::string();
        EXPECT_EQ(read, c.kept ? c.function : "") << c.window << " " << int(c.slot) << " " << c.function;
        EXPECT_EQ(w->GetActionHandlers().size(), c.slot == Slot::Action && c.kept ? 1u : 0u) << c.function;
    }
}

// A save could give one screen the id of another and its button the id of one of that screen's
// buttons, so that the other screen's handlers run in it. Read back, a window's children (and
// those of its widgets whose templates give children) carry only ids its template gives where
// they lie, the empty id, or ids no template uses: those of widgets made at run time.
TEST_F(SerializationTest, AReadWindowHoldsOnlyIdsItsTemplateGivesWhereTheyLie)
{
    files.Write("screens.xml",
                "<t><frame><image_widget id='logo'/><box id='panel'><image_widget id='inner'/></box></frame>"
                "<board id='board' inherite='frame'><button_widget id='pause'/><list_widget id='rows'/>"
                "<handler action='pressed' widget_id='pause' function='on_pause'/>"
                "<handler action='pressed' widget_id='added' function='on_added'/></board>"
                "<menu id='menu'><button_widget id='exit'/>"
                "<handler action='pressed' widget_id='exit' function='on_exit'/></menu></t>");
    CLoader loader(false);
    loader.LoadFile(files.File("screens.xml"));

    struct Case {
        const char* window;
        std::vector<const char*> children; // "parent/child": inside that child of the window
        const char* refused;               // the id named when refused
    } cases[] = {
        // As templates give them, inherited children too.
        {"board", {"pause", "rows", "logo", "panel", "panel/inner"}, nullptr},
        {"menu", {"exit"}, nullptr},
        // Made at run time: effects, rows without ids, a widget the board's handler waits for,
        // and what a widget whose template gives it no children holds (a list's own parts).
        {"board", {"fx_1", "", "added", "panel", "panel/fx_2", "rows", "rows/exit", "rows/pause"}, nullptr},
        {"elsewhere", {"fx_1", ""}, nullptr},
        // Another screen's ids: the board named as the menu, a button renamed as the menu's.
        {"menu", {"exit", "pause"}, "pause"},
        {"board", {"pause", "exit"}, "exit"},
        {"board", {"panel", "panel/pause"}, "pause"},
        {"board", {"panel", "panel/logo"}, "logo"},
        {"menu", {"added"}, "added"}, // a sender only another screen's handler names
        {"elsewhere", {"logo"}, "logo"},
        {"rows", {"pause"}, "pause"}, // a window named as a widget of a screen
    };
    for (const Case& c : cases) {
        auto window = std::make_shared<CLuaWindow>(nullptr, CImage("PANEL"), c.window, 3);
        for (const std::string path : c.children) {
            const size_t slash = path.find('/');
            if (slash == std::string::npos) {
                window->AddWidget(std::make_shared<CWidgetComposition>(path));
            } else {
                auto parent = std::dynamic_pointer_cast<CWidgetComposition>(window->GetWidget(path.substr(0, slash)));
                ASSERT_NE(parent, nullptr) << path;
                parent->AddWidget(std::make_shared<CImageWidget>(CImage(), path.substr(slash + 1), 0));
            }
        }
        const std::string bytes = Write(window);
        const std::string name = std::string(c.window) + " " + (c.refused ? c.refused : "-");
        if (!c.refused) {
            std::shared_ptr<CBaseWidget> read;
            EXPECT_NO_THROW(read = Read(bytes)) << name;
            EXPECT_NE(std::dynamic_pointer_cast<CLuaWindow>(read), nullptr) << name;
            continue;
        }
        try {
            Read(bytes);
            ADD_FAILURE() << name << ": read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + std::string(c.refused) + "\""), std::string::npos)
                << name << ": " << e.what();
        }
    }
}

TEST_F(SerializationTest, DamagedTreesAreRefused)
{
    auto agent = std::make_shared<CKivoWidgetAgent>();
    auto window = std::make_shared<CLuaWindow>(nullptr, CImage("PANEL"), "win", 3);
    window->SetActionHandler("f", "w", "a");
    agent->AddWidget(window);
    const std::string bytes = Write(agent);
    int refused = 0;
    for (size_t n = 0; n < bytes.size(); ++n) {
        try {
            Read(bytes.substr(0, n));
        } catch (const boost::archive::archive_exception&) {
            ++refused;
        }
    }
    EXPECT_EQ(refused, int(bytes.size()));
}

// The caption of a checkbox lies before the box in their parent's list, so the box is first read
// through the caption's back link; parent links come from the lists, whatever the file says.
TEST_F(SerializationTest, CheckboxCaptionBeforeItsBox)
{
    auto window = std::make_shared<CBaseWindow>(CImage("PANEL"), "win", 0);
    auto box = std::make_shared<CCheckboxWidget>(CImage("PANEL"), CFont(), "caption", "box", 0);
    window->AddWidget(box);
    box->Check(true);
    ASSERT_EQ(window->GetChildren().front(), box->GetCaption());
    const std::string bytes = Write(window);

    auto w = std::dynamic_pointer_cast<CBaseWindow>(Read(bytes));
    ASSERT_NE(w, nullptr);
    auto b = std::dynamic_pointer_cast<CCheckboxWidget>(w->GetWidget("box"));
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsChecked());
    EXPECT_EQ(b->GetParent(), w.get());
    EXPECT_EQ(b->GetCaption()->GetParent(), w.get());
    EXPECT_EQ(b->GetCaption()->GetCheckbox(), b.get());
    EXPECT_EQ(w->GetChildren().front(), b->GetCaption());
    EXPECT_EQ(Write(w), bytes);

    // A link to a composition that no list holds brings that composition in, which the archive
    // frees; the widget read it from has no parent (here a caption taken out of the window and
    // put into a composition outside the tree before the window's next update).
    auto other = std::make_shared<CWidgetComposition>("other");
    window->RemoveWidget(box->GetCaption().get());
    other->AddWidget(box->GetCaption());
    auto again = std::dynamic_pointer_cast<CBaseWindow>(Read(Write(window)));
    auto caption = std::dynamic_pointer_cast<CCheckboxWidget>(again->GetWidget("box"))->GetCaption();
    EXPECT_EQ(caption->GetParent(), nullptr);
    EXPECT_EQ(caption->GetCheckbox(), nullptr);

    // Cut anywhere, the read is refused and frees what it made.
    for (size_t n = 0; n < bytes.size(); ++n)
        EXPECT_THROW(Read(bytes.substr(0, n)), boost::archive::archive_exception) << n;
}
