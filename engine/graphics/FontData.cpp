/*
 * Loads a bitmap font description, either from a descriptor file through the inherited parser or
 * from an image plus a text file of widths. Load runs ParseFile, which passes each command to
 * ExecuteCommand. That looks up the upper-cased command word in a table of exact parameter counts
 * and handlers. Handlers read parameters through the Read helpers and Converted, which report a
 * parameter-type error on failure. Layers live in mFontLayerList, and later commands find them by
 * upper-cased name through mFontLayerMap and change them in place.
 */
#include "engine/graphics/FontData.h"

#include "engine/core/Numbers.h"
#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/graphics/FontHost.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/fs/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace Kivo {

namespace {

const char kBadParam[] = "Invalid Paramater Type";
const char kSizeMismatch[] = "List Size Mismatch";

// Character parameters must be exactly one byte; longer or empty texts are refused.
bool SingleChar(const std::string& text, unsigned char* out)
{
    if (text.size() != 1)
        return false;
    *out = static_cast<unsigned char>(text[0]);
    return true;
}

const std::string& TextOf(const DataElement* element)
{
    return static_cast<const SingleDataElement*>(element)->mText;
}

} // namespace

FontData::FontData()
{
    // Every character starts mapped to itself; the legacy loader and SetCharMap redirect entries.
    for (int i = 0; i < 256; ++i)
        mCharMap[i] = static_cast<unsigned char>(i);
}

FontData::~FontData()
{
    // Layers release their image handles before the legacy image they may point at goes.
    mFontLayerMap.clear();
    mFontLayerList.clear();
}

void FontData::Release()
{
    // The object must have been allocated with new, and no caller may use it after the last
    // release.
    if (--mRefCount <= 0)
        delete this;
}

bool FontData::Load(FontHost* app, const std::string& fileName)
{
    // A font loads at most once; a failed parse leaves mInitialized false, though Load itself
    // still returns true.
    if (mInitialized)
        return false;
    mApp = app;
    mCurrentLine.clear();
    // The header, the file path for relative image paths, and an empty current line are set before
    // parsing, because ReportError and LayerSetImage read them.
    mFontErrorHeader = "Font Descriptor Error in " + fileName + "\r\n";
    mSourceFile = fileName;
    mInitialized = ParseFile(fileName);
    return true;
}

bool FontData::LoadLegacy(Image* image, const std::string& widthFileName)
{
    if (mInitialized)
        return false;
    // Legacy data goes into the layer with an empty name, so an existing one blocks this load.
    if (mFontLayerMap.count(std::string()) != 0)
        return false;
    FontLayer* layer = AddLayer(std::string(), nullptr);

    if (image != nullptr) {
        // Only a MemoryImage is copied; any other kind of image is replaced by a default
        // MemoryImage. The font owns the copy and the layer points at it.
        if (auto* memory = dynamic_cast<MemoryImage*>(image))
            mLegacyImage = std::make_unique<MemoryImage>(*memory);
        else
            mLegacyImage = std::make_unique<MemoryImage>();
        layer->mImage = mLegacyImage.get();
    }
    const int imageWidth = mLegacyImage ? mLegacyImage->GetWidth() : 0;
    const int imageHeight = mLegacyImage ? mLegacyImage->GetHeight() : 0;
    // Until the widths file gives an ascent, the image height serves as both the default height
    // and the ascent.
    layer->mDefaultHeight = imageHeight;
    layer->mAscent = imageHeight;

    FILE* file = plat::OpenFileForReading(widthFileName);
    // A missing widths file fails after the layer was added, leaving the font uninitialised.
    if (file == nullptr)
        return false;
    mSourceFile = widthFileName;

    int spaceWidth = 0;
    int ascent = 0;
    // The file starts with the space width and the ascent; both must be read for either to be
    // used.
    if (std::fscanf(file, "%d%d", &spaceWidth, &ascent) == 2) {
        layer->mCharData[static_cast<unsigned char>(' ')].mWidth = spaceWidth;
        layer->mAscent = ascent;
    }
    int64_t x = 0;
    for (;;) {
        char c[2] = {};
        int width = 0;
        // Each entry is one non-blank character followed by its width; the loop stops at end of
        // file or when no character can be read.
        if (std::fscanf(file, "%1s%d", c, &width) < 1)
            break;
        FontLayerChar& ch = layer->mCharData[static_cast<unsigned char>(c[0])];
        // The strip position keeps counting every width, but a rectangle never reaches outside
        // the image whatever the file says.
        int64_t left = std::clamp<int64_t>(x, 0, imageWidth);
        // With an image 100 wide, x = 90 and width 20 give a rectangle from 90 of width 10, and x
        // becomes 110; a later width of -5 at x = 10 gives width 0 and moves x back to 5.
        int64_t right = std::clamp<int64_t>(x + width, left, imageWidth);
        ch.mImageRect = Rect(static_cast<int>(left), 0, static_cast<int>(right - left), imageHeight);
        ch.mWidth = width;
        x += width;
    }
    // A letter with no width borrows the other case when that one has a width, so a file listing
    // only 'a' maps 'A' to 'a'. Both loops read widths, not the map, so neither depends on the
    // other.
    for (int c = 'A'; c <= 'Z'; ++c) {
        int lower = c - 'A' + 'a';
        if (layer->mCharData[c].mWidth == 0 && layer->mCharData[lower].mWidth != 0)
            mCharMap[c] = static_cast<unsigned char>(lower);
    }
    for (int c = 'a'; c <= 'z'; ++c) {
        int upper = c - 'a' + 'A';
        if (layer->mCharData[c].mWidth == 0 && layer->mCharData[upper].mWidth != 0)
            mCharMap[c] = static_cast<unsigned char>(upper);
    }
    mInitialized = true;
    std::fclose(file);
    return true;
}

