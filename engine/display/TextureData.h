#pragma once
// The texture record of a software image drawn in 3D: the image cut into a grid of pieces, each
// one managed texture in one of four formats, refreshed when the image's pixels, size or hints
// change.
#include <cstdint>
#include <vector>

namespace plat {
class DirectDraw;
class Device3D;
class Palette;
class Surface;
} // namespace plat

namespace Kivo {

class D3DInterface;
class MemoryImage;

// Texture format codes (also the bits of the device's offered set).
enum : uint32_t { kTexA8R8G8B8 = 1, kTexA4R4G4B4 = 2, kTexR5G6B5 = 4, kTexPalette8 = 8 };

struct TexturePiece {
    plat::Surface* mSurface = nullptr;
    int32_t mWidth = 0, mHeight = 0;
};

struct TextureData {
    std::vector<TexturePiece> mPieces;
    plat::Palette* mPalette = nullptr;
    int32_t mWidth = 0, mHeight = 0; // the image size the record was built for
    int32_t mColumns = 0, mRows = 0;
    int32_t mPieceWidth = 64, mPieceHeight = 64;
    int32_t mBitsChangedCount = 0;
    int32_t mTexMem = 0;
    float mMaxTotalU = 0, mMaxTotalV = 0;
    uint32_t mPixelFormat = 0;
    uint32_t mImageFlags = 0;

    TextureData() = default;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;
    ~TextureData() { ReleaseTextures(); }

    void Refresh(MemoryImage* image, D3DInterface* d3d, plat::DirectDraw* dd);
    void Build(MemoryImage* image, D3DInterface* d3d, plat::DirectDraw* dd);
    void Layout(MemoryImage* image);
    void ReleaseTextures();
    // The piece holding image point (x, y); width and height come back cut to what remains inside
    // it, with the texture coordinates of that part.
    plat::Surface* GetPiece(int x, int y, int& width, int& height, float& uLeft, float& vTop, float& uRight,
                            float& vBottom) const;
    // Writes the texels back into bits (image width × height words); false when a piece cannot be
    // locked.
    bool CopyToBits(D3DInterface* d3d, uint32_t* bits, int imageWidth, int imageHeight) const;
};

// The piece size rule (bit 2 of hints asks for 64 × 64 pieces).
void GetTextureSize(int& width, int& height, bool powerOfTwo, bool applyLimits, uint32_t hints);
// Entry i of the piece-size table, 0 <= i < 1024.
int PieceSizeFor(int size);

} // namespace Kivo
