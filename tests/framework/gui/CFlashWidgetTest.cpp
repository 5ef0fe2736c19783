#include "framework/lua/CFlashHintWidget.h"
#include "framework/gui/CFlashWidget.h"

#include "WidgetTestSupport.h"
#include "common/MovieBytes.h"

#include "engine/widgets/FlashControl.h"
#include "engine/widgets/FlashWidget.h"

#include <gtest/gtest.h>

#include <map>

using zr::gui::CFlashHintWidget;
using zr::gui::CFlashWidget;

namespace {

// A player that plays every movie and declares the size it is given; it paints nothing.
class SizedMovie : public Kivo::FlashControl {
public:
    explicit SizedMovie(std::map<std::string, std::string>& variables) : mVariables(variables) { }
    void SetClientSite(std::shared_ptr<Kivo::ControlSite>) override { }
    void PutWMode(const std::string&) override { }
    void ActivateInPlace() override { }
    bool Advise(std::shared_ptr<Kivo::FlashSink>) override { return true; }
    void Unadvise() override { }
    void Close() override { }
    void PutMovie(const std::string&) override { }
    int32_t Play() override { return 0; }
    void StopPlay() override { }
    bool IsPlaying(bool& playing) override { return playing = true; }
    bool GetVariable(const std::string& name, std::string& value) override
    {
        auto it = mVariables.find(name);
        return it != mVariables.end() && (value = it->second, true);
    }
    void SetObjectRects(const Kivo::TRect<int>&, const Kivo::TRect<int>&) override { }
    void Draw(uint32_t*, int, int, const Kivo::TRect<int>&) override { }
    void OnWindowMessage(uint32_t, uint32_t, int32_t) override { }
    intptr_t GetCursor() override { return 0; }

private:
    std::map<std::string, std::string>& mVariables;
};

class FlashTest : public qvtest::WidgetTest {
protected:
    FlashTest()
    {
        qvtest::WritePicture(files.File("panel.png"), 40, 40, [](int, int) { return 0xFF405060u; });
        qvtest::WritePicture(files.File("arrow.png"), 20, 15, [](int, int) { return 0xFFFFFF00u; });
        LoadResources("<Image id='PANEL' path='panel.png' nopal='1'/><Image id='ARROW' path='arrow.png' nopal='1'/>");
        files.Write("t.xml",
                    "<t><movie flash='m.swf'/><sized flash='m.swf' width='50' height='40'/>"
                    "<hint back='PANEL' up_arrow='ARROW' down_arrow='ARROW' insets='0x10 0 010 0'"
                    " arrow_offset='5' flash='m.swf' id='hint'>"
                    "<label_widget id='tip' font='FONT' text='tip' x='-10' y='4'/></hint></t>");
        loader.LoadFile(files.File("t.xml"));
        movieSize = {{"width", "276"}, {"height", "100"}};
        Kivo::FlashWidget::SetControlFactory([this] { return std::make_unique<SizedMovie>(movieSize); });
    }
    ~FlashTest() override { Kivo::FlashWidget::SetControlFactory(nullptr); }

    zr::gui::CLoader loader;
    std::map<std::string, std::string> movieSize;
};

} // namespace

TEST_F(FlashTest, TheMovieGivesTheSize)
{
    EXPECT_EQ(CFlashWidget(loader.GetTemplate("movie")).GetRect(), Kivo::FRect(0, 0, 276, 100));
    EXPECT_EQ(CFlashWidget(loader.GetTemplate("sized")).GetRect(), Kivo::FRect(0, 0, 50, 40));
    // Without a player (as on this platform) the size comes from the movie's header; a movie
    // that cannot be read declares nothing, and a template without a size then makes an empty
    // widget, which updates and draws without harm.
    Kivo::FlashWidget::SetControlFactory(nullptr);
    files.Write("stage.swf", qvtest::MovieBytes('C', 15, 0, 11000, 0, 8000));
    files.Write("headers.xml",
                "<t><declared flash='" + files.File("stage.swf") +
                    "'/>"
                    "<framed back='PANEL' insets='4 2 4 2' flash='" +
                    files.File("stage.swf") + "'/></t>");
    zr::gui::CLoader headers;
    headers.LoadFile(files.File("headers.xml"));
    EXPECT_EQ(CFlashWidget(headers.GetTemplate("declared")).GetRect(), Kivo::FRect(0, 0, 550, 400));
    CFlashHintWidget framed(headers.GetTemplate("framed"));
    EXPECT_EQ(framed.GetRect().mWidth, 558);
    EXPECT_EQ(framed.GetRect().mHeight, 404);
    CFlashWidget none(loader.GetTemplate("movie"));
    EXPECT_EQ(none.GetRect(), Kivo::FRect(0, 0, 0, 0));
    EXPECT_EQ(none.GetMovie(), "m.swf");
    CFlashWidget sized(loader.GetTemplate("sized"));
    sized.Update(10);
    qvtest::Canvas canvas(60, 60);
    canvas.Draw(sized);
    EXPECT_EQ(sized.GetRect(), Kivo::FRect(0, 0, 50, 40));
}

