/*
 * Loads font descriptor files into FontData through FakeFontHost, which supplies images, records
 * the paths requested and collects error popups. Descriptor commands create and fill FontLayer
 * entries (image, character rectangles, offsets, kerning, colours, tags, orders) and a character
 * map, and the tests read those fields back. A command error shows one popup naming the file, line
 * and command, and stops the file. The data then stays uninitialized, yet Load itself still
 * returns true. The legacy loader takes an image and a width file and builds a single layer with
 * an empty name.
 */
#include "engine/graphics/FontData.h"

#include "common/TempDir.h"
#include "FontTestSupport.h"

#include <gtest/gtest.h>

using namespace Kivo;
using fonttest::FakeFontHost;

namespace {

// The message of a popup: after the header line, before " on Line".
std::string MessageOf(const std::string& popup)
{
    // A popup is a header line, CRLF, then the message followed by " on Line N:". If the header or
    // the suffix is missing, the message runs from the start or to the end of the popup.
    size_t start = popup.find("\r\n");
    size_t end = popup.find(" on Line ");
    start = start == std::string::npos ? 0 : start + 2;
    return popup.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::vector<std::string> Messages(const FakeFontHost& host)
{
    std::vector<std::string> out;
    for (const auto& p : host.mPopups)
        out.push_back(MessageOf(p));
    return out;
}

// Holds a temporary directory, a fake host and a FontData. Members are destroyed after the
// destructor body runs, so the data is deleted while the host it took images from still exists.
struct Loaded {
    qvtest::TempDir dir;
    FakeFontHost host;
    FontData* data = new FontData();
    ~Loaded() { delete data; }
};

std::unique_ptr<Loaded> LoadDescriptor(const std::string& body, bool withBase = true)
{
    auto l = std::make_unique<Loaded>();
    // The image-map cases treat this strip as 21 pixels wide (5 + 7 + 9) and 16 high.
    l->host.AddImage("strip.png", fonttest::MakeStrip({5, 7, 9}, 16, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}));
    l->dir.Write("font.txt", (withBase ? std::string(fonttest::kBaseDescriptor) : std::string()) + body);
    // Load returns true even when a command fails. Failures show only as popups and in
    // mInitialized.
    EXPECT_TRUE(l->data->Load(&l->host, l->dir.File("font.txt")));
    return l;
}

} // namespace

TEST(FontDataTest, ErrorPopupNamesFileLineAndCommand)
{
    qvtest::TempDir dir;
    FakeFontHost host;
    dir.Write("big.txt", "# header\n\nCreateLayer A;\n\n\n\n  Frobnicate A\n   (1 2);\nCreateLayer B;\n");
    FontData data;
    EXPECT_TRUE(data.Load(&host, dir.File("big.txt")));
    EXPECT_FALSE(data.mInitialized);
    ASSERT_EQ(host.mPopups.size(), 1u);
    // The popup quotes the command as the parser held it, with the leading blanks gone and the
    // inner line feed kept.
    EXPECT_EQ(host.mPopups[0],
              "Font Descriptor Error in " + dir.File("big.txt") +
                  "\r\nUnknown Command on Line 7:\r\n\r\nFrobnicate A\n(1 2)");
    // What ran before the failure stays; nothing after it runs.
    EXPECT_EQ(data.mFontLayerList.size(), 1u);
    // Loading again is refused only once the data is initialized.
    EXPECT_TRUE(data.Load(&host, dir.File("big.txt")));

    FontData good;
    dir.Write("good.txt", "CreateLayer A");
    EXPECT_TRUE(good.Load(&host, dir.File("good.txt")));
    EXPECT_TRUE(good.mInitialized);
    EXPECT_FALSE(good.Load(&host, dir.File("good.txt")));

    // A missing file shows nothing; without an application nothing is shown either.
    FontData missing;
    host.mPopups.clear();
    // A missing descriptor still returns true, shows no popup and leaves the data uninitialized.
    EXPECT_TRUE(missing.Load(&host, dir.File("none.txt")));
    EXPECT_FALSE(missing.mInitialized);
    FontData silent;
    // With a null host, the same failing file loads without any popup.
    EXPECT_TRUE(silent.Load(nullptr, dir.File("big.txt")));
    EXPECT_TRUE(host.mPopups.empty());
}

