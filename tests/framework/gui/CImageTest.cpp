#include "framework/gui/CImage.h"
#include "framework/gui/CImageWidget.h"
#include "framework/gui/CFont.h"

#include "GuiTestSupport.h"

#include "engine/graphics/CelAnimation.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <gtest/gtest.h>

#include <stdexcept>

using zr::gui::CImage;
using zr::gui::CImageWidget;
using zr::gui::CIntVector;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

// Cel i of the strips is filled with this colour.
uint32_t CelColor(int cel)
{
    return 0xFF000000u | uint32_t(40 + 50 * cel) << 16 | 0x2040u;
}

class ImageTest : public qvtest::GuiTest {
protected:
    ImageTest()
    {
        auto strip = [](int x, int) { return CelColor(x / 64); };
        qvtest::WritePicture(files.File("strip.png"), 256, 64, strip);
        qvtest::WritePicture(files.File("anim.png"), 256, 64, strip);
        qvtest::WritePicture(files.File("small.png"), 8, 4, [](int x, int y) {
            return x < 4 ? 0xFFFF0000u : y < 2 ? 0xFF00FF00u : 0xFF0000FFu;
        });
        LoadImages("<Image id='STRIP' path='strip.png' cols='4' nopal='1'/>"
                   "<Image id='ANIM' path='anim.png' cols='4' anim='loop' framedelay='125' nopal='1'/>"
                   "<Image id='SMALL' path='small.png' nopal='1'/>");
        screen.ResetToSize(300, 100);
    }

    uint32_t At(int x, int y) { return screen.GetPixelBits()[y * screen.GetWidth() + x]; }
    // The strongest channel of a pixel, or '-' for black.
    static char Strongest(uint32_t px)
    {
        const int r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
        if (r == 0 && g == 0 && b == 0)
            return '-';
        return r >= g && r >= b ? 'r' : g >= b ? 'g' : 'b';
    }
    int CountOf(uint32_t color)
    {
        int n = 0;
        for (int i = 0; i < screen.GetWidth() * screen.GetHeight(); ++i)
            n += screen.GetPixelBits()[i] == color;
        return n;
    }
    // Draws on an opaque black screen.
    void Redraw(const CImage& image, float x, float y)
    {
        Kivo::Graphics g(&screen);
        g.SetColor(Kivo::Color(0, 0, 0, 255));
        g.FillRect(0, 0, screen.GetWidth(), screen.GetHeight());
        screen.UpdateAlphaFlags(); // an opaque screen takes the exact blits
        image.Draw(&g, x, y);
    }

    Kivo::MemoryImage screen;
};

} // namespace

TEST_F(ImageTest, HandlesTakeTheirSizeFromThePicture)
{
    CImage strip("STRIP");
    EXPECT_EQ(strip.GetImageId(), "STRIP");
    EXPECT_EQ(strip.GetSize(), CIntVector(64, 64));
    EXPECT_EQ(strip.GetSourceRect(), Kivo::Rect(0, 0, 64, 64));
    EXPECT_EQ(strip.GetCurrentFrame(), 0);
    EXPECT_EQ(strip.GetFrameCount(), 0);

    // A size already set stays when the picture changes.
    strip.Resize(10, 12);
    strip.SetImage("SMALL");
    EXPECT_EQ(strip.GetSize(), CIntVector(10, 12));
    EXPECT_EQ(strip.GetSourceRect(), Kivo::Rect(0, 0, 64, 64));
    EXPECT_EQ(strip.GetImageSize(), CIntVector(8, 4));

    // An unknown id keeps its id and draws nothing.
    CImage missing("NO_SUCH_IMAGE");
    EXPECT_EQ(missing.GetImageId(), "NO_SUCH_IMAGE");
    EXPECT_EQ(missing.GetImageSize(), CIntVector());
    EXPECT_EQ(missing.GetCurrentFrame(), -1);
    EXPECT_EQ(missing.GetFrameCount(), 0);
    Redraw(missing, 0, 0);
    EXPECT_EQ(CountOf(kBlack), 300 * 100);

    // A picture given directly has no id; a size of 0 draws nothing.
    CImage direct(strip.GetImage());
    EXPECT_EQ(direct.GetImageId(), "");
    direct.Resize(0, 8);
    Redraw(direct, 0, 0);
    EXPECT_EQ(CountOf(kBlack), 300 * 100);

    zr::gui::g_ResourceManager = nullptr;
    for (auto look : {+[] { CImage("STRIP"); }, +[] { zr::gui::CFont("FONT"); }}) {
        try {
            look();
            ADD_FAILURE();
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), "Global variable \"zr:gui::g_ResourceManager\" is not initialized!");
        }
    }
}

