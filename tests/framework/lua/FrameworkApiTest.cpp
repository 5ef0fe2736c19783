/*
 * Tests the framework's Lua API as scripts see it, through an ApiLua machine that registers the
 * framework classes plus a few a game would add. A script file builds and drives windows while
 * native code checks the results. A table checks that every registered name, member and constant
 * exists and that the script uses it. Other tests cover how AddWidget takes ownership of
 * script-made widgets and which wrong arguments raise Lua errors. The fixture loads three images,
 * runs chunks through Run, which returns the error text, and reads values back through Global.
 */
#include "framework/lua/FrameworkApi.h"

#include "../gui/GuiTestSupport.h"
#include "common/LuaChunk.h"
#include "common/ShownMessages.h"
#include "common/TestFiles.h"

#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CEditWidget.h"
#include "framework/lua/CFlashHintWidget.h"
#include "framework/gui/CFlashWidget.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/gui/CStringTable.h"
#include "framework/lua/CLua.h"
#include "framework/lua/LuaCall.h"
#include "framework/lua/ScriptObjects.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <luabind/class_info.hpp>
#include <luabind/luabind.hpp>

#include <sstream>
#include <string>
#include <vector>

using namespace zr::gui;

namespace {

// Templates with lua='api test machine' reach this machine by its id.
const char* const kMachineId = "api test machine";

// A widget class of the kind the game adds, counting its live objects.
class CountedWidget : public CBaseWidget {
public:
    // The constructor and destructor keep sLive equal to the number of live objects, so tests see
    // when ownership ends.
    CountedWidget(const std::string& id, uint32_t layer) : CBaseWidget(id, layer) { ++sLive; }
    ~CountedWidget() override { --sLive; }
    static inline int sLive = 0;
};

// The machine the game sets up: the framework first, then the game's own classes (here the
// vector types, which the game registers, and the counted widget).
class ApiLua : public zr::lua::CLua {
public:
    // The bindings are ensured at construction, so tests can assign luabind globals and run chunks
    // right away.
    ApiLua() : CLua(kMachineId) { EnsureBindings(); }
    // The framework classes come first, then class_info for the name checks, then the game's
    // classes. CCountedWidget is declared with CBaseWidget as its base, so scripts get the base
    // members on it and may pass it where a widget is expected.
    void RegisterBindings(lua_State* L) override
    {
        RegisterFrameworkLuaBindings(L);
        luabind::bind_class_info(L);
        using namespace luabind;
        module(L)[class_<Kivo::KivoVector2>("CFloatVector")
                      .def_readonly("x", &Kivo::KivoVector2::x)
                      .def_readonly("y", &Kivo::KivoVector2::y),
                  class_<CIntVector>("CIntVector").def_readonly("x", &CIntVector::x).def_readonly("y", &CIntVector::y),
                  class_<CountedWidget, CBaseWidget>("CCountedWidget")
                      .def(zr::lua::ScriptConstructor<CountedWidget, const std::string&, uint32_t>())];
    }
    // Runs the chunk; the error text when it fails, else "".
    std::string Run(const std::string& code) { return qvtest::RunLuaChunk(GetLuaState(), code); }
    // A full collection frees script values without references now, destroying any widget no one
    // else owns, which sLive then shows.
    void Collect() { lua_gc(GetLuaState(), LUA_GCCOLLECT, 0); }
};

class FrameworkApiTest : public qvtest::GuiTest {
protected:
    // Writes three pictures and loads them as the images PANEL (40 by 30), ICON (8 by 6) and ANIM,
    // a 32 by 8 picture split into 4 columns and played in a loop. ANIM's colour changes along x.
    FrameworkApiTest()
    {
        qvtest::WritePicture(files.File("panel.png"), 40, 30, [](int, int) { return 0xFF406080u; });
        qvtest::WritePicture(files.File("icon.png"), 8, 6, [](int, int) { return 0xFFFFFFFFu; });
        qvtest::WritePicture(files.File("anim.png"), 32, 8, [](int x, int) { return 0xFF000000u | uint32_t(x * 8); });
        LoadImages("<Image id='PANEL' path='panel.png'/><Image id='ICON' path='icon.png'/>"
                   "<Image id='ANIM' path='anim.png' cols='4' anim='loop' framedelay='125'/>");
    }

