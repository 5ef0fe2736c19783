#pragma once
// Fixtures of the font tests: an application stand-in that serves strip images and records
// popups, strip images made in memory, and an image that records every blit it receives.
#include "engine/graphics/FontHost.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/SharedImageEntry.h"

#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

namespace fonttest {

// A descriptor over a strip of 'a' 5 wide, 'b' 7 and 'c' 9, 16 high, served as "strip.png":
// one layer Main with ascent 12, drawn for 16 points.
inline const char kBaseDescriptor[] = "SetDefaultPointSize 16;\n"
                                      "Define Widths (5 7 9);\n"
                                      "CreateHorzSpanRectList Rects (0 0 0 16) Widths;\n"
                                      "CreateLayer Main;\n"
                                      "LayerSetImage Main 'strip.png';\n"
                                      "LayerSetImageMap Main ('a' 'b' 'c') Rects;\n"
                                      "LayerSetCharWidths Main ('a' 'b' 'c') Widths;\n"
                                      "LayerSetAscent Main 12;\n"
                                      "LayerSetPointSize Main 16;\n";

// A strip of characters side by side, each a solid colour, height h.
inline std::unique_ptr<Kivo::MemoryImage> MakeStrip(const std::vector<int>& widths, int h,
                                                    const std::vector<uint32_t>& colors)
{
    int total = 0;
    for (int w : widths)
        total += w;
    auto image = std::make_unique<Kivo::MemoryImage>();
    image->ResetToSize(total, h);
    uint32_t* bits = image->GetPixelBits();
    int x = 0;
    for (size_t i = 0; i < widths.size(); ++i) {
        for (int y = 0; y < h; ++y)
            for (int dx = 0; dx < widths[i]; ++dx)
                bits[y * total + x + dx] = colors[i % colors.size()];
        x += widths[i];
    }
    image->MarkBitsChanged();
    return image;
}

class FakeFontHost : public Kivo::FontHost {
public:
    // Serves the image for any requested path whose file name is name.
    void AddImage(const std::string& name, std::unique_ptr<Kivo::MemoryImage> image)
    {
        auto entry = std::make_unique<Kivo::SharedImageEntry>();
        entry->mImage = image.get();
        mImages[name] = std::move(image);
        mEntries[name] = std::move(entry);
    }

    Kivo::SharedImageHandle AcquireSharedImage(const std::string& path, const std::string& /*variant*/,
                                               bool* loadedNow) override
    {
        mRequested.push_back(path);
        std::string name = path.substr(path.find_last_of("\\/") + 1);
        auto it = mEntries.find(name);
        if (it == mEntries.end())
            return Kivo::SharedImageHandle();
        *loadedNow = mLoaded.insert(name).second;
        return Kivo::SharedImageHandle(it->second.get());
    }

    void ShowErrorPopup(const std::string& message) override { mPopups.push_back(message); }

    std::map<std::string, std::unique_ptr<Kivo::MemoryImage>> mImages;
    std::map<std::string, std::unique_ptr<Kivo::SharedImageEntry>> mEntries;
    std::set<std::string> mLoaded;
    std::vector<std::string> mRequested;
    std::vector<std::string> mPopups;
};

// Records the blits a drawing context hands it instead of drawing.
class RecordingImage : public Kivo::Image {
public:
    struct Blit {
        Kivo::Image* src;
        int x, y;
        Kivo::Rect srcRect;
        Kivo::Color color;
        int drawMode;
    };

    RecordingImage(int w = 4000, int h = 1000)
    {
        mWidth = w;
        mHeight = h;
    }

    void BlitImage(Kivo::Image* src, int x, int y, const Kivo::Rect& srcRect, const Kivo::Color& color,
                   int drawMode) override
    {
        mBlits.push_back({src, x, y, srcRect, color, drawMode});
    }

    std::vector<Blit> mBlits;
};

} // namespace fonttest