FontLayer* FontData::AddLayer(const std::string& name, const FontLayer* source)
{
    // A new layer is either a copy of source, keeping all its settings, or a blank one; either way
    // it belongs to this font.
    if (source != nullptr)
        mFontLayerList.emplace_back(*source);
    else
        mFontLayerList.emplace_back(this);
    FontLayer* layer = &mFontLayerList.back();
    layer->mFontData = this;
    // On a duplicate name the error is reported, but the new layer still stays in the list and is
    // returned, while the map keeps the earlier layer under that name.
    if (!mFontLayerMap.emplace(name, layer).second)
        ReportError("Layer Already Exists");
    return layer;
}

bool FontData::ElementToLayer(const DataElement* element, FontLayer** layer)
{
    *layer = nullptr;
    if (element->mIsList)
        return false;
    // Names are compared upper-cased, as ReadName stores them. An unknown name reports its own
    // error, and ReadLayer then adds the parameter-type one.
    auto it = mFontLayerMap.find(UpperCased(TextOf(element)));
    if (it == mFontLayerMap.end())
        return ReportError("Undefined Layer");
    *layer = it->second;
    return true;
}

bool FontData::ReportError(const std::string& message)
{
    // Without a host nothing is shown and, unlike the base parser, no message is stored.
    if (mApp == nullptr)
        return false;
    std::string text = mFontErrorHeader + message;
    // While a command is being parsed, mCurrentLine holds its text, so the message adds the line
    // number and the command.
    if (!mCurrentLine.empty())
        text += " on Line " + FormatString("%d:\r\n\r\n", mCurrentLineNum) + mCurrentLine;
    mApp->ShowErrorPopup(text);
    return false;
}