    // Evaluates an expression in the machine and returns it through tostring. A chunk that fails,
    // such as calling through a missing global, gives the same nil as an expression whose value is
    // nil, so callers treat nil as absent either way.
    std::string Global(const std::string& expression)
    {
        if (!lua.Run("__result = tostring(" + expression + ")").empty())
            return "nil";
        lua_getglobal(lua.GetLuaState(), "__result");
        // lua_tostring gives null when the global is neither a string nor a number; that reads as
        // empty.
        std::string s = lua_tostring(lua.GetLuaState(), -1) ? lua_tostring(lua.GetLuaState(), -1) : "";
        lua_pop(lua.GetLuaState(), 1);
        return s;
    }

    // Globals naming one object of each class: the native services, and objects made the way
    // scripts make them.
    void SetObjectGlobals()
    {
        {
            plat::MessageRecorder quiet; // the table's first use looks for the game's strings file
            // Forces the table's first use here, so later string_table() calls in chunks show no
            // message.
            CStringTable::Instance();
        }
        lua_State* L = lua.GetLuaState();
        // The scripts get pointers to objects that the fixture owns.
        luabind::globals(L)["agent"] = &agent;
        luabind::globals(L)["composition"] = composition.get();
        // Cast to the base so scripts see the registered CLua class, which the name check expects
        // for machine.
        luabind::globals(L)["machine"] = static_cast<zr::lua::CLua*>(&lua);
        luabind::globals(L)["wm"] = app.GetWidgetManager();
        luabind::globals(L)["resources"] = app.GetResourceManager();
        files.Write("t.xml", "<T><win back='PANEL'><image_widget/></win></T>");
        luabind::globals(L)["templates"] = files.File("t.xml");
        // Makes the script-side objects the API table names: img, font, loader, w and tmpl, plus
        // widgets built from a nil template. The chunk must run without error, or every row using
        // these objects would read nil.
        ASSERT_EQ(
            lua.Run("img = CImage('ICON'); font = KivoFont(); loader = CLoader(false); loader:LoadFile(templates)\n"
                    "w = CImageWidget('ICON', 'w', 0); tmpl = loader:GetTemplate('win')\n"
                    "button = CButtonWidget(nil); edit = CEditWidget(nil); link = CHyperlinkWidget(nil)\n"
                    "list = CListWidget(nil)"),
            "");
    }

    // Declared first, so it is destroyed after agent and composition.
    ApiLua lua;
    CKivoWidgetAgent agent{app.GetWidgetManager()};
    // A composition with id plain, for the CWidgetComposition row.
    std::shared_ptr<CWidgetComposition> composition = std::make_shared<CWidgetComposition>("plain");
};

// The script that ScriptBuildsAndDrivesWindows runs, and whose text the API table is searched in.
const std::string kApiScript = std::string(QV_TEST_DATA_DIR) + "/scripts/framework_api.lua";

} // namespace

