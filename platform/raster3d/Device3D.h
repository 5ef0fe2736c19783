#pragma once
// A deterministic software Direct3D-7-style device drawing pre-transformed textured triangles
// and lines into a surface: alpha and saturating additive blending, point and linear texture
// filtering, wrap and clamp addressing, stage-0 texture/diffuse combination, pixel centres on
// whole coordinates with the top-left fill rule, texel centres at (i + 0.5) / size, and a null
// texture reading as opaque white. Every primitive is clipped to the viewport and the target.
// With recording on, each call is logged so tests can check what a caller drew.
#include "platform/raster3d/D3DTypes.h"
#include "platform/raster3d/SpanKernels.h"
#include "platform/raster3d/TexelTap.h"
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
        enum Kind {
            BeginScene,
            EndScene,
            Clear,
            SetRenderState,
            SetTextureStageState,
            SetTexture,
            DrawPrimitive,
            SetRenderTarget,
            SetViewport
        };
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
    // The vectorised span kernels the fast path uses where it can; Plain keeps every fast
    // triangle on the per-pixel fill. False (and no change) when this machine lacks the level.
    bool SetSpanLevel(SpanLevel level);
    // Pixels drawn by the span kernels so far, for tests.
    uint64_t SpanPixels() const { return mSpanPixels; }

protected:
    ~Device3D() override;

private:
    bool Culled(const TLVertex& a, const TLVertex& b, const TLVertex& c, bool flipWinding) const;
    void DrawTriangle(const TLVertex& a, const TLVertex& b, const TLVertex& c, bool flipWinding);
    // Triangles of one primitive, drawn in order; consecutive ones over the same texture
    // mapping (the two halves of a quad) are filled together row by row.
    struct Tri {
        const TLVertex* v[3];
        bool flip;
    };
    void DrawTriangles(const std::vector<Tri>& tris);
    // The span fill of one triangle, or of two together: false, with nothing drawn, when the
    // triangles are not ones it covers (off the fine grid, texture coordinates that do not
    // follow x and y alone, coordinates it cannot prove every pixel rounds alike).
    bool DrawSpans(const Tri& first, const Tri* second);
    // The target's pixel (x, y) for a run of n pixels, with the blend kernel for the texels;
    // null when the run, untextured, is already filled.
    uint32_t* SpanStart(int y, int x, int n, uint32_t diffuse, SpanKernels::BlendFn& blend);
    void SpanRow(int y, int xs, int xe, const AxisTap& rowTap, uint32_t diffuse);
    // Any other flat triangle with the kernels: false, with nothing drawn, when its coordinates
    // are out of the kernels' range.
    bool DrawGeneralSpans(const TLVertex& a, const TLVertex& b, const TLVertex& c);
    void GeneralRun(int y, int first, int n, const TapSetup& setup, double* const edges[3], uint32_t diffuse);
    const uint16_t* FilteredRow(int index);
    void EnsureTexLut();
    // The driver's common case with the state read once per triangle; false when the state is
    // not one it covers.
    bool DrawTriangleFast(const TLVertex& a, const TLVertex& b, const TLVertex& c);
    enum class TexKind { None, Plain8888, Table16, Codec, Palette };
    enum class Blend { Off, Over, Add, AlphaAdd, Other };
    template <bool Linear, Blend B, TexKind K>
    void FastTriangle(const TLVertex& a, const TLVertex& b, const TLVertex& c);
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

    // Taps of the columns and rows of the current triangles.
    TapRun mColumns, mRows;
    // The span fill's state: kernels, the texture as they read it and linearly filtered
    // texture rows.
    const SpanKernels* mKernels = nullptr;
    bool mSpans = false;
    TexLayout mSpanLayout = TexLayout::Argb8888;
    std::vector<Tri> mTris;
    std::vector<double> mEdgeValues[3];
    std::vector<uint16_t> mFiltered[2];
    int mFilteredIndex[2] = {-1, -1};
    int mFilteredNext = 0;
    uint64_t mSpanPixels = 0;
};

} // namespace plat