TEST(FontDataTest, CommandErrors)
{
    struct Case {
        std::string body;
        std::vector<std::string> messages;
        bool initialized;
    };
    // Command names match without regard to case. Numeric parameters must be literal integers, so
    // a Define name or a quoted '3' is a type error. A failed lookup reports its own message and
    // then the type error. CreateLayer on an existing name reports its error yet leaves the data
    // initialized. Image rectangles must fit inside the 21x16 strip, so a width of 22 or an x of
    // -1 is out of bounds.
    const Case cases[] = {
        {"layersetascent main 3; LAYERSETASCENT Main 4", {}, true},
        {"Bogus 1", {"Unknown Command"}, false},
        {"LayerSetAscent Main", {"Invalid Number of Parameters"}, false},
        {"LayerSetAscent Main 1 2", {"Invalid Number of Parameters"}, false},
        {"Define Three 3; LayerSetAscent Main Three", {"Invalid Paramater Type"}, false},
        {"LayerSetAscent Main '3'", {"Invalid Paramater Type"}, false},
        {"LayerSetAscent Nope 3", {"Undefined Layer", "Invalid Paramater Type"}, false},
        {"LayerRequireTags Main bold", {"Unable to Dereference \"bold\"", "Invalid Paramater Type"}, false},
        {"LayerRequireTags Main ('bold')", {}, true},
        // A bare word inside a list names a Define too.
        {"LayerRequireTags Main (bold)", {"Unable to Dereference \"bold\"", "Invalid Paramater Type"}, false},
        {"Define Tags ('bold' \"italic\"); LayerRequireTags Main Tags", {}, true},
        {"LayerSetDrawMode Main 1; LayerSetDrawMode Main 0", {}, true},
        {"LayerSetDrawMode Main 2", {"Invalid Paramater Type"}, false},
        {"LayerSetDrawMode Main -1", {"Invalid Paramater Type"}, false},
        {"CreateLayer Main; LayerSetAscent Main 5", {"Layer Already Exists"}, true},
        {"SetCharMap ('a' 'b' 'c') ('x' 'y')", {"List Size Mismatch"}, false},
        {"SetCharMap ('a' 'bb') ('x' 'y')", {"Invalid Paramater Type"}, false},
        {"LayerSetImageMap Main ('a') ((0 0 21 16))", {}, true},
        {"LayerSetImageMap Main ('a') ((0 0 22 16))", {"Image rectangle out of bounds"}, false},
        {"LayerSetImageMap Main ('a') ((-1 0 2 2))", {"Image rectangle out of bounds"}, false},
        {"LayerSetImageMap Main ('a' 'b') ((0 0 1 1))", {"List Size Mismatch"}, false},
        {"CreateLayer Bare; LayerSetImageMap Bare ('a') ((0 0 1 1))", {"Layer image not set"}, false},
        {"CreateLayer Bare; LayerSetImage Bare 'missing.png'", {"Failed to Load Image"}, false},
        {"LayerSetOffset Main (1 2 3)", {"Invalid Paramater Type"}, false},
        {"LayerSetCharOffsets Main ('a' 'b') ((1 2) (3))", {"Invalid Paramater Type"}, false},
        {"LayerSetKerningPairs Main ('ab' 'c') (1 2)", {"Invalid Paramater Type"}, false},
        {"LayerSetColorMult Main (1 1 1)", {"Invalid Paramater Type"}, false},
        {"Define 5x 1", {"Invalid Paramater Type"}, false},
        {"Define X (1 Nope)", {"Unable to Dereference \"Nope\""}, false},
        {"CreateLayer (a)", {"Invalid Paramater Type"}, false},
        {"(a) b", {"Missing Command"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Each case loads a fresh descriptor, so popups and layers do not carry between cases.
        auto l = LoadDescriptor(c.body);
        EXPECT_EQ(Messages(l->host), c.messages);
        EXPECT_EQ(l->data->mInitialized, c.initialized);
    }
}

TEST(FontDataTest, CommandsFillLayers)
{
    auto l = LoadDescriptor("Define Five 5;\n"
                            "CreateHorzSpanRectList Spans (0 10 0 16) (5 7 9);\n"
                            "LayerSetCharOffsets Main ('a' 'c') ((1 2) (-3 4));\n"
                            "LayerSetKerningPairs Main ('ab' 'ba' 'ac') (200 -1 0x1FF);\n"
                            "LayerSetColorMult Main (1.0, 0.5, 0, 1);\n"
                            "LayerSetColorAdd Main 0xFF0000;\n"
                            "LayerSetOffset Main (2 -3);\n"
                            "LayerPointRange Main 10 -1;\n"
                            "LayerSetBaseOrder Main -1;\n"
                            "LayerSetCharOrders Main ('a' 'b') (200 -300);\n"
                            "LayerExcludeTags Main ('Shadow');\n"
                            "CreateLayerFrom Copy Main;\n"
                            "LayerSetSpacing Copy 2;\n"
                            "SetCharMap ('\xe9' 'A') ('e' 'a');\n");
    ASSERT_TRUE(l->data->mInitialized);
    EXPECT_EQ(l->data->mDefaultPointSize, 16);
    // The span rectangles are laid side by side: x advances by each width (0, 5, 12), at y 10 with
    // height 16.
    EXPECT_EQ(DescParser::FormatElement(l->data->FindDefine("spans")),
              "((0, 10, 5, 16), (5, 10, 7, 16), (12, 10, 9, 16))");

    ASSERT_EQ(l->data->mFontLayerList.size(), 2u);
    const FontLayer& main = l->data->mFontLayerList.front();
    const FontLayer& copy = l->data->mFontLayerList.back();
    // Layers are keyed in upper case, so Main is found as MAIN, and the map points at the list
    // elements themselves.
    EXPECT_EQ(l->data->mFontLayerMap.at("MAIN"), &main);
    EXPECT_EQ(l->data->mFontLayerMap.at("COPY"), &copy);

    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('b')].mImageRect, Rect(5, 0, 7, 16));
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('c')].mWidth, 9);
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('a')].mOffsetX, 1);
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('c')].mOffsetY, 4);
    // Offsets y (4) plus rectangle height (16) set before them: the default height was taken
    // when the map was set, so it stays 16.
    EXPECT_EQ(main.mDefaultHeight, 16);
    // Kerning values are kept as signed bytes: 200 becomes -56, and 0x1FF keeps its low byte 0xFF,
    // which is -1.
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('a')].mKerningOffsets[static_cast<unsigned char>('b')], -56);
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('b')].mKerningOffsets[static_cast<unsigned char>('a')], -1);
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('a')].mKerningOffsets[static_cast<unsigned char>('c')], -1);
    // Multipliers scale 255 and truncate, so 0.5 gives 127. The colour add 0xFF0000 reads as red
    // with alpha 255.
    EXPECT_EQ(main.mColorMult, Color(255, 127, 0, 255));
    EXPECT_EQ(main.mColorAdd, Color(255, 0, 0, 255));
    EXPECT_EQ(main.mOffsetX, 2);
    EXPECT_EQ(main.mOffsetY, -3);
    EXPECT_EQ(main.mMinPointSize, 10);
    EXPECT_EQ(main.mMaxPointSize, -1);
    EXPECT_EQ(main.mBaseOrder, -1);
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('a')].mOrder, 200);
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('b')].mOrder, -300);
    // Tag names are stored in upper case.
    EXPECT_EQ(main.mExcludedTags, std::vector<std::string>{"SHADOW"});
    // Setting the spacing on the copy leaves Main unchanged.
    EXPECT_EQ(main.mSpacing, 0);

    // The copy has every field and shares the image.
    EXPECT_EQ(copy.mSpacing, 2);
    EXPECT_EQ(copy.mCharData[static_cast<unsigned char>('b')].mImageRect, Rect(5, 0, 7, 16));
    // Both layers point at one image, which the host entry counts as two references.
    EXPECT_EQ(copy.mImage.GetImage(), main.mImage.GetImage());
    EXPECT_EQ(l->host.mEntries.at("strip.png")->mRefCount, 2);

    EXPECT_EQ(l->data->mCharMap[0xE9], 'e');
    EXPECT_EQ(l->data->mCharMap[static_cast<unsigned char>('A')], 'a');
    // Characters that SetCharMap does not name map to themselves.
    EXPECT_EQ(l->data->mCharMap[static_cast<unsigned char>('B')], 'B');

    // The image was resolved beside the descriptor and loaded once.
    ASSERT_EQ(l->host.mRequested.size(), 1u);
    // The image path is resolved in the descriptor's directory. The copy adds a reference without
    // a second request.
    EXPECT_EQ(l->host.mRequested[0], l->dir.File("strip.png"));

    // The data holds its references until it goes.
    delete l->data;
    l->data = nullptr;
    // Deleting the data releases both layers' references. Setting the pointer to null makes the
    // later delete in ~Loaded do nothing.
    EXPECT_EQ(l->host.mEntries.at("strip.png")->mRefCount, 0);
}