bool FontData::ExecuteCommand(ListDataElement* params)
{
    using Handler = std::function<bool(FontData*, const Elements&)>;
    struct Command {
        size_t count;
        Handler handler;
    };
    // These factories bind a generic handler to one member, so a single handler serves every
    // integer, colour, tag or per-character field.
    auto setInt = [](int FontLayer::*field) {
        return [field](FontData* d, const Elements& p) { return d->CmdLayerSetInt(p, field); };
    };
    auto setColor = [](Color FontLayer::*field) {
        return [field](FontData* d, const Elements& p) { return d->CmdLayerSetColor(p, field); };
    };
    auto addTags = [](std::vector<std::string> FontLayer::*field) {
        return [field](FontData* d, const Elements& p) { return d->CmdLayerAddTags(p, field); };
    };
    auto setCharInt = [](int FontLayerChar::*field) {
        return [field](FontData* d, const Elements& p) { return d->CmdLayerSetCharInts(p, field); };
    };
    // Built once; the lambdas hold only member pointers, so the table never changes.
    static const std::map<std::string, Command> kCommands = {
        {"DEFINE", {3, &FontData::CmdDefine}},
        {"CREATEHORZSPANRECTLIST", {4, &FontData::CmdCreateHorzSpanRectList}},
        {"SETDEFAULTPOINTSIZE", {2, &FontData::CmdSetDefaultPointSize}},
        {"SETCHARMAP", {3, &FontData::CmdSetCharMap}},
        {"CREATELAYER", {2, &FontData::CmdCreateLayer}},
        {"CREATELAYERFROM", {3, &FontData::CmdCreateLayerFrom}},
        {"LAYERREQUIRETAGS", {3, addTags(&FontLayer::mRequiredTags)}},
        {"LAYEREXCLUDETAGS", {3, addTags(&FontLayer::mExcludedTags)}},
        {"LAYERPOINTRANGE", {4, &FontData::CmdLayerPointRange}},
        {"LAYERSETPOINTSIZE", {3, setInt(&FontLayer::mPointSize)}},
        {"LAYERSETHEIGHT", {3, setInt(&FontLayer::mHeight)}},
        {"LAYERSETIMAGE", {3, &FontData::CmdLayerSetImage}},
        {"LAYERSETDRAWMODE", {3, &FontData::CmdLayerSetDrawMode}},
        {"LAYERSETCOLORMULT", {3, setColor(&FontLayer::mColorMult)}},
        {"LAYERSETCOLORADD", {3, setColor(&FontLayer::mColorAdd)}},
        {"LAYERSETASCENT", {3, setInt(&FontLayer::mAscent)}},
        {"LAYERSETASCENTPADDING", {3, setInt(&FontLayer::mAscentPadding)}},
        {"LAYERSETLINESPACINGOFFSET", {3, setInt(&FontLayer::mLineSpacingOffset)}},
        {"LAYERSETOFFSET", {3, &FontData::CmdLayerSetOffset}},
        {"LAYERSETCHARWIDTHS", {4, setCharInt(&FontLayerChar::mWidth)}},
        {"LAYERSETSPACING", {3, setInt(&FontLayer::mSpacing)}},
        {"LAYERSETIMAGEMAP", {4, &FontData::CmdLayerSetImageMap}},
        {"LAYERSETCHAROFFSETS", {4, &FontData::CmdLayerSetCharOffsets}},
        {"LAYERSETKERNINGPAIRS", {4, &FontData::CmdLayerSetKerningPairs}},
        {"LAYERSETBASEORDER", {3, setInt(&FontLayer::mBaseOrder)}},
        {"LAYERSETCHARORDERS", {4, setCharInt(&FontLayerChar::mOrder)}},
    };
    const Elements& p = params->mElementVector;
    // ParseCommand guarantees a first element that is not a list. Matching is case-insensitive:
    // LayerSetHeight Main 12 has three elements and runs setInt for mHeight.
    auto it = kCommands.find(UpperCased(TextOf(p[0].get())));
    if (it == kCommands.end())
        return ReportError("Unknown Command");
    if (p.size() != it->second.count)
        return ReportError("Invalid Number of Parameters");
    return it->second.handler(this, p);
}

// Parameter readers: each reports "Invalid Paramater Type" when the element does not convert.

bool FontData::ReadName(const DataElement* element, std::string* out)
{
    if (element->mIsList)
        return ReportError(kBadParam);
    *out = UpperCased(TextOf(element));
    return true;
}

bool FontData::ReadInt(const DataElement* element, int* out)
{
    if (element->mIsList || !ParseInt(TextOf(element), *out))
        return ReportError(kBadParam);
    return true;
}

