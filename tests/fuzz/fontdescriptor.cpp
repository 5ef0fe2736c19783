// Font descriptors are outside input: run one as an image font's data, then measure and draw
// with the font at a few sizes, scales and tags.
#include "FuzzFile.h"
#include "engine/graphics/FontData.h"
#include "engine/graphics/FontHost.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SharedImageEntry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// Serves one small strip for every image a descriptor names.
class StripHost : public Kivo::FontHost {
public:
    StripHost()
    {
        mStrip.ResetToSize(24, 12);
        uint32_t* bits = mStrip.GetPixelBits();
        for (int i = 0; i < 24 * 12; ++i)
            bits[i] = (i % 3) ? 0xFFFFFFFFu : 0x80FF0000u;
        mStrip.MarkBitsChanged();
        mEntry.mImage = &mStrip;
    }

    Kivo::SharedImageHandle AcquireSharedImage(const std::string& path, const std::string&, bool* loadedNow) override
    {
        *loadedNow = false;
        if (path.find("missing") != std::string::npos)
            return Kivo::SharedImageHandle();
        return Kivo::SharedImageHandle(&mEntry);
    }

    void ShowErrorPopup(const std::string&) override { }

private:
    Kivo::MemoryImage mStrip;
    Kivo::SharedImageEntry mEntry;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parser reads files; each input goes to one scratch file.
    static const FuzzScratchFile scratch("font.txt");
    const std::string& path = scratch.Path();
    static StripHost host;
    if (!scratch.Write(data, size))
        return 0;

    Kivo::ImageFont font(&host, path);
    Kivo::MemoryImage target;
    target.ResetToSize(64, 32);
    Kivo::Graphics g(&target);
    const std::string text = "abc Hello\xe9\x80";
    for (int step = 0; step < 3; ++step) {
        font.StringWidth(text);
        font.DrawText(&g, 2, 20, text, Kivo::Color::White, Kivo::Rect(0, 0, 64, 32));
        font.SetPointSize(step == 0 ? 8 : 40);
        font.SetScale(step == 1 ? 0.5 : 1.5);
        font.AddTag(step == 0 ? "bold" : "shadow");
    }
    std::unique_ptr<Kivo::Font> copy(font.Clone());
    copy->StringWidth(text);
    return 0;
}
