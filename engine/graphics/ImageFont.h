#pragma once
// The layered bitmap font: chooses the active layers of its shared descriptor data for its point
// size, scale and tags, scales their character strips when needed, measures with kerning and
// draws each character's pieces sorted into 256 order buckets.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "engine/core/CriticalLock.h"
#include "engine/graphics/Font.h"

namespace Kivo {

class FontData;
class FontHost;
class FontLayer;
class Image;

class ActiveFontLayer {
public:
    ActiveFontLayer() = default;
    // A copy that owns its image gets a duplicate image of its own.
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    virtual ~ActiveFontLayer();

    FontLayer* mBaseFontLayer = nullptr;
    Image* mScaledImage = nullptr;
    bool mOwnsImage = false;
    Rect mScaledCharImageRects[256];
};

struct FontDrawCommand {
    Image* mImage = nullptr;
    int mDestX = 0;
    int mDestY = 0;
    Rect mSrcRect;
    int mDrawMode = -1;
    Color mColor;
    FontDrawCommand* mNext = nullptr;
};

// Guards the draw-command pool and order buckets that every image font draws through.
extern CriticalLock gFontDrawLock;

class ImageFont : public Font {
public:
    static constexpr int kDrawCommandPoolSize = 4096;

    ImageFont(FontHost* app, const std::string& descriptorFileName);
    // The older format: an image of characters side by side and a text file of widths.
    ImageFont(Image* image, const std::string& widthFileName);
    ImageFont(const ImageFont& other);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    int StringWidth(const std::string& text) override;
    int CharWidth(char c) override;
    int CharWidthKern(char c, char previous) override;
    void DrawText(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip) override;
    Font* Clone() override;

    virtual void BuildActiveLayers();
    // Draws; rects (when given) receives each piece's rectangle and width the advance.
    virtual void DrawTextLayered(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                 const Rect& clip, std::vector<Rect>* rects, int* width);
    virtual void SetPointSize(int pointSize);
    virtual int GetPointSize();
    virtual void SetScale(double scale);
    virtual int GetDefaultPointSize();
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag);
    virtual std::string GetDefineText(const std::string& name);
    virtual void EnsureActiveLayers();

    // Whether the descriptor loaded; a font over data that did not load measures 0 and draws nothing.
    bool IsLoaded() const;

    FontData* mFontData;
    int mPointSize = 0;
    std::vector<std::string> mTagVector;
    bool mActiveListValid = false;
    std::list<ActiveFontLayer> mActiveLayerList;
    double mScale = 1.0;

private:
    // Numerator and denominator of the factor that scales the layer's values for this font.
    void LayerFactor(const FontLayer& layer, double* num, double* den) const;
    int Scaled(const FontLayer& layer, int64_t value) const;
};

} // namespace Kivo