bool FontData::ReadLayer(const DataElement* element, FontLayer** out)
{
    if (!ElementToLayer(element, out))
        return ReportError(kBadParam);
    return true;
}

// The outer element must be a list or the name of a defined list. An entry that does not convert
// to integers becomes an empty vector and sets entryInvalid without stopping, so positions still
// match the character list.
bool FontData::ReadListOfIntLists(const DataElement* element, std::vector<std::vector<int>>* out, bool* entryInvalid)
{
    ListDataElement list;
    if (!ElementToList(element, &list))
        return ReportError(kBadParam);
    out->clear();
    for (const auto& child : list.mElementVector) {
        std::vector<int> values;
        if (!ElementToIntList(child.get(), &values)) {
            *entryInvalid = true;
            values.clear();
        }
        out->push_back(std::move(values));
    }
    return true;
}

bool FontData::Converted(bool ok)
{
    return ok ? true : ReportError(kBadParam);
}

bool FontData::CmdDefine(const Elements& p)
{
    // DefineValue refuses such a name silently, so the message is reported here.
    if (p[1]->mIsList || IsLiteralText(TextOf(p[1].get())))
        return ReportError(kBadParam);
    return DefineValue(p[1].get(), p[2].get());
}

bool FontData::CmdCreateHorzSpanRectList(const Elements& p)
{
    std::string name;
    std::vector<int> rect;
    std::vector<int> widths;
    if (!ReadName(p[1].get(), &name))
        return false;
    // rect is (x, y, width, height), and its width is not used.
    if (!Converted(ElementToIntList(p[2].get(), &rect) && rect.size() == 4))
        return false;
    if (!Converted(ElementToIntList(p[3].get(), &widths)))
        return false;
    auto list = std::make_unique<ListDataElement>();
    int x = rect[0];
    // Each width makes one rectangle (x, y, w, height) with x advancing by w, so rect (10, 20, 0,
    // 16) and widths (5, 7) give (10, 20, 5, 16) and (15, 20, 7, 16). The sum wraps as unsigned
    // instead of overflowing.
    for (int w : widths) {
        auto entry = std::make_unique<ListDataElement>();
        for (int v : {x, rect[1], w, rect[3]})
            entry->mElementVector.emplace_back(new SingleDataElement(FormatString("%d", v)));
        list->mElementVector.push_back(std::move(entry));
        x = static_cast<int>(static_cast<unsigned>(x) + static_cast<unsigned>(w));
    }
    // The result goes straight into the define map, replacing any define of that name, ready to be
    // used as a rectangle list later.
    mDefineMap[name] = std::move(list);
    return true;
}

bool FontData::CmdSetDefaultPointSize(const Elements& p)
{
    return ReadInt(p[1].get(), &mDefaultPointSize);
}

bool FontData::CmdSetCharMap(const Elements& p)
{
    std::vector<std::string> from;
    std::vector<std::string> to;
    if (!Converted(ElementToTextList(p[1].get(), &from)) || !Converted(ElementToTextList(p[2].get(), &to)))
        return false;
    // A count mismatch changes nothing; otherwise valid pairs are applied, and the error for
    // invalid ones comes afterwards.
    if (from.size() != to.size())
        return ReportError(kSizeMismatch);
    bool valid = true;
    for (size_t i = 0; i < from.size(); ++i) {
        unsigned char a = 0;
        unsigned char b = 0;
        if (SingleChar(from[i], &a) && SingleChar(to[i], &b))
            mCharMap[a] = b;
        else
            valid = false;
    }
    return valid ? true : ReportError(kBadParam);
}

bool FontData::CmdCreateLayer(const Elements& p)
{
    std::string name;
    if (!ReadName(p[1].get(), &name))
        return false;
    AddLayer(name, nullptr);
    return true;
}

bool FontData::CmdCreateLayerFrom(const Elements& p)
{
    std::string name;
    FontLayer* source = nullptr;
    if (!ReadName(p[1].get(), &name) || !ReadLayer(p[2].get(), &source))
        return false;
    AddLayer(name, source);
    return true;
}

