// Every text of the built data fits where it is drawn: each window of every template is built
// with the game's fonts and strings, and every label, button, checkbox, slider and hyperlink
// caption and list line is laid out as the widgets draw it. A text must stay inside its widget
// (a caption inside its button, a list line inside the list's text area) and inside its window,
// and a window inside the 800 x 600 screen. The texts the scripts put into labels are tried too,
// with numbers at their widest and profile names as long as the name field takes, made of the
// widest letter.
#include "engine/core/Paths.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/resources/ResourceHost.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/DSoundManager.h"
#include "framework/gui/CBaseWindow.h"
#include "framework/gui/CButtonWidget.h"
#include "framework/gui/CCheckboxWidget.h"
#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/CHyperlinkWidget.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CListWidget.h"
#include "framework/gui/CLoader.h"
#include "framework/lua/CLuaWindow.h"
#include "framework/lua/FrameworkCreators.h"
#include "framework/gui/CSliderWidget.h"
#include "framework/gui/CStringTable.h"
#include "framework/gui/CXmlTables.h"
#include "framework/gui/ResourceAccess.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/SoundDevice.h"
#include "platform/fs/FileSystem.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kScreenWidth = 800, kScreenHeight = 600;

struct Box {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool Holds(const Box& b) const { return b.left >= left && b.right <= right && b.top >= top && b.bottom <= bottom; }
    std::string Text() const
    {
        std::ostringstream s;
        s << "[" << left << ", " << top << " - " << right << ", " << bottom << "]";
        return s.str();
    }
};

Box RectBox(float x, float y, float w, float h)
{
    return {x, y, x + w, y + h};
}

// The widget's rectangle on the screen.
Box ScreenBox(const zr::gui::CBaseWidget& w)
{
    const Kivo::KivoVector2 at = w.GetAbsPos();
    return RectBox(at.x, at.y, w.GetRect().mWidth, w.GetRect().mHeight);
}

// What a label draws, on the screen, as its Draw places it: one box per line, or the wrapped
// text's block. A wrapped word wider than the label is broken inside the word: reported as a
// box past the right edge.
std::vector<Box> DrawnText(const zr::gui::CLabelWidget& label, float x, float y)
{
    std::vector<Box> boxes;
    Kivo::Font* font = label.GetFont().GetFont();
    if (!font)
        return boxes;
    const int w = int(label.GetRect().mWidth), h = int(label.GetRect().mHeight);
    const int ix = int(x), iy = int(y);
    if (label.GetFlags() & zr::gui::CLabelWidget::wrap_text) {
        Kivo::Graphics measure;
        measure.SetFont(font);
        const std::string& text = label.GetText();
        if (text.empty())
            return boxes;
        const int height = measure.MeasureWrappedTextHeight(w, text, -1, nullptr);
        int widest = 0;
        std::istringstream words(text);
        for (std::string word; words >> word;)
            widest = std::max(widest, font->StringWidth(word));
        const float top = float(iy - font->GetAscentPadding());
        boxes.push_back({float(ix), top, float(ix + std::max(w, widest)), top + float(height)});
        return boxes;
    }
    int baseline = iy + font->GetHeight();
    if (label.GetFlags() & zr::gui::CLabelWidget::single_line)
        baseline = iy + h / 2 + font->GetHeight() / 2 - font->GetDescent();
    for (const std::string& line : label.GetLines()) {
        if (!line.empty()) {
            const int measured = font->StringWidth(line);
            int start = ix;
            if (label.GetJustification() == 0)
                start = ix + w / 2 + (-1 - measured) / 2;
            else if (label.GetJustification() == 1)
                start = ix + w + (-1 - measured);
            boxes.push_back({float(start), float(baseline - font->GetAscent()), float(start + measured),
                             float(baseline + font->GetDescent())});
        }
        baseline += font->GetLineSpacing();
    }
    return boxes;
}