TEST(FontDataTest, ImageMapDefaultHeightAndPartialEntries)
{
    auto l = LoadDescriptor("LayerSetCharOffsets Main ('c') ((0 5));\n"
                            "LayerSetImageMap Main ('a' 'bb' 'c') ((0 0 5 16) (5 0 7 16) (12 0 9 10));\n");
    // The two-character 'bb' gives a single type error.
    EXPECT_EQ(Messages(l->host), std::vector<std::string>{"Invalid Paramater Type"});
    const FontLayer& main = l->data->mFontLayerList.front();
    // The valid entries were applied and the default height recomputed (b keeps 16 from before).
    EXPECT_EQ(main.mCharData[static_cast<unsigned char>('c')].mImageRect, Rect(12, 0, 9, 10));
    EXPECT_EQ(main.mDefaultHeight, 16);

    auto taller =
        LoadDescriptor("LayerSetCharOffsets Main ('c') ((0 8));\nLayerSetImageMap Main ('c') ((12 0 9 10));\n");
    // The height of c, 10, plus its y offset of 8 gives 18, which is above the 16 of the other
    // characters, so the default height rises to 18. With the offset of 5 above, the sum is 15 and
    // the default stays 16.
    EXPECT_EQ(taller->data->mFontLayerList.front().mDefaultHeight, 18);
}