TEST_F(FlashTest, HintPlacement)
{
    auto hint = std::make_shared<CFlashHintWidget>(loader.GetTemplate("hint"));
    window->AddWidget(hint);
    // "0x10" is 16 and "010" is 8: the window is the movie plus the insets.
    EXPECT_EQ(hint->GetInsets(), zr::gui::CInsets<int>(16, 0, 8, 0));
    EXPECT_EQ(hint->GetRect().mWidth, 300);
    EXPECT_EQ(hint->GetRect().mHeight, 100);
    EXPECT_EQ(hint->GetFlash()->GetRect(), Kivo::FRect(16, 0, 276, 100));
    const auto& up = hint->GetUpArrow();
    const auto& down = hint->GetDownArrow();
    struct Case {
        float x, y;
        Kivo::FRect window;
        bool mirrored, upShown;
    } cases[] = {
        // Too little room left of the spot: right of it, arrows at the left edge, mirrored;
        // room above: the down arrow, the window above the spot.
        {100, 300, Kivo::FRect(100, 195, 300, 100), true, false},
        // Room on the left: left of the spot, arrows at the right edge; near the top: the up
        // arrow, the window hanging below the spot.
        {500, 50, Kivo::FRect(200, 60, 300, 100), false, true},
    };
    for (const Case& c : cases) {
        hint->PointHintTo(c.x, c.y);
        EXPECT_EQ(hint->GetRect(), c.window) << c.x;
        EXPECT_EQ((up->GetImage().GetFlags() & zr::gui::CImage::mirrored) != 0, c.mirrored) << c.x;
        EXPECT_EQ(up->GetRect().mX, c.mirrored ? 0 : 280) << c.x;
        EXPECT_EQ(up->IsVisible(), c.upShown) << c.x;
        EXPECT_EQ(down->IsVisible(), !c.upShown) << c.x;
    }
    EXPECT_EQ(up->GetRect().mY, 5 - 15);
    EXPECT_EQ(down->GetRect().mY, 100 - 5);
}

TEST_F(FlashTest, TemplateChildrenKeepTheirPlace)
{
    auto hint = std::make_shared<CFlashHintWidget>(loader.GetTemplate("hint"));
    auto tip = hint->GetWidget("tip");
    ASSERT_NE(tip, nullptr);
    // Placed from the movie's bottom centre: (-10 + 16 + 138, 4 + 0 + 100).
    EXPECT_EQ(tip->GetRect().mX, 144);
    EXPECT_EQ(tip->GetRect().mY, 104);
    for (int i = 0; i < 3; ++i) {
        hint->PlayFlash("m.swf");
        hint->SetInsets(zr::gui::CInsets<int>(16, 0, 8, 0));
    }
    EXPECT_EQ(tip->GetRect().mX, 144);
    EXPECT_EQ(tip->GetRect().mY, 104);
    movieSize["width"] = "100";
    hint->PlayFlash("other.swf");
    EXPECT_EQ(tip->GetRect().mX, -10 + 16 + 50);
    EXPECT_EQ(hint->GetBackground()->GetRect(), Kivo::FRect(0, 0, 124, 100));
    // A movie of no size moves the children back to their template places.
    movieSize.clear();
    hint->PlayFlash("none.swf");
    EXPECT_EQ(tip->GetRect().mX, -10);
    EXPECT_EQ(tip->GetRect().mY, 4);
}

TEST_F(FlashTest, MoviesFromSavesStayInTheDataFolder)
{
    struct Case {
        const char* path;
        bool ok;
    } cases[] = {
        {"", true},
        {"movies\\intro.swf", true},
        {"movies/a..b.swf", true},
        {"..\\outside.swf", false},
        {"movies/../../x.swf", false},
        {"/tmp/x.swf", false},
        {"\\\\server\\x.swf", false},
        {"C:\\x.swf", false},
        {"movie\n.swf", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CFlashWidget::IsDataFolderPath(c.path), c.ok) << c.path;
}
