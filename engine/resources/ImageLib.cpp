/*
 * Turns a picture name into a decoded image. LoadColour chooses readers by extension,
 * LoadWithAlpha loads the colour picture and an alpha companion and merges them, and LoadImageFile
 * passes the refusal text on only when nothing loaded.
 */
#include "engine/resources/ImageLib.h"

#include <cctype>
#include <memory>

namespace ImageLib {

std::atomic<uint32_t> AlphaOnlyColour{0xFFFFFF};

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

size_t LastSeparator(const std::string& name)
{
    return name.find_last_of("\\/");
}

Image* LoadColour(const std::string& name, std::string& refusal)
{
    size_t dot = name.rfind('.');
    size_t sep = LastSeparator(name);
    std::string ext, base = name;
    // A dot counts as an extension only after the last separator, so "dir.v2/wall" has none and
    // every reader is tried.
    if (dot != std::string::npos && (sep == std::string::npos || dot > sep)) {
        ext = Lower(name.substr(dot));
        base = name.substr(0, dot);
    }
    struct Reader {
        const char* ext;
        Image* (*read)(const std::string&, std::string*);
    };
    static const Reader kReaders[] = {
        {".tga", ReadTGA}, {".jpg", ReadJPEG},     {".png", ReadPNG},
        {".gif", ReadGIF}, {".j2k", ReadJPEG2000}, {".jp2", ReadJPEG2000},
    };
    for (const Reader& r : kReaders) {
        // The extension is lowercased, and the name opened is the base name plus the reader's own
        // extension, so "Wall.PNG" is read as "Wall.png". An extension no reader knows loads
        // nothing.
        if (!ext.empty() && ext != r.ext)
            continue;
        if (Image* img = r.read(base + r.ext, &refusal))
            return img;
    }
    return nullptr;
}

// The colour picture with its "_" alpha companion merged in (or the companion alone).
Image* LoadWithAlpha(const std::string& fileName, bool lookForAlphaImage, std::string& refusal)
{
    std::unique_ptr<Image> colour(LoadColour(fileName, refusal));
    if (!lookForAlphaImage)
        return colour.release();

    size_t sep = LastSeparator(fileName);
    // For "art/wall" this tries "art/_wall" first, then "art/wall_".
    std::string alphaName =
        sep == std::string::npos ? "_" + fileName : fileName.substr(0, sep + 1) + "_" + fileName.substr(sep + 1);
    std::unique_ptr<Image> alpha(LoadColour(alphaName, refusal));
    if (!alpha)
        alpha.reset(LoadColour(fileName + "_", refusal));
    if (!alpha)
        return colour.release();

    if (colour) {
        // A companion of a different size leaves the colour image unmerged. The low byte (blue) of
        // each companion pixel becomes alpha, so 0xFF336699 gives alpha 0x99.
        if (colour->mWidth == alpha->mWidth && colour->mHeight == alpha->mHeight) {
            size_t n = size_t(colour->mWidth) * colour->mHeight;
            for (size_t i = 0; i < n; ++i)
                colour->mBits[i] = (colour->mBits[i] & 0x00FFFFFF) | (alpha->mBits[i] & 0xFF) << 24;
        }
        return colour.release();
    }
    // With no colour picture, the companion itself is returned, tinted with AlphaOnlyColour.
    uint32_t rgb = AlphaOnlyColour.load() & 0x00FFFFFF;
    size_t n = size_t(alpha->mWidth) * alpha->mHeight;
    for (size_t i = 0; i < n; ++i)
        alpha->mBits[i] = (alpha->mBits[i] & 0xFF) << 24 | rgb;
    return alpha.release();
}

} // namespace

Image* LoadImageFile(const std::string& fileName, bool lookForAlphaImage, std::string* refusal)
{
    // The last picture refused while trying the names; none when an image came of them.
    std::string why;
    Image* img = LoadWithAlpha(fileName, lookForAlphaImage, why);
    if (refusal)
        *refusal = img ? std::string() : why;
    return img;
}

} // namespace ImageLib