// Runs inside the built data folder with its fonts, pictures and strings, as the game runs.
class TextFit : public ::testing::Test {
protected:
    TextFit() : mOldCwd(Kivo::CurrentDirectory())
    {
        EXPECT_EQ(::chdir(QV_BUILT_DATA_DIR), 0);
        EXPECT_TRUE(mResources.ParseResourcesFile("properties\\resources.xml")) << mResources.GetErrorMessage();
        for (const char* group : {"Init", "PreGeneral", "General"})
            EXPECT_TRUE(mResources.LoadResources(group)) << group << ": " << mResources.GetErrorMessage();
        zr::gui::g_ResourceManager = &mResources;
        zr::gui::CStringTable::Instance().Load("properties\\strings.xml");
        if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("label_widget"))
            zr::lua::RegisterFrameworkCreators();
        std::vector<plat::FolderEntry> files;
        EXPECT_TRUE(plat::ListFolder("templates", files, "*.xml"));
        for (const plat::FolderEntry& file : files) {
            mLoader.LoadFile("templates\\" + file.name);
            ReadTemplateNames("templates/" + file.name);
        }
        std::sort(mTemplateNames.begin(), mTemplateNames.end());
    }
    ~TextFit() override
    {
        zr::gui::g_ResourceManager = nullptr;
        EXPECT_EQ(::chdir(mOldCwd.c_str()), 0);
    }

    // The top-level templates that make a window: those with a size of their own or inherited.
    std::vector<std::string> WindowTemplates() const
    {
        std::vector<std::string> windows;
        for (const std::string& name : mTemplateNames) {
            const zr::gui::CLoader::CTemplate* t = mLoader.GetTemplate(name);
            if (t && t->IsAttribute("width") && t->IsAttribute("height"))
                windows.push_back(name);
        }
        return windows;
    }

    // The window of that template, without a script machine (nothing runs).
    std::shared_ptr<zr::gui::CLuaWindow> Window(const std::string& name) const
    {
        return std::make_shared<zr::gui::CLuaWindow>(mLoader.GetTemplate(name), nullptr);
    }

    // Every text of the window is checked; each failure names the window, widget and text.
    void CheckWindow(const std::string& name, zr::gui::CWidgetComposition& window, const std::string& context = "")
    {
        const Box screen = RectBox(0, 0, kScreenWidth, kScreenHeight);
        const Box whole = ScreenBox(window);
        EXPECT_TRUE(screen.Holds(whole)) << name << " lies off the screen: " << whole.Text();
        CheckChildren(name + context, window, whole);
    }

    void CheckChildren(const std::string& where, zr::gui::CWidgetComposition& parent, const Box& window)
    {
        for (const auto& child : parent.GetChildren()) {
            if (!child)
                continue;
            if (auto* label = dynamic_cast<zr::gui::CLabelWidget*>(child.get()))
                CheckLabel(where, *label, OwnBox(*label), window);
            if (auto* list = dynamic_cast<zr::gui::CListWidget*>(child.get())) {
                // A line is laid out in the list's text area, its own rectangle.
                for (const auto& line : list->GetLines())
                    CheckLabel(where + "/" + list->GetId(), *line,
                               RectBox(0, 0, line->GetRect().mWidth, line->GetRect().mHeight),
                               RectBox(0, 0, line->GetRect().mWidth, line->GetRect().mHeight), true);
            }
            if (auto* composition = dynamic_cast<zr::gui::CWidgetComposition*>(child.get()))
                CheckChildren(where, *composition, window);
        }
    }

    // The widget a label's text belongs to: a button's caption the button within its insets, a
    // hyperlink's text the hyperlink, a slider's title (drawn above it) only the window; any
    // other label itself.
    static Box OwnBox(const zr::gui::CLabelWidget& label)
    {
        const zr::gui::CWidgetComposition* parent = label.GetParent();
        if (auto* button = dynamic_cast<const zr::gui::CButtonWidget*>(parent)) {
            Box b = ScreenBox(*button);
            b.left += button->GetInsets().left;
            b.right -= button->GetInsets().right;
            b.top += button->GetInsets().top;
            b.bottom -= button->GetInsets().bottom;
            return b;
        }
        if (auto* link = dynamic_cast<const zr::gui::CHyperlinkWidget*>(parent))
            return ScreenBox(*link);
        if (dynamic_cast<const zr::gui::CSliderWidget*>(parent))
            return RectBox(-1e6f, -1e6f, 2e6f, 2e6f);
        return ScreenBox(label);
    }

    void CheckLabel(const std::string& where, const zr::gui::CLabelWidget& label, const Box& own, const Box& window,
                    bool local = false)
    {
        const Kivo::KivoVector2 at = local ? Kivo::KivoVector2() : label.GetAbsPos();
        if (!label.GetFont().GetFont() && !label.GetText().empty()) {
            ADD_FAILURE() << where << "/" << label.GetId() << ": no font for \"" << label.GetText() << "\"";
            return;
        }
        for (const Box& text : DrawnText(label, at.x, at.y)) {
            EXPECT_TRUE(own.Holds(text)) << where << "/" << Id(label) << ": \"" << label.GetText() << "\" at "
                                         << text.Text() << " leaves its widget " << own.Text();
            EXPECT_TRUE(window.Holds(text)) << where << "/" << Id(label) << ": \"" << label.GetText() << "\" at "
                                            << text.Text() << " leaves its window " << window.Text();
        }
    }

    static std::string Id(const zr::gui::CLabelWidget& label)
    {
        if (!label.GetId().empty())
            return label.GetId();
        const zr::gui::CWidgetComposition* parent = label.GetParent();
        if (parent && !dynamic_cast<const zr::gui::CBaseWindow*>(parent) && !parent->GetId().empty())
            return parent->GetId() + " caption";
        return "(label)";
    }

    // "#" stands for the font's widest digit, "%s" for the longest name of the widest letter.
    std::string Widest(const std::string& source, Kivo::Font* font) const
    {
        const std::string text = zr::gui::CStringTable::Instance().FormatByStringsID(source);
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '#') {
                out += WidestOf(font, "0123456789");
            } else if (text.compare(i, 2, "%s") == 0) {
                out += WidestName(font);
                ++i;
            } else {
                out += text[i];
            }
        }
        return out;
    }

    // A profile name as long as the name field takes, made of the font's widest letter.
    std::string WidestName(Kivo::Font* font) const
    {
        std::string chars;
        const zr::gui::CLoader::CTemplate* edit = mLoader.GetTemplate("style_edit");
        float length = 0;
        EXPECT_TRUE(edit && edit->GetAttribute("max_chars", length)) << "the name field has no max_chars";
        for (char c = 'A'; c <= 'Z'; ++c)
            chars += {c, char(c + 'a' - 'A')};
        return std::string(size_t(length), WidestOf(font, chars));
    }

    static char WidestOf(Kivo::Font* font, const std::string& chars)
    {
        char widest = chars[0];
        for (char c : chars)
            if (font && font->StringWidth(std::string(1, c)) > font->StringWidth(std::string(1, widest)))
                widest = c;
        return widest;
    }

    plat::MessageRecorder messages;
    zr::gui::CLoader mLoader;