bool FontData::CmdLayerAddTags(const Elements& p, std::vector<std::string> FontLayer::*tags)
{
    FontLayer* layer = nullptr;
    std::vector<std::string> texts;
    if (!ReadLayer(p[1].get(), &layer) || !Converted(ElementToTextList(p[2].get(), &texts)))
        return false;
    for (const auto& tag : texts)
        (layer->*tags).push_back(UpperCased(tag));
    return true;
}

bool FontData::CmdLayerPointRange(const Elements& p)
{
    FontLayer* layer = nullptr;
    int minimum = 0;
    int maximum = 0;
    if (!ReadLayer(p[1].get(), &layer) || !ReadInt(p[2].get(), &minimum) || !ReadInt(p[3].get(), &maximum))
        return false;
    layer->mMinPointSize = minimum;
    layer->mMaxPointSize = maximum;
    return true;
}

bool FontData::CmdLayerSetInt(const Elements& p, int FontLayer::*field)
{
    FontLayer* layer = nullptr;
    int value = 0;
    if (!ReadLayer(p[1].get(), &layer) || !ReadInt(p[2].get(), &value))
        return false;
    layer->*field = value;
    return true;
}

bool FontData::CmdLayerSetImage(const Elements& p)
{
    FontLayer* layer = nullptr;
    std::string file;
    if (!ReadLayer(p[1].get(), &layer))
        return false;
    if (!ElementToText(p[2].get(), &file))
        return ReportError(kBadParam);
    // Image paths are relative to the descriptor's directory.
    std::string path = ResolveRelativePath(file, DirectoryOf(mSourceFile));
    bool loadedNow = false;
    SharedImageHandle image;
    if (mApp != nullptr)
        image = mApp->AcquireSharedImage(path, std::string(), &loadedNow);
    if (image.GetImage() == nullptr)
        return ReportError("Failed to Load Image");
    // The image is palletized only when the host reports through loadedNow that it was loaded by
    // this call.
    if (loadedNow)
        image.GetMemoryImage()->MakePalletized();
    layer->mImage = image;
    return true;
}

bool FontData::CmdLayerSetDrawMode(const Elements& p)
{
    FontLayer* layer = nullptr;
    int mode = 0;
    if (!ReadLayer(p[1].get(), &layer) || !ReadInt(p[2].get(), &mode))
        return false;
    if (mode != 0 && mode != 1)
        return ReportError(kBadParam);
    layer->mDrawMode = mode;
    return true;
}

bool FontData::CmdLayerSetColor(const Elements& p, Color FontLayer::*field)
{
    FontLayer* layer = nullptr;
    Color color;
    if (!ReadLayer(p[1].get(), &layer))
        return false;
    // A colour is either four fractions or a packed integer, as ElementToColor reads them.
    if (!ElementToColor(p[2].get(), &color))
        return ReportError(kBadParam);
    layer->*field = color;
    return true;
}

bool FontData::CmdLayerSetOffset(const Elements& p)
{
    FontLayer* layer = nullptr;
    std::vector<int> offset;
    if (!ReadLayer(p[1].get(), &layer) || !Converted(ElementToIntList(p[2].get(), &offset) && offset.size() == 2))
        return false;
    layer->mOffsetX = offset[0];
    layer->mOffsetY = offset[1];
    return true;
}

bool FontData::CmdLayerSetCharInts(const Elements& p, int FontLayerChar::*field)
{
    FontLayer* layer = nullptr;
    std::vector<std::string> chars;
    std::vector<int> values;
    if (!ReadLayer(p[1].get(), &layer) || !Converted(ElementToTextList(p[2].get(), &chars)) ||
        !Converted(ElementToIntList(p[3].get(), &values)))
        return false;
    // Serves widths and orders. A count mismatch changes nothing, and characters that are not
    // single bytes are skipped and reported after the rest are set.
    if (chars.size() != values.size())
        return ReportError(kSizeMismatch);
    bool valid = true;
    for (size_t i = 0; i < chars.size(); ++i) {
        unsigned char c = 0;
        if (SingleChar(chars[i], &c))
            layer->mCharData[c].*field = values[i];
        else
            valid = false;
    }
    return valid ? true : ReportError(kBadParam);
}

