#pragma once
// A headless application with the board's data: tiny pictures (8 x 8 outlines, holes, masks and
// tiles, a bonus with its glow, a scepter and gem), the shape, bonus and stripe catalogues and
// the constants the pieces read. Messages are recorded; the catalogues and picture caches are
// emptied afterwards, before the application goes.
#include "framework/gui/GuiTestSupport.h"
#include "common/LuaCalls.h"
#include "common/ShownMessages.h"

#include "framework/lua/CLua.h"

#include "game/core/CConstants.h"
#include "game/board/CBonus.h"
#include "game/board/CFillShape.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/ShapeLoader.h"

#include "engine/graphics/MemoryImage.h"
#include "platform/ui/MessageSink.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <string>

namespace qvtest {

// The outline pictures: shape 1 fills its 8 x 8 square, shape 2 its left half; the border is one
// pixel at (6, 1).
constexpr uint32_t kTile = 0xFF204060u;
constexpr uint32_t kHoleRim = 0xFF101010u;
constexpr uint32_t kBorder = 0xFF808080u;

// A Lua machine whose scripts note calls with note(text); Calls() hands back what was noted
// since the last look. Derived machines register the classes their callbacks receive.
class NotingLua : public zr::lua::CLua {
public:
    explicit NotingLua(const std::string& id) : CLua(id) { }
    // Runs after the bindings are in: defines note() and then the given functions.
    void Define(const std::string& functions)
    {
        EnsureBindings();
        DefineLuaNote(GetLuaState());
        DoString(functions);
    }
    std::string Calls() { return TakeLuaCalls(GetLuaState()); }
};

// The constants rows the board's pieces read (single quotes for double ones).
inline const char* const kBoardConstants = "<constant group='stripes' name='start_speed' value='100'/>"
                                           "<constant group='stripes' name='end_speed' value='100'/>"
                                           "<constant group='stripes' name='drop_speed' value='100'/>"
                                           "<constant group='stripes' name='up_speed' value='100'/>"
                                           "<constant group='pipeline' name='offset' value='5'/>"
                                           "<constant group='pipeline' name='speed' value='100'/>"
                                           "<constant group='discard' name='glow_time' value='100'/>"
                                           "<constant group='discard' name='door_time' value='1000'/>"
                                           "<constant group='fill_shape' name='scepter_image' value='SCEPTER'/>"
                                           "<constant group='fill_shape' name='scepter_angle' value='0'/>"
                                           "<constant group='fill_shape' name='sceptergem_image' value='GEM'/>";

class BoardTest : public GuiTest {
protected:
    BoardTest()
    {
        auto white = [](int, int) { return 0xFFFFFFFFu; };
        WritePicture(files.File("shape1.png"), 8, 8, white);
        WritePicture(files.File("shape2.png"), 8, 8, [](int x, int) { return x < 4 ? 0xFFFFFFFFu : 0u; });
        // The hole picture is a one-pixel rim; the mask cuts the middle 4 x 4 out.
        WritePicture(files.File("hole.png"), 8, 8,
                     [](int x, int y) { return x == 0 || y == 0 || x == 7 || y == 7 ? kHoleRim : 0u; });
        WritePicture(files.File("mask.png"), 8, 8,
                     [](int x, int y) { return x >= 2 && x < 6 && y >= 2 && y < 6 ? 0xFFFFFFFFu : 0u; });
        WritePicture(files.File("border.png"), 8, 8, [](int x, int y) { return x == 6 && y == 1 ? kBorder : 0u; });
        WritePicture(files.File("tile.png"), 8, 8, [](int, int) { return kTile; });
        WritePicture(files.File("bonus.png"), 6, 4, white);
        WritePicture(files.File("glow.png"), 10, 10, white);
        WritePicture(files.File("scepter.png"), 4, 12, white);
        WritePicture(files.File("gem.png"), 4, 4, white);
        WritePicture(files.File("door.png"), 20, 10, white);
        WritePicture(files.File("glyphs.png"), 4, 2, [](int, int) { return 0xFFFFFF00u; });
        LoadImages("<Image id='SHAPE_1' path='shape1.png' nopal='1'/><Image id='SHAPE_2' path='shape2.png' nopal='1'/>"
                   "<Image id='HOLE' path='hole.png' nopal='1'/><Image id='MASK' path='mask.png' nopal='1'/>"
                   "<Image id='BORDER' path='border.png' nopal='1'/><Image id='TILE' path='tile.png' nopal='1'/>"
                   "<Image id='BONUS' path='bonus.png' nopal='1'/><Image id='GLOW' path='glow.png' nopal='1'/>"
                   "<Image id='SCEPTER' path='scepter.png' nopal='1'/><Image id='GEM' path='gem.png' nopal='1'/>"
                   "<Image id='DOOR' path='door.png' nopal='1'/><Image id='DOOR_GLOW' path='door.png' nopal='1'/>"
                   "<Image id='GLYPHS' path='glyphs.png' nopal='1'/>");
        files.Write("shapes.xml",
                    "<data>"
                    "<shape id='1' image='SHAPE_1' hole='HOLE' border='BORDER' mask='MASK'/>"
                    "<shape id='2' image='SHAPE_2' hole='HOLE' border='BORDER' mask='MASK'/>"
                    "<shape id='3' image='' hole='' border='' mask=''/>"
                    "</data>");
        files.Write("bonuses.xml",
                    "<data><bonus_glow image='GLOW' min_rot_speed='60' max_rot_speed='180' "
                    "min_scale='0.5' max_scale='1' scale_period='1000'/>"
                    "<bonus id='star' image='BONUS'/></data>");
        files.Write("stripes.xml",
                    "<data><stripe_part image='TILE'/><stripe_hyeroglyphics image='' split='0' "
                    "number='0' offset='0'/></data>");
        LoadConstants(kBoardConstants);
        kx::ShapeLoader_LoadShapesFrom(files.File("shapes.xml"));
        kx::CBonus::LoadBonusesFrom(files.File("bonuses.xml"));
        kx::CStripe::LoadStripeImagesFrom(files.File("stripes.xml"));
        kx::CFillShape::LoadSettings();
    }
    ~BoardTest() override
    {
        kx::PurgeShapes();
        kx::CFillShape::ReleaseSettings();
        kx::CBonus::ResetCatalogue();
        kx::CStripe::ResetDecoration();
        kx::ShapeLoader_Reset();
    }

    // Loads constants rows over the values held (and runs the groups' callbacks).
    void LoadConstants(const std::string& rows)
    {
        std::string xml = "<data>" + rows + "</data>";
        std::replace(xml.begin(), xml.end(), '\'', '"');
        files.Write("constants.xml", xml);
        kx::CConstants::Instance().Load(files.File("constants.xml"));
    }
    // The texts of the boxes shown since the last call.
    std::string Messages() { return qvtest::Messages(messages); }
    static uint32_t Pixel(const Kivo::MemoryImage* image, int x, int y)
    {
        return const_cast<Kivo::MemoryImage*>(image)->GetPixelBits()[y * image->GetWidth() + x];
    }
    // Equal channel by channel within 4: the blits scale by 256ths, so an opaque copy of a
    // colour may come out one step darker.
    static ::testing::AssertionResult Close(uint32_t actual, uint32_t expected)
    {
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((actual >> shift) & 0xFF), e = int((expected >> shift) & 0xFF);
            if (a - e > 4 || e - a > 4)
                return ::testing::AssertionFailure() << std::hex << actual << " is not close to " << expected;
        }
        return ::testing::AssertionSuccess();
    }

    plat::MessageRecorder messages;
};

} // namespace qvtest