private:
    void ReadTemplateNames(const std::string& path)
    {
        TiXmlDocument doc;
        ASSERT_TRUE(doc.LoadFile(path.c_str())) << path;
        for (const TiXmlElement* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement()) {
            std::string name = e->Value();
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return char(std::tolower(c)); });
            mTemplateNames.push_back(name);
        }
    }

    // Sounds load into a real sound manager over a mixer nobody plays.
    class Host : public Kivo::ResourceHost {
    public:
        Kivo::SoundManager* GetSoundManager() override { return &mSounds; }

    private:
        plat::AudioMixer mMixer;
        Kivo::DSoundManager mSounds{std::make_unique<plat::SoundDevice>(mMixer), false};
    };

    std::string mOldCwd;
    Host mHost;
    Kivo::ResourceManager mResources{nullptr, &mHost};
    std::vector<std::string> mTemplateNames;
};

TEST_F(TextFit, EveryTemplateTextFitsItsWidgetAndWindow)
{
    const std::vector<std::string> windows = WindowTemplates();
    ASSERT_GE(windows.size(), 10u);
    for (const std::string& name : windows) {
        const auto window = Window(name);
        CheckWindow(name, *window);
    }
    EXPECT_TRUE(messages.Records().empty());
}

// The texts the scripts set: the header, messages and dialogs of the game, with every number
// at its widest ("#" a digit) and the longest profile name ("%s", also where a string holds it).
TEST_F(TextFit, EveryTextTheScriptsShowFitsItsLabel)
{
    struct Case {
        std::string window, id;
        std::vector<std::string> texts;
    };
    std::vector<Case> cases = {
        {"main_menu", "player", {"$126%s", "$127"}},
        {"game_screen", "player", {"$126%s"}},
        {"game_screen", "level", {"$143 ##"}},
        {"game_screen", "lives", {"$161#"}},
        {"game_screen", "coins", {"$162#####"}},
        {"game_screen", "board_score", {"$170######"}},
        {"game_screen", "board_time", {"$171###"}},
        {"game_screen", "board_gifts", {"$175#"}},
        {"game_screen", "board_message", {"$172 ##", "$173", "$174", "$177", "$178", "$179###"}},
        {"name_dialog", "message", {"$195", "$196"}},
        {"question_dialog", "question", {"$117", "$125"}},
        {"score_entry_dialog", "score", {"$170######"}},
        {"game_over_dialog", "score", {"$170######"}},
        {"game_over_dialog", "place", {"$193##"}},
        {"result_dialog", "score", {"$181#####"}},
        {"result_dialog", "placed", {"$182###"}},
        {"result_dialog", "coins", {"$183####"}},
        {"result_dialog", "satisfaction", {"$184###"}},
        {"shop_dialog", "coins", {"$187#####"}},
    };
    // The shop's articles: each amulet's name, and its price or "owned".
    zr::gui::CXmlTables amulets;
    amulets.AddTable("amulet");
    amulets.AddColumn("amulet", "name", "");
    amulets.Load("properties/amulets.xml");
    ASSERT_GT(amulets.RowCount("amulet"), 0);
    for (int i = 0; i < amulets.RowCount("amulet"); ++i) {
        std::string amulet;
        amulets.GetRow("amulet", i, amulet);
        cases.push_back({"shop_dialog", "name_" + std::to_string(i), {amulet}});
        cases.push_back({"shop_dialog", "price_" + std::to_string(i), {"$188####", "$189"}});
    }
    for (const Case& c : cases) {
        for (const std::string& source : c.texts) {
            const auto window = Window(c.window);
            auto* label = dynamic_cast<zr::gui::CLabelWidget*>(window->GetWidget(c.id).get());
            ASSERT_NE(label, nullptr) << c.window << " has no label " << c.id;
            label->SetText(Widest(source, label->GetFont().GetFont()));
            CheckWindow(c.window, *window, " (" + source + ")");
        }
    }
    // A profile list holds names as long as the name field takes.
    const auto profiles = Window("profile_dialog");
    auto* list = dynamic_cast<zr::gui::CListWidget*>(profiles->GetWidget("profiles").get());
    ASSERT_NE(list, nullptr);
    list->AddLine("%s");
    list->SetLine(0, Widest("%s", list->GetLines()[0]->GetFont().GetFont()));
    CheckWindow("profile_dialog", *profiles, " (a long name)");
    EXPECT_TRUE(messages.Records().empty());
}

} // namespace