// Calls the script's run function with a table of native services and file paths. run returns a
// table of failure texts, each turned into a test failure here. Native code then checks what the
// script left: windows in the agent, widgets' images, colours and rects, the requested cursor, and
// settings on widget kinds with no getters in the API.
TEST_F(FrameworkApiTest, ScriptBuildsAndDrivesWindows)
{
    // main_window inherits panel, and its lua attribute names this machine by kMachineId. Its
    // handler ties presses of icon to on_icon_pressed. The made_ templates are there for widgets
    // the script builds itself.
    files.Write("templates.xml",
                "<templates>"
                "<panel back='PANEL' width='200' height='120' moveable='1'>"
                "<image_widget id='corner' image='ICON' x='150' y='100'/></panel>"
                "<main_window inherite='panel' id='main' lua='api test machine' x='100' y='50'>"
                "<image_widget id='icon' image='ICON' x='10' y='20'/>"
                "<image_widget id='strip' image='ANIM' x='30' y='20'/>"
                "<handler action='pressed' widget_id='icon' function='on_icon_pressed'/></main_window>"
                "<plain_window back='PANEL' id='plain'/>"
                "<controls_window back='PANEL' id='controls' lua='api test machine' width='400' height='300'>"
                "<label_widget id='label' font='SANS' text='one two three' wrap_text='1' x='5' y='5' width='200'"
                " height='40'/>"
                "<button_widget id='button' image='PANEL' label_font='SANS' label_text='Go' x='5' y='50'/>"
                "<checkbox_widget id='check' image='ICON' label_font='SANS' label_text='Tick' x='5' y='90'/>"
                "<edit_widget id='edit' image='PANEL' font='SANS' text='hello' x='5' y='110' insets='2 2 2 2'/>"
                "<hyperlink_widget id='link' font='SANS' text='a link' x='5' y='150'/>"
                "<scroll_widget id='scroll' back='PANEL' thumb_image='ICON' top_button='ICON' bottom_button='ICON'"
                " x='300' y='5' max_value='10' page_size='2'/>"
                "<slider_widget id='slider' slider_image='PANEL' thumb_image='ICON' label_font='SANS'"
                " label_text='Volume' x='100' y='200' value='0.5'/>"
                "<list_widget id='list' font='SANS' back='PANEL' scroll_back='PANEL' scroll_thumb='ICON'"
                " scroll_top_button='ICON' scroll_bottom_button='ICON' lines='red green blue' x='200' y='100'/>"
                "<flash_widget id='flash' flash='movies\\intro.swf' x='5' y='250' width='60' height='30'/>"
                "</controls_window>"
                "<hint_window id='hint' back='PANEL' up_arrow='ICON' down_arrow='ICON' insets='4 2 4 2'"
                " flash='movies\\hint.swf' lua='api test machine' modal='0'/>"
                "<made_label id='t_label' font='SANS' text='made'/>"
                "<made_button id='t_button' image='PANEL' label_font='SANS' label_text='Go'/>"
                "<made_check id='t_check' image='ICON' label_font='SANS' label_text='Tick'/>"
                "<made_edit id='t_edit' image='PANEL' font='SANS' text='typed'/>"
                "<made_link id='t_link' font='SANS' text='link'/>"
                "<made_scroll id='t_scroll' back='PANEL' thumb_image='ICON' top_button='ICON' bottom_button='ICON'/>"
                "<made_slider id='t_slider' slider_image='PANEL' thumb_image='ICON'/>"
                "<made_list id='t_list' font='SANS' back='PANEL' lines='one two'/>"
                "<made_flash id='t_flash' flash='movies\\intro.swf'/>"
                "</templates>");
    // A resource manifest declaring the font SANS that the templates name.
    files.Write("fonts.xml",
                "<?xml version=\"1.0\"?>\n<ResourceManifest><Resources id=\"ScriptFonts\">"
                "<Font id=\"SANS\" path=\"!sys:Sans\" size=\"12\"/></Resources></ResourceManifest>\n");
    // A second script handed to run in env, as is the string table with id 9001 loaded below.
    files.Write("helper.lua", "helper_loaded = 'yes'\n");
    files.Write("strings.xml", "<data><string id=\"9001\" text=\"Quorvanta\"/></data>");
    {
        plat::MessageRecorder quiet; // the table's first use looks for the game's strings file
        CStringTable::Instance().Load(files.File("strings.xml"));
    }

    // From here on no box may be shown.
    plat::MessageRecorder rec;
    // Defines run in the machine's state before it is called.
    lua.LoadScript(kApiScript);
    lua_State* L = lua.GetLuaState();
    // env goes to run as its only argument, so the script reaches these objects without globals.
    luabind::object env = luabind::newtable(L);
    env["agent"] = &agent;
    env["lua"] = static_cast<zr::lua::CLua*>(&lua);
    env["wm"] = app.GetWidgetManager();
    env["resources"] = app.GetResourceManager();
    env["templates"] = files.File("templates.xml");
    env["fonts"] = files.File("fonts.xml");
    env["helper"] = files.File("helper.lua");
    // A failing run shows boxes, which the Messages check then reports.
    luabind::object failures = zr::lua::CallLuaFunctionResult(lua, "run", env);
    EXPECT_EQ(qvtest::Messages(rec), "");
    ASSERT_EQ(luabind::type(failures), LUA_TTABLE);
    // Each element of the returned table is one failure text.
    for (luabind::iterator it(failures), end; it != end; ++it)
        ADD_FAILURE() << luabind::object_cast<std::string>(*it);

    // What the script did is seen from native code: the windows it added, their widgets'
    // pictures and colours, the cursor it asked for.
    auto main = std::dynamic_pointer_cast<CLuaWindow>(agent.GetWidget("main"));
    ASSERT_NE(main, nullptr);
    // The script set on_any as main's generic handler.
    EXPECT_EQ(main->GetGenericActionHandler(), "on_any");
    auto icon = std::dynamic_pointer_cast<CImageWidget>(main->GetWidget("icon"));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->GetImage().GetImageId(), "ICON");
    EXPECT_EQ(icon->GetImage().GetColor(), Kivo::Color(255, 0, 0));
    // These values come from the script; the template placed icon at 10, 20.
    EXPECT_EQ(icon->GetRect(), Kivo::FRect(12, 14, 16, 12));
    EXPECT_FALSE(icon->IsEnabled());
    EXPECT_EQ(CCursorManager::Instance().GetRequestedCursor(), 1);
    ASSERT_NE(agent.GetWidget("scripted"), nullptr);
    EXPECT_NE(agent.GetWidget("box"), nullptr); // closed: dropped at the next update
    agent.Update(10);
    // The update dropped the closed box, and plain is not in the agent either.
    EXPECT_EQ(agent.GetWidget("box"), nullptr);
    EXPECT_EQ(agent.GetWidget("plain"), nullptr);

    // What the script set on the kinds it has no getters for.
    auto controls = std::dynamic_pointer_cast<CWidgetComposition>(agent.GetWidget("controls"));
    ASSERT_NE(controls, nullptr);
    auto check = std::dynamic_pointer_cast<CCheckboxWidget>(controls->GetWidget("check"));
    ASSERT_TRUE(check && check->GetCaption());
    EXPECT_EQ(check->GetCaption()->GetColor(), Kivo::Color(9, 8, 7));
    EXPECT_LT(check->GetCaption()->GetRect().mX, check->GetRect().mX); // on the left
    auto edit = std::dynamic_pointer_cast<CEditWidget>(controls->GetWidget("edit"));
    ASSERT_NE(edit, nullptr);
    // The selection from 2 to 8 and justification 0 were set by the script; the template gave only
    // the text hello.
    EXPECT_EQ(edit->GetSelectionStart(), 2);
    EXPECT_EQ(edit->GetSelectionEnd(), 8);
    EXPECT_EQ(edit->GetJustification(), 0);
    auto flash = std::dynamic_pointer_cast<CFlashWidget>(controls->GetWidget("flash"));
    ASSERT_NE(flash, nullptr);
    // The script replaced the template's movies\intro.swf.
    EXPECT_EQ(flash->GetMovie(), "movies\\other.swf");
    auto hint = std::dynamic_pointer_cast<CFlashHintWidget>(agent.GetWidget("hint"));
    ASSERT_NE(hint, nullptr);
    const CInsets<int>& insets = hint->GetInsets();
    // The insets read 4, 3, 2, 1 rather than the template's 4 2 4 2, so the script set them.
    EXPECT_EQ(std::vector<int>({insets.left, insets.top, insets.right, insets.bottom}), std::vector<int>({4, 3, 2, 1}));
    EXPECT_EQ(hint->GetGenericActionHandler(), "on_any");

    // The script's windows outlive its references to them.
    lua.DoString("collectgarbage()");
    agent.Update(10);
    EXPECT_EQ(agent.GetWidget("scripted")->GetTypeId(), "CLuaWindow");
    EXPECT_TRUE(rec.Records().empty());
}