TEST(FontDataTest, LegacyFormatKeepsItsOwnImage)
{
    qvtest::TempDir dir;
    // The first line gives the space width 4 and the ascent 11. Each later line gives one
    // character and its width, including the byte 0xE9.
    dir.Write("widths.txt", "4 11\nA 5\nb 7\n\xe9 3\n");
    auto image = fonttest::MakeStrip({5, 7, 3}, 14, {0xFFFFFFFF});
    FontData* data = new FontData();
    // The data is reference counted here, and Release at the end drops the test's own reference.
    data->Retain();
    EXPECT_TRUE(data->LoadLegacy(image.get(), dir.File("widths.txt")));
    // A second legacy load is refused once the data is initialized.
    EXPECT_FALSE(data->LoadLegacy(image.get(), dir.File("widths.txt")));
    image.reset(); // the font keeps working after the caller's image is gone

    ASSERT_TRUE(data->mInitialized);
    const FontLayer& layer = data->mFontLayerList.front();
    // The legacy loader makes a single layer under the empty name.
    EXPECT_EQ(data->mFontLayerMap.count(""), 1u);
    ASSERT_NE(layer.mImage.GetImage(), nullptr);
    // The layer keeps an image of its own, 15 wide (5 + 7 + 3), which outlives the caller's image.
    EXPECT_EQ(layer.mImage.GetImage()->GetWidth(), 15);
    EXPECT_EQ(layer.mAscent, 11);
    EXPECT_EQ(layer.mDefaultHeight, 14);
    EXPECT_EQ(layer.mCharData[static_cast<unsigned char>(' ')].mWidth, 4);
    // The space has a width but no image rectangle. The other characters are laid out from x 0 by
    // their widths: 0, 5, 12.
    EXPECT_EQ(layer.mCharData[static_cast<unsigned char>(' ')].mImageRect, Rect());
    EXPECT_EQ(layer.mCharData[static_cast<unsigned char>('A')].mImageRect, Rect(0, 0, 5, 14));
    EXPECT_EQ(layer.mCharData[static_cast<unsigned char>('b')].mImageRect, Rect(5, 0, 7, 14));
    EXPECT_EQ(layer.mCharData[0xE9].mImageRect, Rect(12, 0, 3, 14));
    EXPECT_EQ(layer.mCharData[0xE9].mWidth, 3);
    // A capital without a width of its own uses its small letter, and the other way round.
    EXPECT_EQ(data->mCharMap[static_cast<unsigned char>('a')], 'A');
    EXPECT_EQ(data->mCharMap[static_cast<unsigned char>('B')], 'b');
    EXPECT_EQ(data->mCharMap[static_cast<unsigned char>('C')], 'C');
    data->Release();

    // A missing width file leaves the data not initialized; widths past the image are cut to it.
    FontData missing;
    auto other = fonttest::MakeStrip({4}, 4, {0xFFFFFFFF});
    EXPECT_FALSE(missing.LoadLegacy(other.get(), dir.File("none.txt")));
    EXPECT_FALSE(missing.mInitialized);

    // The image is 4 wide. x takes columns 0 to 2, y is cut to the one column left while keeping
    // its width of 100, and z's negative width gives an empty rectangle.
    dir.Write("wide.txt", "1 2\nx 3\ny 100\nz -7\n");
    FontData wide;
    EXPECT_TRUE(wide.LoadLegacy(other.get(), dir.File("wide.txt")));
    const FontLayer& w = wide.mFontLayerList.front();
    EXPECT_EQ(w.mCharData[static_cast<unsigned char>('x')].mImageRect, Rect(0, 0, 3, 4));
    EXPECT_EQ(w.mCharData[static_cast<unsigned char>('y')].mImageRect, Rect(3, 0, 1, 4));
    EXPECT_EQ(w.mCharData[static_cast<unsigned char>('y')].mWidth, 100);
    EXPECT_EQ(w.mCharData[static_cast<unsigned char>('z')].mImageRect.mWidth, 0);
}
