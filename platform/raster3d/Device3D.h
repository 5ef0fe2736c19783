#pragma once
// A deterministic software Direct3D-7-style device drawing pre-transformed textured triangles
// and lines into a surface: alpha and saturating additive blending, point and linear texture
// filtering, wrap and clamp addressing, stage-0 texture/diffuse combination, pixel centres on
// whole coordinates with the top-left fill rule, texel centres at (i + 0.5) / size, and a null
// texture reading as opaque white. Every primitive is clipped to the viewport and the target.
// With recording on, each call is logged so tests can check what a caller drew.
#include "platform/raster3d/D3DTypes.h"
#include "platform/raster3d/TriangleWalker.h"
#include "platform/dx/DxResult.h"
#include "platform/surface/RefCounted.h"
#include "platform/surface/PixelCodec.h"
#include "platform/surface/Surface.h"

#include <functional>
#include <vector>

namespace plat {

class Device3D : public RefCounted {
public:
    struct Command {
        enum Kind { BeginScene, EndScene, Clear, SetRenderState, SetTextureStageState, SetTexture, DrawPrimitive,
                    SetRenderTarget, SetViewport };
        Kind kind = BeginScene;
        uint32_t a = 0, b = 0, c = 0; // state and value; primitive kind and flags; clear colour
        const Surface* texture = nullptr;
        std::vector<TLVertex> vertices;
    };

    Device3D(Surface* target, const DeviceDesc& caps, std::vector<PixelFormat> textureFormats, bool record);

    HRESULT GetCaps(DeviceDesc* out) const;
    HRESULT EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const;
    HRESULT SetRenderTarget(Surface* target, uint32_t flags = 0);
    HRESULT SetViewport(const Viewport& viewport);
    HRESULT Clear(uint32_t count, const SurfaceRect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT SetRenderState(uint32_t state, uint32_t value);
    HRESULT GetRenderState(uint32_t state, uint32_t* value) const;
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    HRESULT GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const;
    HRESULT SetTexture(uint32_t stage, Surface* texture);
    HRESULT DrawPrimitive(uint32_t kind, uint32_t fvf, const void* vertices, uint32_t count, uint32_t flags);

    Surface* Target() const { return mTarget; }
    const std::vector<Command>& Log() const { return mLog; }
    void ClearLog() { mLog.clear(); }
    void SetRecording(bool on) { mRecord = on; }
    // The specialised triangle fill for the common states; off, every pixel takes the general
    // path (tests compare the two).
    void SetFastPath(bool on) { mFastAllowed = on; }

protected:
    ~Device3D() override;

private:
    void DrawTriangle(const TLVertex& a, const TLVertex& b, const TLVertex& c, bool flipWinding);
    // The driver's common case with the state read once per triangle; false when the state is
    // not one it covers.
    bool DrawTriangleFast(const TLVertex& a, const TLVertex& b, const TLVertex& c);
    enum class TexKind { None, Plain8888, Table16, Codec, Palette };
    enum class Blend { Off, Over, Add, AlphaAdd, Other };
    template <bool Linear, Blend B, TexKind K>
    void FastTriangle(const TLVertex& a, const TLVertex& b, const TLVertex& c);
    // Texels (and the linear filter's weight) along one axis of the texture.
    struct AxisTap {
        int i0 = 0, i1 = 0;
        uint32_t w = 0;
        bool ok = false;
    };
    template <class Tap>
    static AxisTap CertifiedTap(const TLVertex& a, const TLVertex& b, const TLVertex& c, double x, double y,
                                bool alongX, Tap tap, int size);
    std::vector<AxisTap> mColumnTaps;
    void DrawLine(const TLVertex& a, const TLVertex& b);
    void ShadePixel(int x, int y, uint32_t diffuse, float u, float v);
    uint32_t Sample(float u, float v) const;
    uint32_t Texel(int x, int y) const;
    ClipBox Clip() const;
    void Record(Command::Kind kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0);

    Surface* mTarget = nullptr;
    Surface* mTexture = nullptr;
    DeviceDesc mCaps;
    std::vector<PixelFormat> mTextureFormats;
    Viewport mViewport;
    bool mViewportSet = false;
    bool mInScene = false;
    bool mRecord = false;
    uint32_t mRender[kRenderStateCount] = {};
    uint32_t mStage[kStageStateCount] = {};
    std::vector<Command> mLog;
    // Set up for each primitive: the locked target, the texture's memory and the blend kind.
    void Prepare();
    bool mFast = false, mFastAllowed = true;
    // Channel products with the last flat diffuse colour, alpha, red, green, blue.
    uint32_t mModDiffuse = 0xFFFFFFFFu;
    uint8_t mMod[4][256];
    enum class Stage { ModulateTexture, Texture, Diffuse, Other };
    static Stage Classify(uint32_t op, uint32_t arg1, uint32_t arg2);
    uint32_t Combine(Stage stage, uint32_t op, uint32_t arg1, uint32_t arg2, uint32_t tex, uint32_t diffuse) const;
    Stage mColorStage = Stage::Other, mAlphaStage = Stage::Other;
    bool mTexPlain8888 = false, mTargetPlain8888 = false;
    SurfaceDesc mLocked;
    PixelCodec mTargetCodec;
    PixelCodec mTexCodec;
    PixelFormat mTargetFormat, mTexFormat;
    bool mTargetCodecMade = false, mTexCodecMade = false;
    // Every 16-bit texel value of mTexFormat decoded, made when the fast path first needs it.
    std::vector<uint32_t> mTexLut;
    uint32_t mTexPalette[256] = {};
    const uint8_t* mTexBits = nullptr;
    int mTexPitch = 0, mTexW = 0, mTexH = 0;
    uint32_t mTexBytes = 0;
    bool mTexPalettized = false, mLinear = false;
    Blend mBlend = Blend::Off;
};

} // namespace plat