// Every name of the framework's script API is registered, an object of each class offers its
// members (those of its bases too) and the class its constants, and the script above calls
// each one.
TEST_F(FrameworkApiTest, EveryNameIsRegisteredAndCalledByTheScript)
{
    // Creates the objects named in the object column.
    SetObjectGlobals();
    // One row per global: whether scripts must call it by name, an expression giving an object of
    // the class (empty when there is none), its member names, and the class's constant names. Each
    // list is separated by spaces.
    struct Row {
        const char* global;
        bool called;         // a function or constructor that scripts call by the global name
        const char* object;  // an object of the class
        const char* members; // members
        const char* constants = "";
    };
    // Rows list base-class members on derived classes too, such as AddWidget and MoveTo on
    // CButtonWidget, so inherited lookup is checked.
    const Row kApi[] = {
        {"CStringTable", false, "string_table()", "CheckChanges GetString FormatByStringsID"},
        {"string_table", true, "", ""},
        {"CTemplate", false, "tmpl", "Name GetFirstChild GetAttribute IsAttribute"},
        {"CChildIterator", false, "tmpl:GetFirstChild()", "Get Next"},
        {"CLoader", true, "loader", "LoadFile GetTemplate UpdateFileChanges"},
        {"CRect", true, "CRect()", "mX mY mWidth mHeight"},
        {"CFRect", true, "CFRect()", "mX mY mWidth mHeight"},
        {"CIntInsets", true, "CIntInsets(1, 2, 3, 4)", "left top right bottom"},
        {"CColor", true, "CColor(1, 2, 3)", "mRed mGreen mBlue mAlpha"},
        {"CImage", true, "img",
         "Resize GetSize SetImage GetImageId GetImageSize SetCenterPos GetCenterPos SetAngle GetAngle SetScale "
         "GetScale SetColor GetColor SetSourceRect GetSourceRect SetFlags GetFlags AddFlags RemFlags IsAnimated "
         "PlayAnimationTimes IsAnimating RandomizeTime SetTime GetTime GetCurrentFrame GetFrameCount",
         "backward_animation mirrored stop_animation box_image center_pos"},
        {"CLua", false, "machine", "LoadScript CheckFileChanges RegisterSavedFunction"},
        {"KivoWidgetManager", false, "wm", ""},
        {"KivoFont", true, "font", "CharWidthKern CharWidth StringWidth GetHeight"},
        {"CFont", true, "CFont('X')", "GetFont"},
        {"KivoResourceManager", false, "resources", "LoadResources ParseResourcesFile GetFont"},
        {"CBaseWidget", true, "CBaseWidget('b', 0)",
         "GetParent Disable SetId GetId GetTypeId MoveTo Resize GetRect Inside SetLayer GetLayer Hide IsVisible "
         "IsEnabled SetModal IsModal GetAbsPos"},
        {"CWidgetComposition", false, "composition", "AddWidget RemoveWidget GetWidget ClearWidgets OnAction GetId"},
        {"ConvertToCWidgetComposition", true, "", ""},
        {"ConvertToCBaseWindow", true, "", ""},
        {"ConvertToCImageWidget", true, "", ""},
        {"ConvertToCLuaWindow", true, "", ""},
        {"ConvertToCButtonWidget", true, "", ""},
        {"ConvertToCCheckboxWidget", true, "", ""},
        {"ConvertToCEditWidget", true, "", ""},
        {"ConvertToCLabelWidget", true, "", ""},
        {"ConvertToCSliderWidget", true, "", ""},
        {"ConvertToCListWidget", true, "", ""},
        {"ConvertToCFlashWidget", true, "", ""},
        {"ConvertToCFlashHintWidget", true, "", ""},
        {"ConvertToCScrollWidget", true, "", ""},
        {"CKivoWidgetAgent", true, "agent", "Pause SetWidgetManager ClearWidgetManager AddWidget MoveTo"},
        {"CBaseWindow", true, "CBaseWindow(nil)", "Close ReturnResult WaitForResult AddWidget Hide"},
        {"CLuaWindow", true, "CLuaWindow(nil, nil)",
         "SetGenericActionHandler SetActionHandler SetUpdateHandler WaitForResult OnAction GetAbsPos"},
        {"CButtonWidget", true, "CButtonWidget(nil)", "DisableButton GetState SetText AddWidget MoveTo",
         "normal over pressed disabled state_count"},
        {"CCheckboxWidget", true, "CCheckboxWidget(nil)", "SetLabelColor SetLabelDistance SetLabelPos Check IsChecked",
         "pos_left pos_right pos_top pos_bottom"},
        {"CEditWidget", true, "CEditWidget(nil)", "SetColor Activate SetText GetText SelectText SetJustification",
         "color_text color_selected_text color_selection"},
        {"CImageWidget", true, "CImageWidget(nil)", "SetImage GetImage MoveTo"},
        {"CLabelWidget", true, "CLabelWidget(nil)",
         "SetText GetText SetJustification GetJustification SetColor GetColor SetFlags GetFlags AddFlags RemFlags",
         "wrap_text fit_size single_line"},
        {"CSliderWidget", true, "CSliderWidget(nil)", "SetLabelColor SetLabelDistance SetValue GetValue"},
        {"CHyperlinkWidget", true, "CHyperlinkWidget(nil)", "SetJustification GetJustification SetColor"},
        {"CListWidget", true, "CListWidget(nil)",
         "AddLine EnumLines GetLine SelectLine FindLine SetLine SelectedLine SetJustification SetColor ClearLines "
         "RemoveLine",
         "text_normal text_selected text_over selection"},
        {"CFlashWidget", true, "CFlashWidget(nil)", "PlayFlash"},
        {"CFlashHintWidget", true, "CFlashHintWidget(nil)",
         "PlayFlash SetInsets PointHintTo SetArrowOffset SetActionHandler Close"},
        {"CScrollWidget", true, "CScrollWidget(nil)",
         "SetValue GetValue SetMaxValue GetMaxValue SetPageSize GetPageSize"},
        {"SetCursor", true, "", ""},
        {"ApplyCursor", true, "", ""},
    };
    // The script's text, searched for the calls and member uses.
    const std::string script = qvtest::ReadFile(kApiScript);
    ASSERT_FALSE(script.empty());
    for (const Row& row : kApi) {
        const std::string global = row.global;
        // Global reads nil for a name that is not registered.
        EXPECT_NE(Global(global), "nil") << global << " is not registered";
        if (row.object[0]) {
            // class_info gives the registered class name of the object's type, so
            // tmpl:GetFirstChild() must come back as CChildIterator, and machine as CLua.
            EXPECT_EQ(Global("class_info(" + std::string(row.object) + ").name"), global);
        }
        if (row.called) {
            // A called name must appear followed by an opening bracket, as in CColor(.
            EXPECT_NE(script.find(global + "("), std::string::npos) << global << " is not called by the script";
        }
        // Two passes over each row. Members are read on the object, wrapped in brackets so an
        // expression like CRect() is indexed whole, as in (img).Resize. Constants are read on the
        // class, as in CImage.mirrored.
        for (const bool constants : {false, true}) {
            std::istringstream names(constants ? row.constants : row.members);
            const std::string owner = constants ? global : "(" + std::string(row.object) + ")";
            for (std::string m; names >> m;) {
                EXPECT_NE(Global(owner + "." + m), "nil") << global << " has no " << m;
                // A text match only: a member counts as used if it follows a colon and precedes a
                // bracket, or follows any dot.
                EXPECT_TRUE(script.find(":" + m + "(") != std::string::npos ||
                            script.find("." + m) != std::string::npos)
                    << m << " is not used by the script";
            }
        }
    }
}