TEST_F(ImageTest, AnimationPlaysCountDown)
{
    CImage anim("ANIM");
    ASSERT_TRUE(anim.IsAnimated());
    EXPECT_EQ(anim.GetFrameCount(), 4);
    anim.PlayAnimationTimes(2);
    EXPECT_TRUE(anim.IsAnimating());
    for (int i = 0; i < 100; ++i)
        anim.Update(10);
    EXPECT_EQ(anim.GetFlags() & CImage::stop_animation, CImage::stop_animation);
    EXPECT_EQ(anim.GetTime(), 0);
    EXPECT_FALSE(anim.IsAnimating());

    anim.PlayAnimationTimes(3);
    EXPECT_EQ(anim.GetFlags() & CImage::stop_animation, 0);
    anim.Update(1200);
    EXPECT_TRUE(anim.IsAnimating());
    EXPECT_EQ(anim.GetTime(), 200);
    EXPECT_EQ(anim.GetCurrentFrame(), 1);
    anim.PlayAnimationTimes(5); // plays pending: the clock goes on
    EXPECT_EQ(anim.GetTime(), 200);

    // Without plays the clock only grows; the frame wraps with the period.
    CImage loop("ANIM");
    loop.Update(1130);
    EXPECT_EQ(loop.GetTime(), 1130);
    EXPECT_EQ(loop.GetCurrentFrame(), 1);
}

TEST_F(ImageTest, CelsForwardBackwardAndStopped)
{
    struct {
        int flags;
        float time;
        int cel;
    } cases[] = {
        {0, 0, 0},
        {0, 260, 2},
        {CImage::backward_animation, 0, 3},
        {CImage::backward_animation, 130, 2},
        {CImage::backward_animation, 499, 0},
        {CImage::stop_animation, 260, 0},
        {CImage::stop_animation | CImage::backward_animation, 260, 3},
    };
    for (const auto& c : cases) {
        CImage anim("ANIM");
        anim.SetFlags(c.flags);
        anim.SetTime(c.time);
        Redraw(anim, 10, 20);
        EXPECT_EQ(At(10, 20), CelColor(c.cel)) << c.flags << " " << c.time;
        EXPECT_EQ(CountOf(CelColor(c.cel)), 64 * 64);
    }
}

TEST_F(ImageTest, ZeroLengthAnimationShowsItsFirstCel)
{
    // A program-made picture whose animation was never built has no length.
    Kivo::MemoryImage* picture = app.GetResourceManager()->FindImage("STRIP").GetMemoryImage();
    ASSERT_NE(picture, nullptr);
    picture->mAnimInfo = std::make_unique<Kivo::CelAnimation>();
    picture->mAnimInfo->mType = Kivo::CelAnimation::Loop;
    picture->mAnimInfo->mNumFrames = 0;
    picture->mAnimInfo->mFrameDelay = 0;
    CImage anim(picture);
    anim.SetTime(70);
    EXPECT_EQ(anim.GetCurrentFrame(), 0);
    anim.PlayAnimationTimes(2);
    anim.Update(10);
    EXPECT_FALSE(anim.IsAnimating());
    Redraw(anim, 0, 0);
    EXPECT_EQ(At(0, 0), CelColor(0));
    picture->mAnimInfo->mType = Kivo::CelAnimation::Once;
    EXPECT_EQ(anim.GetCurrentFrame(), 0);
    picture->mAnimInfo.reset();
}

