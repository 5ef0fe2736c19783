/*
 * Renders text from bitmap font layers kept in descriptor data that copies of a font share through
 * Retain and Release. Each font picks the active layers matching its point size and upper-cased
 * tags. When scale or size differ from a layer's own, it scales that layer's glyphs into a strip
 * image the font owns. Changing size, scale or tags only marks the layer list stale, and
 * EnsureActiveLayers rebuilds it before measuring or drawing. Drawing records one command per
 * glyph piece per layer in a shared fixed pool, threads them into 256 order buckets, and draws the
 * buckets lowest first under gFontDrawLock.
 */
#include "engine/graphics/ImageFont.h"

#include "engine/core/Text.h"
#include "engine/graphics/FontData.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace Kivo {

// Serializes DrawTextLayered, because the command pool and bucket heads below are global.
CriticalLock gFontDrawLock;

namespace {

// A scaled strip larger than this is not built (a descriptor could ask for any factor); the
// layer then measures but draws nothing.
constexpr int64_t kMaxScaledStripPixels = int64_t(1) << 26;
// Side and area are both bounded. Example: a strip 32767 wide and 4096 tall passes the side test
// but exceeds 2^26 pixels, so no strip is built.
constexpr int64_t kMaxScaledStripSide = 32767;
// Pieces placed further out than this cannot be visible and are not handed to the context.
constexpr int kPieceFarAway = 1 << 28;

// Draw-command pool and order buckets, shared by every image font under gFontDrawLock.
FontDrawCommand gDrawPool[ImageFont::kDrawCommandPoolSize];
// Head and tail of each bucket's singly linked list. The tail lets appends keep insertion order.
FontDrawCommand* gBucketFirst[256];
FontDrawCommand* gBucketLast[256];

int CapChannel(int mult, int color, int add)
{
    // Scales a channel by mult / 255 and then adds, capped above at 255. Example: mult 128, colour
    // 200, add 10 gives 25600 / 255 = 100, plus 10, which is 110.
    return static_cast<int>(std::min<int64_t>(255, int64_t(mult) * color / 255 + add));
}

// Widths and offsets come from descriptor files: sums saturate instead of overflowing.
int Saturated(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// A strip the layer owns is duplicated so that each copy deletes its own. A borrowed layer image
// is shared as a pointer.
ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other)
    : mBaseFontLayer(other.mBaseFontLayer), mScaledImage(other.mScaledImage), mOwnsImage(other.mOwnsImage)
{
    std::copy(std::begin(other.mScaledCharImageRects), std::end(other.mScaledCharImageRects),
              std::begin(mScaledCharImageRects));
    if (mOwnsImage && mScaledImage != nullptr)
        mScaledImage = new MemoryImage(*static_cast<MemoryImage*>(other.mScaledImage));
}

ActiveFontLayer::~ActiveFontLayer()
{
    if (mOwnsImage)
        delete mScaledImage;
}

// Point size starts at the descriptor's default, and layers are built at once. The Retain here is
// balanced by the Release in the destructor.
ImageFont::ImageFont(FontHost* app, const std::string& descriptorFileName) : mFontData(new FontData())
{
    mFontData->Retain();
    mFontData->Load(app, descriptorFileName);
    mPointSize = mFontData->mDefaultPointSize;
    BuildActiveLayers();
    mActiveListValid = true;
}

ImageFont::ImageFont(Image* image, const std::string& widthFileName) : mFontData(new FontData())
{
    mFontData->Retain();
    mFontData->LoadLegacy(image, widthFileName);
    // Point size 0 lets a layer pass the size test only if its minimum is at most 0.
    mPointSize = 0;
    BuildActiveLayers();
    mActiveListValid = true;
}

// The shared data gains one more reference. If the source's list is stale, the copy starts with an
// empty list, and the copied flag makes EnsureActiveLayers rebuild it.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other), mFontData(other.mFontData), mPointSize(other.mPointSize), mTagVector(other.mTagVector),
      mActiveListValid(other.mActiveListValid), mScale(other.mScale)
{
    mFontData->Retain();
    if (mActiveListValid) {
        for (const ActiveFontLayer& active : other.mActiveLayerList)
            mActiveLayerList.emplace_back(active);
    }
}

ImageFont::~ImageFont()
{
    // Active layers are dropped before the release because each one points at a layer inside the
    // shared data.
    mActiveLayerList.clear();
    mFontData->Release();
}

Font* ImageFont::Clone()
{
    return new ImageFont(*this);
}

bool ImageFont::IsLoaded() const
{
    return mFontData->mInitialized;
}

// A sized layer scales by mPointSize * mScale / layer size, and a size-0 layer scales by mScale
// alone. Example: a font at 24 points and scale 1 with a 12-point layer gives 24 / 12, a factor of
// 2.
void ImageFont::LayerFactor(const FontLayer& layer, double* num, double* den) const
{
    if (layer.mPointSize != 0) {
        *num = mPointSize * mScale;
        *den = layer.mPointSize;
    } else {
        *num = mScale;
        *den = 1;
    }
}

int ImageFont::Scaled(const FontLayer& layer, int64_t value) const
{
    double num = 0;
    double den = 1;
    LayerFactor(layer, &num, &den);
    // The conversion truncates toward zero. Example: 7 at factor 1.5 is 10.5, which gives 10. A
    // NaN fails the first test and yields INT32_MIN.
    double v = static_cast<double>(value) * num / den;
    // Out-of-range factors from a descriptor saturate instead of overflowing.
    if (!(v > -2147483648.0))
        return INT32_MIN;
    if (!(v < 2147483647.0))
        return INT32_MAX;
    return static_cast<int>(v);
}

void ImageFont::BuildActiveLayers()
{
    // With uninitialized data, both the list and the metrics are left as they were.
    if (!mFontData->mInitialized)
        return;
    mActiveLayerList.clear();
    mAscent = 0;
    mAscentPadding = 0;
    mHeight = 0;
    mLineSpacingOffset = 0;
    bool first = true;

    for (FontLayer& layer : mFontData->mFontLayerList) {
        if (mPointSize < layer.mMinPointSize)
            continue;
        // A maximum of -1 means the layer has no upper size bound.
        if (layer.mMaxPointSize != -1 && mPointSize > layer.mMaxPointSize)
            continue;
        // Every required tag must be among the font's tags, and none of the font's tags may be
        // excluded by the layer. The match is exact, while AddTag stores tags upper-cased.
        bool tagsOk = std::all_of(layer.mRequiredTags.begin(), layer.mRequiredTags.end(), [&](const std::string& t) {
            return std::find(mTagVector.begin(), mTagVector.end(), t) != mTagVector.end();
        });
        tagsOk = tagsOk && std::none_of(mTagVector.begin(), mTagVector.end(), [&](const std::string& t) {
                     return std::find(layer.mExcludedTags.begin(), layer.mExcludedTags.end(), t) !=
                         layer.mExcludedTags.end();
                 });
        if (!tagsOk)
            continue;

        mActiveLayerList.emplace_back();
        ActiveFontLayer& active = mActiveLayerList.back();
        active.mBaseFontLayer = &layer;
        // No scaling is needed here, so the layer's image and glyph rectangles are borrowed as
        // they are.
        if (mScale == 1.0 && (layer.mPointSize == 0 || layer.mPointSize == mPointSize)) {
            active.mScaledImage = layer.mImage.GetImage();
            for (int c = 0; c < 256; ++c)
                active.mScaledCharImageRects[c] = layer.mCharData[c].mImageRect;
        } else {
            // Scaled glyph cells are laid left to right in one row. Example: glyphs 10 and 6 wide
            // at factor 1.5 become 15 and 9, placed at x 0 and x 15. The strip is then 24 wide and
            // as tall as the tallest cell.
            int64_t x = 0;
            int64_t tallest = 0;
            for (int c = 0; c < 256; ++c) {
                const Rect& src = layer.mCharData[c].mImageRect;
                int w = std::max(0, Scaled(layer, src.mWidth));
                int h = std::max(0, Scaled(layer, src.mHeight));
                active.mScaledCharImageRects[c] = Rect(static_cast<int>(std::min<int64_t>(x, INT32_MAX)), 0, w, h);
                x += w;
                tallest = std::max<int64_t>(tallest, h);
            }
            Image* source = layer.mImage.GetImage();
            if (x <= kMaxScaledStripSide && tallest <= kMaxScaledStripSide && x * tallest <= kMaxScaledStripPixels) {
                auto* strip = new MemoryImage();
                strip->ResetToSize(static_cast<int>(x), static_cast<int>(tallest));
                active.mScaledImage = strip;
                active.mOwnsImage = true;
                if (source != nullptr) {
                    // A temporary context on the strip stretches each glyph from its source
                    // rectangle into its scaled cell.
                    Graphics g(strip);
                    for (int c = 0; c < 256; ++c)
                        g.DrawImage(source, active.mScaledCharImageRects[c], layer.mCharData[c].mImageRect);
                }
                strip->MakePalletized();
            }
        }

        // Font ascent and height take the largest value across layers, padding the smallest, and
        // line spacing the largest. The first layer seeds padding and spacing, so the starting 0
        // never wins a min or max against them.
        int ascent = Scaled(layer, layer.mAscent);
        int height = Scaled(layer, layer.mHeight != 0 ? layer.mHeight : layer.mDefaultHeight);
        int padding = Scaled(layer, layer.mAscentPadding);
        int spacing = Scaled(layer, layer.mLineSpacingOffset);
        mAscent = std::max(mAscent, ascent);
        mHeight = std::max(mHeight, height);
        mAscentPadding = first ? padding : std::min(mAscentPadding, padding);
        mLineSpacingOffset = first ? spacing : std::max(mLineSpacingOffset, spacing);
        first = false;
    }
}

void ImageFont::EnsureActiveLayers()
{
    if (mActiveListValid)
        return;
    BuildActiveLayers();
    mActiveListValid = true;
}

int ImageFont::StringWidth(const std::string& text)
{
    int64_t width = 0;
    char previous = 0;
    // Each character is kerned against the one before it. The first character, and any character
    // following a '\0', gets no kerning.
    for (char c : text) {
        width += CharWidthKern(c, previous);
        previous = c;
    }
    return Saturated(width);
}

int ImageFont::CharWidth(char c)
{
    return CharWidthKern(c, 0);
}

// Both codes pass through the character map. The result is the largest width plus kerning and
// spacing across layers, and since it starts at 0 it never goes negative. With no active layers,
// the width is 0.
int ImageFont::CharWidthKern(char c, char previous)
{
    EnsureActiveLayers();
    const unsigned char* map = mFontData->mCharMap;
    unsigned char code = map[static_cast<unsigned char>(c)];
    unsigned char prev = static_cast<unsigned char>(previous);
    if (prev != 0)
        prev = map[prev];
    int result = 0;
    for (const ActiveFontLayer& active : mActiveLayerList) {
        const FontLayer& layer = *active.mBaseFontLayer;
        int w = Scaled(layer, layer.mCharData[code].mWidth);
        int k = prev == 0 ? 0 : Scaled(layer, int64_t(layer.mCharData[prev].mKerningOffsets[code]) + layer.mSpacing);
        result = std::max(result, Saturated(int64_t(w) + k));
    }
    return result;
}

void ImageFont::DrawText(Graphics* g, int x, int y, const std::string& text, const Color& color, const Rect& clip)
{
    DrawTextLayered(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawTextLayered(Graphics* g, int x, int y, const std::string& text, const Color& color,
                                const Rect& /*clip*/, std::vector<Rect>* rects, int* width)
{
    ScopedLock lock(gFontDrawLock);
    // Buckets still hold commands from the previous call, so they are emptied on every call.
    std::fill(std::begin(gBucketFirst), std::end(gBucketFirst), nullptr);
    std::fill(std::begin(gBucketLast), std::end(gBucketLast), nullptr);
    int used = 0;
    if (rects != nullptr)
        rects->clear();

    // The rects list has already been cleared, so an unloaded font reports no pieces and a width
    // of 0.
    if (!mFontData->mInitialized) {
        if (width != nullptr)
            *width = 0;
        return;
    }

    EnsureActiveLayers();
    const bool tinted = g->GetTintImages();
    // Tinting is forced on so that each piece's colour, set through SetColor, reaches the image
    // draw. The caller's setting is restored at the end.
    g->SetTintImages(true);

    const unsigned char* map = mFontData->mCharMap;
    int64_t pen = x;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = map[static_cast<unsigned char>(text[i])];
        // Kerning looks ahead to the next character, so the last character of the string gets
        // none.
        unsigned char next = i + 1 < text.size() ? map[static_cast<unsigned char>(text[i + 1])] : 0;
        // The pen advances by the widest layer's width plus kerning for this character.
        int64_t advance = pen;
        for (ActiveFontLayer& active : mActiveLayerList) {
            // Once the pool holds kDrawCommandPoolSize commands, no further pieces are recorded.
            if (used == kDrawCommandPoolSize)
                break;
            const FontLayer& layer = *active.mBaseFontLayer;
            const FontLayerChar& ch = layer.mCharData[c];
            int destX = Saturated(pen + Scaled(layer, int64_t(ch.mOffsetX) + layer.mOffsetX));
            // The glyph top sits above the baseline y by the scaled ascent minus the offsets.
            // Example: ascent 20, char offset 2, layer offset 0, factor 1 and y 100 give 82.
            int destY = Saturated(y - int64_t(Scaled(layer, int64_t(layer.mAscent) - ch.mOffsetY - layer.mOffsetY)));
            int w = Scaled(layer, ch.mWidth);
            int k = next == 0 ? 0 : Scaled(layer, int64_t(ch.mKerningOffsets[next]) + layer.mSpacing);
            Color pieceColor(CapChannel(layer.mColorMult.mRed, color.mRed, layer.mColorAdd.mRed),
                             CapChannel(layer.mColorMult.mGreen, color.mGreen, layer.mColorAdd.mGreen),
                             CapChannel(layer.mColorMult.mBlue, color.mBlue, layer.mColorAdd.mBlue),
                             CapChannel(layer.mColorMult.mAlpha, color.mAlpha, layer.mColorAdd.mAlpha));
            // The combined order is shifted by 128 into a bucket. Example: -5 plus 0 lands in
            // bucket 123, and orders outside -128..127 clamp to 0 or 255.
            int bucket = std::clamp(ch.mOrder + layer.mBaseOrder + 128, 0, 255);

            FontDrawCommand& cmd = gDrawPool[used++];
            cmd.mImage = active.mScaledImage;
            cmd.mDestX = destX;
            cmd.mDestY = destY;
            cmd.mSrcRect = active.mScaledCharImageRects[c];
            cmd.mDrawMode = layer.mDrawMode;
            cmd.mColor = pieceColor;
            cmd.mNext = nullptr;
            // Appending at the tail keeps pieces within a bucket in string order, with layers in
            // list order.
            if (gBucketLast[bucket] != nullptr)
                gBucketLast[bucket]->mNext = &cmd;
            else
                gBucketFirst[bucket] = &cmd;
            gBucketLast[bucket] = &cmd;

            // A rectangle is reported even for pieces that are later skipped because they have no
            // image or lie far away.
            if (rects != nullptr)
                rects->emplace_back(destX, destY, cmd.mSrcRect.mWidth, cmd.mSrcRect.mHeight);
            advance = std::max<int64_t>(advance, pen + w + k);
        }
        pen = advance;
    }
    if (width != nullptr)
        *width = Saturated(pen - x);

    const Color savedColor = g->GetColor();
    // Buckets are drawn lowest first. Each command applies its own colour, and its own draw mode
    // unless that is -1; the mode is restored after each piece.
    for (int bucket = 0; bucket < 256; ++bucket) {
        for (FontDrawCommand* cmd = gBucketFirst[bucket]; cmd != nullptr; cmd = cmd->mNext) {
            int savedMode = g->GetDrawMode();
            if (cmd->mDrawMode != -1)
                g->SetDrawMode(cmd->mDrawMode);
            g->SetColor(cmd->mColor);
            if (cmd->mImage != nullptr && std::abs(int64_t(cmd->mDestX)) < kPieceFarAway &&
                std::abs(int64_t(cmd->mDestY)) < kPieceFarAway)
                g->DrawImage(cmd->mImage, cmd->mDestX, cmd->mDestY, cmd->mSrcRect);
            g->SetDrawMode(savedMode);
        }
    }
    g->SetColor(savedColor);
    g->SetTintImages(tinted);
}

void ImageFont::SetPointSize(int pointSize)
{
    // The new size takes effect only when the list is rebuilt on next use.
    mPointSize = pointSize;
    mActiveListValid = false;
}

int ImageFont::GetPointSize()
{
    return mPointSize;
}

void ImageFont::SetScale(double scale)
{
    mScale = scale;
    mActiveListValid = false;
}

int ImageFont::GetDefaultPointSize()
{
    return mFontData->mDefaultPointSize;
}

bool ImageFont::AddTag(const std::string& tag)
{
    // HasTag compares upper-cased, so a tag differing from an existing one only in case is refused
    // as a duplicate.
    if (HasTag(tag))
        return false;
    mTagVector.push_back(UpperCased(tag));
    mActiveListValid = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag)
{
    auto it = std::find(mTagVector.begin(), mTagVector.end(), UpperCased(tag));
    if (it == mTagVector.end())
        return false;
    mTagVector.erase(it);
    mActiveListValid = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag)
{
    return std::find(mTagVector.begin(), mTagVector.end(), UpperCased(tag)) != mTagVector.end();
}

std::string ImageFont::GetDefineText(const std::string& name)
{
    DataElement* value = mFontData->FindDefine(name);
    // A missing define gives an empty string.
    return value == nullptr ? std::string() : DescParser::FormatElement(value);
}

} // namespace Kivo