// A script's widget belongs to its Lua value until AddWidget takes it, exactly once; what native
// code owns, or a composition took already, cannot be adopted again.
TEST_F(FrameworkApiTest, AddWidgetTakesAScriptsWidgetOnce)
{
    // Only the two globals these chunks use; SetObjectGlobals is not called.
    luabind::globals(lua.GetLuaState())["agent"] = &agent;
    luabind::globals(lua.GetLuaState())["wm"] = app.GetWidgetManager();
    // sLive is static and shared by all tests, so it starts from zero here.
    CountedWidget::sLive = 0;

    // Never added: collected with its value.
    EXPECT_EQ(lua.Run("local w = CCountedWidget('dropped', 0)"), "");
    // No one took the widget, so collecting its value destroys it.
    lua.Collect();
    EXPECT_EQ(CountedWidget::sLive, 0);

    // Added: the composition is its only owner, and it outlives the script's value.
    EXPECT_EQ(lua.Run("kept = CCountedWidget('kept', 0); agent:AddWidget(kept)"), "");
    EXPECT_EQ(lua.Run("kept = nil"), "");
    lua.Collect();
    // The agent keeps the widget alive after the script dropped its only reference.
    ASSERT_EQ(CountedWidget::sLive, 1);
    EXPECT_EQ(agent.GetWidget("kept").use_count(), 2); // the agent's share and this one

    struct Case {
        const char* code;
        const char* error;
    };
    // Each chunk must fail with a Lua error containing the text. The first four are refused by
    // AddWidget itself and the last two by the composition, which leaves the widget with the
    // script.
    const Case kRefused[] = {
        // adopted once already
        {"w = CCountedWidget('twice', 0); agent:AddWidget(w); agent:AddWidget(w)",
         "AddWidget: the object already has an owner"},
        // owned by the tree, reached through it
        {"box = CBaseWindow(CImage('PANEL'), 'box', 0); box:AddWidget(agent:GetWidget('kept'))",
         "AddWidget: the object already has an owner"},
        // owned by native code without a shared pointer
        {"CBaseWindow(CImage('PANEL'), 'other', 0):AddWidget(agent)", "AddWidget: the object already has an owner"},
        {"agent:AddWidget(nil)", "AddWidget: nil given where an object is needed"},
        // the composition refuses: the script keeps the widget
        {"root = CKivoWidgetAgent(wm); root:ClearWidgetManager(); agent:AddWidget(root)", "FORBIDDEN"},
        {"outer = CBaseWindow(CImage('PANEL'), 'outer', 0); inner = CBaseWindow(CImage('PANEL'), 'inner', 0)\n"
         "outer:AddWidget(inner); inner:AddWidget(outer)",
         "itself"},
    };
    for (const Case& c : kRefused) {
        const std::string error = lua.Run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n  gave: " << error;
    }
    // Still the script's, still usable: a second try after the refusal works.
    EXPECT_EQ(lua.Run("root:Pause(true); outer:AddWidget(CCountedWidget('late', 0))\n"
                      "agent:AddWidget(outer)"),
              "");
    // Dropping every script reference and collecting destroys only what no composition took.
    EXPECT_EQ(lua.Run("w = nil; box = nil; root = nil; outer = nil; inner = nil"), "");
    lua.Collect();
    EXPECT_EQ(CountedWidget::sLive, 3); // kept, twice and late, all in the tree
    ASSERT_NE(agent.GetWidget("outer"), nullptr);
    EXPECT_NE(std::dynamic_pointer_cast<CWidgetComposition>(agent.GetWidget("outer"))->GetWidget("late"), nullptr);
    // Clearing the agent releases its widgets, and with them every counted one.
    agent.ClearWidgets();
    EXPECT_EQ(CountedWidget::sLive, 0);
}