TEST_F(ImageTest, DrawingFlagsTintAndScale)
{
    CImage small("SMALL");
    Redraw(small, 5, 5);
    EXPECT_EQ(At(5, 5), 0xFFFF0000u);
    EXPECT_EQ(At(9, 5), 0xFF00FF00u);
    EXPECT_EQ(At(9, 7), 0xFF0000FFu);

    small.SetColor(Kivo::Color(255, 255, 255, 254)); // any other colour tints
    Redraw(small, 5, 5);
    EXPECT_NE(At(5, 5), 0xFFFF0000u);
    small.SetColor(Kivo::Color(255, 255, 255, 255));

    small.AddFlags(CImage::center_pos);
    Redraw(small, 10, 10);
    EXPECT_EQ(At(6, 8), 0xFFFF0000u); // centred: the corner is at (6, 8)
    EXPECT_EQ(At(5, 8), kBlack);
    // Software pictures have no mirrored blit: at least the unmirrored picture is not drawn.
    small.SetFlags(CImage::mirrored);
    Redraw(small, 0, 0);
    EXPECT_NE(At(0, 0), 0xFFFF0000u);

    small.SetFlags(0);
    small.SetScale(2.5f); // 20 x 10, stretched
    Redraw(small, 0, 0);
    EXPECT_EQ(CountOf(kBlack), 300 * 100 - 20 * 10);
    small.SetScale(1);

    small.SetFlags(CImage::box_image);
    small.Resize(30, 12);
    Redraw(small, 0, 0);
    EXPECT_EQ(CountOf(kBlack), 300 * 100 - 30 * 12);
    EXPECT_EQ(At(0, 0), 0xFFFF0000u);
    EXPECT_EQ(At(29, 11), 0xFF0000FFu);

    // A source rectangle outside the picture draws nothing instead of reading past it.
    small.SetFlags(0);
    small.Resize(8, 4);
    small.SetSourceRect(Kivo::Rect(-4, 0, 8, 4));
    Redraw(small, 0, 0);
    EXPECT_EQ(CountOf(kBlack), 300 * 100);
}

TEST_F(ImageTest, RotationTurnsAboutTheDrawnCentre)
{
    CImage small("SMALL");
    small.SetAngle(3.14159265f);  // half a turn about the centre of the drawn rectangle
    small.SetCenterPos(100, 100); // not used on this path (the source starts at 0, 0)
    Redraw(small, 10, 10);
    // Inside the drawn rectangle (10..17, 10..13): red on the right, green bottom left.
    EXPECT_EQ(Strongest(At(16, 13)), 'r');
    EXPECT_EQ(Strongest(At(13, 13)), 'g');
    EXPECT_EQ(Strongest(At(13, 12)), 'b');
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 300; ++x) {
            if (x < 10 || x > 17 || y < 10 || y > 13) {
                ASSERT_EQ(At(x, y), kBlack) << x << "," << y;
            }
        }
    }
}

TEST_F(ImageTest, ImageWidgetFromTemplate)
{
    files.Write("t.xml",
                "<T><plain image='STRIP'/><none/>"
                "<set image='SMALL' mirrored='1' stop_animation='0' center_pos_x='10' angle='90' "
                "scale='2' color='128' source_rectangle='1 2 3' x='4' width='200'/>"
                "<base image='SMALL' box_image='1'/><derived inherite='base' box_image='0'/></T>");
    zr::gui::CLoader loader;
    loader.LoadFile(files.File("t.xml"));

    CImageWidget plain(loader.GetTemplate("plain"));
    EXPECT_EQ(plain.GetRect(), Kivo::FRect(0, 0, 64, 64));
    EXPECT_FALSE(plain.IsEnabled()); // image widgets take no input
    EXPECT_EQ(plain.GetTypeId(), "CImageWidget");

    CImageWidget none(loader.GetTemplate("none"));
    EXPECT_EQ(none.GetRect(), Kivo::FRect());
    none.SetImage("SMALL"); // the picture appears, the rectangle stays
    EXPECT_EQ(none.GetRect(), Kivo::FRect());
    EXPECT_EQ(none.GetImage().GetSize(), CIntVector(8, 4));

    CImageWidget set(loader.GetTemplate("set"));
    const CImage& image = set.GetImage();
    EXPECT_EQ(image.GetFlags(), CImage::mirrored);
    EXPECT_EQ(image.GetCenterPos().x, 10);
    EXPECT_EQ(image.GetCenterPos().y, 0);
    EXPECT_FLOAT_EQ(image.GetAngle(), 1.57075f);
    EXPECT_EQ(image.GetScale(), 2);
    EXPECT_EQ(image.GetColor(), Kivo::Color(0, 0, 0, 128));
    EXPECT_EQ(image.GetSourceRect(), Kivo::Rect(1, 2, 3, 0));
    EXPECT_EQ(set.GetRect(), Kivo::FRect(4, 0, 200, 4));
    EXPECT_EQ(image.GetSize(), CIntVector(200, 4));

    // A flag cannot be cleared by a template: "0" only leaves it as it is.
    CImageWidget derived(loader.GetTemplate("base"));
    derived.LoadFromTemplate(loader.GetTemplate("derived"));
    EXPECT_EQ(derived.GetImage().GetFlags(), CImage::box_image);

    // Resizing the widget resizes the handle.
    plain.Resize(20.9f, 5);
    EXPECT_EQ(plain.GetImage().GetSize(), CIntVector(20, 5));
}
