/*
 * Builds movie headers with MovieBytes and checks that ParseMovieFrameSize turns the frame
 * rectangle into a whole-pixel width and height, for both plain and compressed streams. It must
 * report failure for a negative extent, for cut or damaged input and for another signature. The
 * second test checks that a FlashWidget with no player fails to start a movie yet still answers
 * "width" and "height", and answers "" for anything that is not a readable movie.
 */
#include "engine/widgets/MovieHeader.h"

#include "common/MovieBytes.h"
#include "common/TempDir.h"
#include "engine/widgets/FlashWidget.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using qvtest::MovieBytes;

namespace {

TEST(MovieHeader, TheFrameRectangleGivesTheSizeInWholePixels)
{
    const std::string plain = MovieBytes('F', 15, 0, 11000, 0, 8000);
    const std::string packed = MovieBytes('C', 15, 0, 11000, 0, 8000);
    // Expected sizes are extents over 20, cut down: 11000 gives 550; -40 to 2030 gives 2070 / 20 =
    // 103.5, so 103; 0x3FFFFFFF less -0x40000000 gives 2147483647 / 20, so 107374182.
    struct Case {
        const char* what;
        std::string bytes;
        bool read;
        int width, height;
    } cases[] = {
        {"plain", plain, true, 550, 400},
        {"compressed after the first eight bytes", packed, true, 550, 400},
        {"an offset origin and part pixels", MovieBytes('F', 13, -40, 2030, 10, 2029), true, 103, 100},
        {"the widest fields", MovieBytes('C', 31, -0x40000000, 0x3FFFFFFF, 0, 20), true, 107374182, 1},
        {"an empty rectangle", MovieBytes('F', 0, 0, 0, 0, 0), true, 0, 0},
        {"a negative extent", MovieBytes('F', 15, 100, 20, 0, 8000), false, 0, 0},
        {"cut inside the rectangle", plain.substr(0, 12), false, 0, 0},
        {"compressed and cut inside the stream", packed.substr(0, 11), false, 0, 0},
        {"a damaged stream", packed.substr(0, 8) + std::string(20, '\x7f'), false, 0, 0},
        {"another signature", "ZWS" + plain.substr(3), false, 0, 0},
        {"only the prefix", plain.substr(0, 8), false, 0, 0},
        {"nothing", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        Kivo::MovieFrameSize size;
        EXPECT_EQ(Kivo::ParseMovieFrameSize(c.bytes.data(), c.bytes.size(), size), c.read) << c.what;
        // The size is compared only when the parse succeeds.
        if (c.read) {
            EXPECT_EQ(size.width, c.width) << c.what;
            EXPECT_EQ(size.height, c.height) << c.what;
        }
    }
}

// No player exists here: the movie does not play, yet the host answers its declared size.
TEST(MovieHeader, AHostWithoutAPlayerDeclaresTheMoviesSize)
{
    qvtest::TempDir dir;
    std::ofstream(dir.File("stage.swf"), std::ios::binary) << MovieBytes('C', 15, 0, 6400, 0, 2000);
    std::ofstream(dir.File("other.txt"), std::ios::binary) << "not a movie";
    Kivo::FlashWidget w(1, nullptr);
    EXPECT_FALSE(w.StartMovie(dir.File("stage.swf")));
    // 6400 and 2000 over 20 give "320" and "100"; "name" has no declared value.
    EXPECT_EQ(w.GetMovieVariable("width"), "320");
    EXPECT_EQ(w.GetMovieVariable("height"), "100");
    EXPECT_EQ(w.GetMovieVariable("name"), "");
    // A text file, a missing file, the folder itself and an empty path each fail and leave no size
    // behind.
    for (const std::string& none : {dir.File("other.txt"), dir.File("missing.swf"), dir.Path(), std::string()}) {
        EXPECT_FALSE(w.StartMovie(none)) << none;
        EXPECT_EQ(w.GetMovieVariable("width"), "") << none;
    }
}

} // namespace