// Calls whose arguments match no registered form, or that the bound operation refuses, raise a
// Lua error in the calling script; the machine stays usable. Nil where an object is expected
// is an error, or, where the operation has a meaning for it, no error and no crash.
TEST_F(FrameworkApiTest, WrongArgumentsGiveLuaErrors)
{
    // Creates img, font, w, tmpl and the other objects the chunks use.
    SetObjectGlobals();
    lua_State* L = lua.GetLuaState();
    struct Case {
        const char* code;
        const char* error; // part of the message
    };
    // Each chunk must fail with an error containing the text. No matching is luabind's error when
    // no registered overload fits; the other texts come from checks in the bound functions, such
    // as the range allowed for colour numbers.
    const Case kCases[] = {
        {"CColor()", "No matching"},
        {"CColor('a', 1, 2)", "No matching"},
        {"CRect(1, 2, 3)", "No matching"},
        {"CIntInsets(1, 2)", "No matching"},
        {"CImage()", "No matching"},
        {"CImage(nil)", "No matching"},
        {"CImage(5)", "No matching"},
        {"img:SetColor(nil)", "No matching"},
        {"img:SetColor(CRect(1, 2, 3, 4))", "No matching"},
        {"img:SetSourceRect(CColor(1, 2, 3))", "No matching"},
        {"img:Resize('wide', 2)", "No matching"},
        {"img:SetFlags()", "No matching"},
        {"img.Resize(nil, 1, 2)", "No matching"},
        {"img.GetFlags(CColor(1, 2, 3))", "No matching"},
        {"img:NoSuchMember()", "NoSuchMember"},
        {"font:CharWidth('ab')", "CharWidth: a character is a number or a string of one character"},
        {"font:CharWidthKern({}, 'a')", "CharWidthKern: a character"},
        {"font:StringWidth(nil)", "No matching"},
        {"w:MoveTo('x', 1)", "No matching"},
        {"w:Hide(1)", "No matching"},
        {"w:SetLayer('top')", "No matching"},
        {"w:SetId(nil)", "No matching"},
        {"w:GetParent():GetId()", "nil"},
        {"agent:AddWidget(CColor(1, 2, 3))", "No matching"},
        {"agent:AddWidget(w, w)", "No matching"},
        {"agent:RemoveWidget(5)", "No matching"},
        {"agent:GetWidget()", "No matching"},
        {"agent:OnAction(nil, w)", "No matching"},
        {"agent.ClearWidgets(w)", "No matching"},
        {"ConvertToCImageWidget(5)", "No matching"},
        {"ConvertToCImageWidget()", "No matching"},
        {"CKivoWidgetAgent(nil)", "CKivoWidgetAgent needs a widget manager."},
        {"CKivoWidgetAgent(w)", "No matching"},
        {"CBaseWindow(CImage('PANEL'), 'id')", "No matching"},
        {"CBaseWindow(tmpl, 1)", "No matching"},
        {"CLuaWindow(5, nil)", "No matching"},
        {"CImageWidget(CColor(1, 2, 3), 'a', 0)", "No matching"},
        {"loader:LoadFile('missing.xml')", "Cannot load file"},
        {"loader:GetTemplate(nil)", "No matching"},
        {"tmpl:Next()", "Next"},
        {"CLoader('yes')", "No matching"},
        {"string_table():GetString('x')", "No matching"},
        {"CStringTable()", "nil value"},
        {"KivoWidgetManager()", "nil value"},
        {"wm:Update()", "Update"},
        {"resources:LoadResources(nil)", "No matching"},
        {"SetCursor('hand', true)", "No matching"},
        // no script value converts to the float insets of these parameter forms
        {"CEditWidget('t', img, CFont('X'), CIntInsets(1, 2, 3, 4), 'e', 0)", "No matching"},
        {"CSliderWidget(img, img, CFont('X'), 'label', CIntInsets(1, 2, 3, 4), 's', 0)", "No matching"},
        {"CListWidget(img)", "No matching"},
        {"CLabelWidget(CFont('X'), 'text', 'wrap', 'l', 0)", "No matching"},
        {"CScrollWidget(img, img, img, 'top', 's', 0)", "No matching"},
        {"CFlashWidget('m', 'f')", "No matching"},
        {"CFlashHintWidget(img, img, img, 'm', 5, 'h', 0)", "No matching"},
        {"button:SetText('caption')", "No matching"},
        {"edit:SelectText(1)", "No matching"},
        {"edit:SetColor(CColor(1, 2, 3))", "No matching"},
        {"ConvertToCButtonWidget(CColor(1, 2, 3))", "No matching"},
        {"list:GetLine(0)", "invalid vector<T> subscript"},
        // colour tables grow to the number given: a wild one is refused, not allocated
        {"list:SetColor(-1, CColor(1, 2, 3))", "SetColor: colour number -1 is not within 0 to 63"},
        {"link:SetColor(100000000, CColor(1, 2, 3))", "SetColor: colour number 100000000"},
        {"ApplyCursor(1)", "No matching"},
    };
    for (const Case& c : kCases) {
        const std::string error = lua.Run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << "\n  gave: " << error;
        // The failed chunk leaves nothing on the stack.
        EXPECT_EQ(lua_gettop(L), 0) << c.code;
    }

    // Nil where the operation has a meaning for it.
    const char* const kNilAccepted[] = {
        "assert(agent:RemoveWidget(nil) == false)",   "assert(ConvertToCImageWidget(nil) == nil)",
        "assert(CBaseWindow(nil):GetId() == '')",     "assert(CImageWidget(nil):GetId() == '')",
        "assert(CLuaWindow(nil, nil):GetId() == '')", "agent:OnAction('poke', nil)",
    };
    // Each chunk must run without error: nil is accepted here and gives false, nil, or an object
    // with an empty id.
    for (const char* code : kNilAccepted)
        EXPECT_EQ(lua.Run(code), "") << code;
    // w, used as a wrong argument above, is still intact.
    EXPECT_EQ(lua.Run("assert(w:GetId() == 'w')"), "");
}