bool FontData::CmdLayerSetImageMap(const Elements& p)
{
    FontLayer* layer = nullptr;
    std::vector<std::string> chars;
    std::vector<std::vector<int>> rects;
    bool valid = true;
    if (!ReadLayer(p[1].get(), &layer) || !Converted(ElementToTextList(p[2].get(), &chars)) ||
        !ReadListOfIntLists(p[3].get(), &rects, &valid))
        return false;
    if (chars.size() != rects.size())
        return ReportError(kSizeMismatch);
    // The layer image must be set before its image map, because every rectangle is checked against
    // it.
    Image* image = layer->mImage.GetImage();
    if (image == nullptr)
        return ReportError("Layer image not set");
    for (size_t i = 0; i < chars.size(); ++i) {
        unsigned char c = 0;
        if (!SingleChar(chars[i], &c) || rects[i].size() != 4) {
            valid = false;
            continue;
        }
        const auto& r = rects[i];
        // Origins must be non-negative and the right and bottom edges must lie within the image;
        // the sums are taken in 64 bits so large values cannot wrap. The first failure aborts,
        // keeping the rectangles already set.
        if (r[0] < 0 || r[1] < 0 || int64_t(r[0]) + r[2] > image->GetWidth() ||
            int64_t(r[1]) + r[3] > image->GetHeight())
            return ReportError("Image rectangle out of bounds");
        layer->mCharData[c].mImageRect = Rect(r[0], r[1], r[2], r[3]);
    }
    int defaultHeight = 0;
    // Covers every character, so offset y 2 with height 14 gives 16; it reflects only offsets set
    // before this command.
    for (const FontLayerChar& ch : layer->mCharData)
        defaultHeight = std::max(defaultHeight, ch.mOffsetY + ch.mImageRect.mHeight);
    layer->mDefaultHeight = defaultHeight;
    return valid ? true : ReportError(kBadParam);
}

bool FontData::CmdLayerSetCharOffsets(const Elements& p)
{
    FontLayer* layer = nullptr;
    std::vector<std::string> chars;
    std::vector<std::vector<int>> offsets;
    bool valid = true;
    if (!ReadLayer(p[1].get(), &layer) || !Converted(ElementToTextList(p[2].get(), &chars)) ||
        !ReadListOfIntLists(p[3].get(), &offsets, &valid))
        return false;
    if (chars.size() != offsets.size())
        return ReportError(kSizeMismatch);
    for (size_t i = 0; i < chars.size(); ++i) {
        unsigned char c = 0;
        // Each offset is an (x, y) pair; malformed entries are skipped and reported at the end.
        if (!SingleChar(chars[i], &c) || offsets[i].size() != 2) {
            valid = false;
            continue;
        }
        layer->mCharData[c].mOffsetX = offsets[i][0];
        layer->mCharData[c].mOffsetY = offsets[i][1];
    }
    return valid ? true : ReportError(kBadParam);
}

bool FontData::CmdLayerSetKerningPairs(const Elements& p)
{
    FontLayer* layer = nullptr;
    std::vector<std::string> pairs;
    std::vector<int> values;
    if (!ReadLayer(p[1].get(), &layer) || !Converted(ElementToTextList(p[2].get(), &pairs)) ||
        !Converted(ElementToIntList(p[3].get(), &values)))
        return false;
    if (pairs.size() != values.size())
        return ReportError(kSizeMismatch);
    bool valid = true;
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (pairs[i].size() != 2) {
            valid = false;
            continue;
        }
        auto first = static_cast<unsigned char>(pairs[i][0]);
        auto second = static_cast<unsigned char>(pairs[i][1]);
        // Only the low byte is kept, read as signed: 200 becomes -56, 300 becomes 44, and -3 stays
        // -3.
        layer->mCharData[first].mKerningOffsets[second] = static_cast<int8_t>(static_cast<uint8_t>(values[i] & 0xFF));
    }
    return valid ? true : ReportError(kBadParam);
}

} // namespace Kivo
