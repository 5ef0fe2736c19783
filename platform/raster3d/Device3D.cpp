/*
 * Emulates a Direct3D 7 device in software on top of a Surface. Setter calls store render states
 * and texture-stage states in flat arrays, and when recording is on, each call is appended to mLog
 * before it is validated. The target and texture surfaces are held by reference count.
 * DrawPrimitive needs a scene opened by BeginScene. It locks the target, runs Prepare to turn the
 * states into cached decisions (codec tables, stage classes, blend mode, fast path, span kernels),
 * then rasterises points, lines or triangles. Flat-coloured triangles that meet the fast
 * conditions go through the FastTriangle templates. Everything else is shaded pixel by pixel
 * through Sample, Combine and ShadePixel.
 */
#include "platform/raster3d/Device3D.h"

#include "platform/raster3d/TriangleWalker.h"
#include "platform/surface/Palette.h"
#include "platform/surface/PixelCodec.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstring>
#include <type_traits>

namespace plat {

namespace {

inline uint32_t Channel(uint32_t c, int shift)
{
    // Colours are 0xAARRGGBB, so shift 24 selects alpha, 16 red, 8 green and 0 blue.
    return (c >> shift) & 0xFF;
}
inline uint32_t Mul255(uint32_t a, uint32_t b)
{
    // Multiplies two 0..255 values and rescales the product to 0..255 with rounding. For example,
    // 200 and 128 give (25600 + 127) / 255 = 100.
    return (a * b + 127) / 255;
}

// (c * k + 127) / 255 for every byte c of x, two bytes per multiplication.
inline uint32_t ScaleBytes(uint32_t x, uint32_t k)
{
    // Red and blue sit 16 bits apart in the 0xFF00FF lanes, and 255 * 255 fits in 16 bits, so one
    // multiply scales both without overlap. Adding each lane's high byte and shifting by 8 divides
    // by 255 after the 0x80 rounding. For example, c = 128 and k = 128 give 64, as (16384 + 127) /
    // 255 does.
    uint32_t rb = (x & 0xFF00FF) * k + 0x800080;
    rb = ((rb + ((rb >> 8) & 0xFF00FF)) >> 8) & 0xFF00FF;
    uint32_t ag = ((x >> 8) & 0xFF00FF) * k + 0x800080;
    // Alpha and green end up in bits 8..15 of their lanes, so masking with 0xFF00FF00 puts them
    // back in place without a shift.
    ag = (ag + ((ag >> 8) & 0xFF00FF)) & 0xFF00FF00;
    return rb | ag;
}

// Bytewise sum saturating at 255.
inline uint32_t AddBytes(uint32_t x, uint32_t y)
{
    auto sat = [](uint32_t v) {
        // A lane sum is at most 0x1FE, so bit 8 is set only on overflow. o - (o >> 8) turns that
        // bit into 0xFF for its lane, and the OR forces the lane to 255. For example, 200 + 100 =
        // 0x12C becomes 0xFF.
        uint32_t o = v & 0x1000100;
        return (v | (o - (o >> 8))) & 0xFF00FF;
    };
    return sat((x & 0xFF00FF) + (y & 0xFF00FF)) | sat(((x >> 8) & 0xFF00FF) + ((y >> 8) & 0xFF00FF)) << 8;
}

// LoadPixel and StorePixel of 2 and 4 bytes as single memory accesses.
template <class Word> inline uint32_t LoadWord(const uint8_t* p)
{
    // On big-endian hosts the generic LoadPixel is used, keeping the surface's byte order.
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return LoadPixel(p, sizeof(Word));
    Word v;
    std::memcpy(&v, p, sizeof(Word));
    return v;
}

inline void Store32(uint8_t* p, uint32_t v)
{
    if constexpr (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__)
        return StorePixel(p, 4, v);
    std::memcpy(p, &v, 4);
}

uint32_t Modulate(uint32_t x, uint32_t y)
{
    // Every channel is multiplied, alpha included. A white operand leaves the other colour
    // unchanged, because Mul255(x, 255) is x.
    return Mul255(Channel(x, 24), Channel(y, 24)) << 24 | Mul255(Channel(x, 16), Channel(y, 16)) << 16 |
        Mul255(Channel(x, 8), Channel(y, 8)) << 8 | Mul255(Channel(x, 0), Channel(y, 0));
}

// Blend factor per channel (0..255) for one factor code.
void Factor(uint32_t code, uint32_t src, uint32_t dst, uint32_t out[4])
{
    uint32_t sa = Channel(src, 24), da = Channel(dst, 24);
    for (int i = 0; i < 4; ++i) {
        int shift = 24 - 8 * i; // alpha, red, green, blue
        uint32_t sc = Channel(src, shift), dc = Channel(dst, shift);
        switch (code) {
        case D3DBLEND_ZERO: out[i] = 0; break;
        case D3DBLEND_ONE: out[i] = 255; break;
        case D3DBLEND_SRCCOLOR: out[i] = sc; break;
        case D3DBLEND_INVSRCCOLOR: out[i] = 255 - sc; break;
        case D3DBLEND_SRCALPHA: out[i] = sa; break;
        case D3DBLEND_INVSRCALPHA: out[i] = 255 - sa; break;
        case D3DBLEND_DESTALPHA: out[i] = da; break;
        case D3DBLEND_INVDESTALPHA: out[i] = 255 - da; break;
        case D3DBLEND_DESTCOLOR: out[i] = dc; break;
        case D3DBLEND_INVDESTCOLOR: out[i] = 255 - dc; break;
        // Unknown factor codes act as D3DBLEND_ONE.
        default: out[i] = 255; break;
        }
    }
}

inline int Address(int i, int size, uint32_t mode)
{
    if (mode == D3DTADDRESS_CLAMP)
        return i < 0 ? 0 : i >= size ? size - 1 : i;
    if (unsigned(i) < unsigned(size))
        return i; // inside the texture every mode reads the texel itself
    switch (mode) {
    case D3DTADDRESS_CLAMP: return std::clamp(i, 0, size - 1);
    case D3DTADDRESS_MIRROR: {
        int period = 2 * size;
        int m = ((i % period) + period) % period;
        // Mirror reflects within a period of two sizes. With size 8, i = 9 gives m = 9, which
        // reflects to 6, and i = -1 gives m = 15, which reflects to 0.
        return m < size ? m : period - 1 - m;
    }
    // Wrap: with size 8, -1 becomes 7 and 8 becomes 0.
    default: return ((i % size) + size) % size;
    }
}

uint32_t Lerp(uint32_t a, uint32_t b, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        double ca = Channel(a, shift), cb = Channel(b, shift);
        // Each channel is rounded to the nearest value. DrawLine supplies t in 0..1.
        out |= uint32_t(std::lround(ca + (cb - ca) * t)) << shift;
    }
    return out;
}

} // namespace

Device3D::Device3D(Surface* target, const DeviceDesc& caps, std::vector<PixelFormat> textureFormats, bool record)
    : mTarget(target), mCaps(caps), mTextureFormats(std::move(textureFormats)), mRecord(record),
      mKernels(KernelsFor(DefaultSpanLevel()))
{
    // The target's reference is held until the destructor, or until SetRenderTarget releases it.
    mTarget->AddRef();
    // The defaults of Direct3D 7.
    mRender[D3DRENDERSTATE_ZENABLE] = 1;
    mRender[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    mRender[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    mRender[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    mRender[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    mRender[D3DRENDERSTATE_LIGHTING] = 1;
    mStage[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    mStage[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    mStage[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    mStage[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    mStage[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    mStage[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    mStage[D3DTSS_ADDRESS] = mStage[D3DTSS_ADDRESSU] = mStage[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    mStage[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    mStage[D3DTSS_MINFILTER] = D3DTFG_POINT;
    mStage[D3DTSS_MIPFILTER] = D3DTFP_NONE;
}

Device3D::~Device3D()
{
    SafeRelease(mTexture);
    SafeRelease(mTarget);
}

bool Device3D::SetSpanLevel(SpanLevel level)
{
    const SpanKernels* k = KernelsFor(level);
    // A null kernel set is accepted only for SpanLevel::Plain, meaning no span kernels. Any other
    // level without kernels fails and keeps the current choice.
    if (!k && level != SpanLevel::Plain)
        return false;
    mKernels = k;
    return true;
}

HRESULT Device3D::GetCaps(DeviceDesc* out) const
{
    if (!out)
        return DDERR_INVALIDPARAMS;
    *out = mCaps;
    return DD_OK;
}

HRESULT Device3D::EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const
{
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Enumeration stops at the first callback that returns false.
    for (const PixelFormat& f : mTextureFormats)
        if (!callback(f))
            break;
    return DD_OK;
}

HRESULT Device3D::SetRenderTarget(Surface* target, uint32_t)
{
    // Calls are logged before validation, so the log also holds refused calls.
    if (mRecord)
        Record(Command::SetRenderTarget);
    if (!target || !(target->Caps() & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    if (target->IsLost() != DD_OK)
        return DDERR_SURFACELOST;
    // The new target gains a reference before the old one is released, so setting the current
    // target again never drops its count to zero.
    target->AddRef();
    SafeRelease(mTarget);
    mTarget = target;
    return DD_OK;
}

HRESULT Device3D::SetViewport(const Viewport& viewport)
{
    if (mRecord)
        Record(Command::SetViewport, viewport.width, viewport.height);
    mViewport = viewport;
    mViewportSet = true;
    return DD_OK;
}

void Device3D::Record(Command::Kind kind, uint32_t a, uint32_t b, uint32_t c)
{
    Command cmd;
    cmd.kind = kind;
    cmd.a = a;
    cmd.b = b;
    cmd.c = c;
    mLog.push_back(std::move(cmd));
}

ClipBox Device3D::Clip() const
{
    ClipBox box{0, 0, mTarget->Width(), mTarget->Height()};
    if (mViewportSet) {
        // The viewport is intersected with the target. 64-bit arithmetic keeps x + width from
        // overflowing, and on a 640-wide target a viewport at x 600 with width 100 is cut to right
        // = 640.
        box.left = std::max<int64_t>(box.left, mViewport.x);
        box.top = std::max<int64_t>(box.top, mViewport.y);
        box.right = int(std::min<int64_t>(box.right, int64_t(mViewport.x) + mViewport.width));
        box.bottom = int(std::min<int64_t>(box.bottom, int64_t(mViewport.y) + mViewport.height));
    }
    return box;
}

HRESULT Device3D::Clear(uint32_t count, const SurfaceRect* rects, uint32_t flags, uint32_t color, float, uint32_t)
{
    if (mRecord)
        Record(Command::Clear, count, flags, color);
    if (!(flags & D3DCLEAR_TARGET))
        return DD_OK;
    if (mTarget->IsLocked())
        return DDERR_SURFACEBUSY;
    ClipBox clip = Clip();
    // The colour is converted to the target's pixel format once, then written pixel by pixel.
    uint32_t native = ARGBToNative(color, mTarget->Format());
    auto fill = [&](ClipBox b) {
        for (int y = std::max(b.top, clip.top); y < std::min(b.bottom, clip.bottom); ++y)
            for (int x = std::max(b.left, clip.left); x < std::min(b.right, clip.right); ++x)
                mTarget->WriteNative(x, y, native);
    };
    // With no rectangles the whole clip box is cleared. Given rectangles are each intersected with
    // the clip box, and an empty intersection writes nothing.
    if (count == 0 || !rects)
        fill(clip);
    else
        for (uint32_t i = 0; i < count; ++i)
            fill({rects[i].left, rects[i].top, rects[i].right, rects[i].bottom});
    return DD_OK;
}

HRESULT Device3D::BeginScene()
{
    if (mRecord)
        Record(Command::BeginScene);
    // Scenes do not nest. A second BeginScene fails without changing anything.
    if (mInScene)
        return D3DERR_SCENE_IN_SCENE;
    mInScene = true;
    return DD_OK;
}

HRESULT Device3D::EndScene()
{
    if (mRecord)
        Record(Command::EndScene);
    if (!mInScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    mInScene = false;
    return DD_OK;
}

HRESULT Device3D::SetRenderState(uint32_t state, uint32_t value)
{
    if (mRecord)
        Record(Command::SetRenderState, state, value);
    if (state >= kRenderStateCount)
        return DDERR_INVALIDPARAMS;
    mRender[state] = value;
    return DD_OK;
}

HRESULT Device3D::GetRenderState(uint32_t state, uint32_t* value) const
{
    if (state >= kRenderStateCount || !value)
        return DDERR_INVALIDPARAMS;
    *value = mRender[state];
    return DD_OK;
}

HRESULT Device3D::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (mRecord)
        Record(Command::SetTextureStageState, state, value, stage);
    if (stage != 0 || state >= kStageStateCount)
        return DDERR_INVALIDPARAMS; // one stage is all the engine uses
    mStage[state] = value;
    // D3DTSS_ADDRESS sets both axes, so later reads of ADDRESSU and ADDRESSV agree with it.
    if (state == D3DTSS_ADDRESS)
        mStage[D3DTSS_ADDRESSU] = mStage[D3DTSS_ADDRESSV] = value;
    return DD_OK;
}

HRESULT Device3D::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* value) const
{
    if (stage != 0 || state >= kStageStateCount || !value)
        return DDERR_INVALIDPARAMS;
    *value = mStage[state];
    return DD_OK;
}

HRESULT Device3D::SetTexture(uint32_t stage, Surface* texture)
{
    if (mRecord) {
        Record(Command::SetTexture);
        mLog.back().texture = texture;
    }
    if (stage != 0)
        return DDERR_INVALIDPARAMS;
    if (texture && !(texture->Caps() & DDSCAPS_TEXTURE))
        return DDERR_INVALIDCAPS;
    // The new texture gains a reference before the old one is released, so binding the same
    // texture again keeps it alive. Null unbinds.
    if (texture)
        texture->AddRef();
    SafeRelease(mTexture);
    mTexture = texture;
    return DD_OK;
}

void Device3D::Prepare()
{
    // The codecs' tables are made again only when a format changes.
    if (!mTargetCodecMade || !(mTargetFormat == mLocked.pixelFormat)) {
        mTargetCodec = PixelCodec(mLocked.pixelFormat);
        mTargetFormat = mLocked.pixelFormat;
        mTargetCodecMade = true;
    }
    const PixelFormat& t = mLocked.pixelFormat;
    // True for an exact X8R8G8B8 target. Its pixels are loaded and stored directly, with alpha
    // forced opaque on load and written as zero on store.
    mTargetPlain8888 =
        t.bits == 32 && t.alphaMask == 0 && t.redMask == 0xFF0000 && t.greenMask == 0xFF00 && t.blueMask == 0xFF;
    mColorStage = Classify(mStage[D3DTSS_COLOROP], mStage[D3DTSS_COLORARG1], mStage[D3DTSS_COLORARG2]);
    mAlphaStage = Classify(mStage[D3DTSS_ALPHAOP], mStage[D3DTSS_ALPHAARG1], mStage[D3DTSS_ALPHAARG2]);
    mTexBits = nullptr;
    mTexPlain8888 = false;
    if (mTexture) {
        const PixelFormat& f = mTexture->Format();
        mTexPalettized = f.IsPalettized();
        if (mTexPalettized) {
            Palette* p = mTexture->GetPalette();
            // The palette is copied into 256 ARGB entries on each draw. A texture without a
            // palette reads as opaque black.
            for (int i = 0; i < 256; ++i)
                mTexPalette[i] = p ? p->ARGB(uint8_t(i)) : 0xFF000000u;
        } else {
            if (!mTexCodecMade || !(mTexFormat == f)) {
                mTexCodec = PixelCodec(f);
                mTexFormat = f;
                mTexCodecMade = true;
                // The 16-bit lookup table belongs to the old codec, so it is emptied here for
                // EnsureTexLut to rebuild.
                mTexLut.clear();
            }
            mTexPlain8888 = f == PixelFormat::A8R8G8B8();
        }
        mTexBits = mTexture->Row(0);
        mTexPitch = mTexture->Pitch();
        mTexW = mTexture->Width();
        mTexH = mTexture->Height();
        mTexBytes = f.BytesPerPixel();
    }
    // Magnification and minification are the same here: no texture has mip levels.
    mLinear = mStage[D3DTSS_MAGFILTER] == D3DTFG_LINEAR || mStage[D3DTSS_MINFILTER] == D3DTFG_LINEAR;
    const uint32_t sb = mRender[D3DRENDERSTATE_SRCBLEND], db = mRender[D3DRENDERSTATE_DESTBLEND];
    // Over is SRCALPHA with INVSRCALPHA, Add is ONE with ONE, and AlphaAdd is SRCALPHA with ONE.
    // Any other pair uses the general factors in ShadePixel.
    if (!mRender[D3DRENDERSTATE_ALPHABLENDENABLE])
        mBlend = Blend::Off;
    else if (sb == D3DBLEND_SRCALPHA && db == D3DBLEND_INVSRCALPHA)
        mBlend = Blend::Over;
    else if (sb == D3DBLEND_ONE && db == D3DBLEND_ONE)
        mBlend = Blend::Add;
    else if (sb == D3DBLEND_SRCALPHA && db == D3DBLEND_ONE)
        mBlend = Blend::AlphaAdd;
    else
        mBlend = Blend::Other;
    // This is the same test ShadePixel uses to take alpha from the colour stage's result.
    const bool alphaIsColour = mAlphaStage == mColorStage && mStage[D3DTSS_ALPHAOP] == mStage[D3DTSS_COLOROP] &&
        mStage[D3DTSS_ALPHAARG1] == mStage[D3DTSS_COLORARG1] && mStage[D3DTSS_ALPHAARG2] == mStage[D3DTSS_COLORARG2];
    // The fast path needs an X8R8G8B8 target, one of the three named blends, a colour stage that
    // modulates a texture by the diffuse colour with alpha combined the same way, and, when
    // textured, clamp addressing on both axes. mFastAllowed can switch it off.
    mFast = mFastAllowed && mTargetPlain8888 &&
        (mBlend == Blend::Over || mBlend == Blend::Add || mBlend == Blend::AlphaAdd) &&
        mColorStage == Stage::ModulateTexture && alphaIsColour &&
        (!mTexBits || (mStage[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP && mStage[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP));
    // The span kernels read the texture while writing the target, so never one surface as both.
    mSpans = mFast && mKernels && mTexture != mTarget;
    // RGB565 and A4R4G4B4 have their own span layouts. Other 2-byte formats go through the decode
    // table, and any remaining layout turns span kernels off.
    if (mSpans && mTexBits) {
        const PixelFormat& f = mTexture->Format();
        if (mTexPalettized)
            mSpanLayout = TexLayout::Palette8;
        else if (mTexPlain8888)
            mSpanLayout = TexLayout::Argb8888;
        else if (f == PixelFormat::RGB565())
            mSpanLayout = TexLayout::Rgb565;
        else if (f == PixelFormat::A4R4G4B4())
            mSpanLayout = TexLayout::Argb4444;
        else if (mTexBytes == 2)
            mSpanLayout = TexLayout::Table16;
        else
            mSpans = false;
    }
}

void Device3D::EnsureTexLut()
{
    if (!mTexLut.empty())
        return;
    // The table has one entry for every possible 16-bit texel, decoded once per texture format
    // instead of on every sample.
    mTexLut.resize(65536);
    for (uint32_t v = 0; v < 65536; ++v)
        mTexLut[v] = mTexCodec.Decode(v);
}

[[gnu::always_inline]] inline uint32_t Device3D::Texel(int x, int y) const
{
    // x and y must already lie inside the texture, which Address ensures.
    const uint8_t* p = mTexBits + size_t(y) * mTexPitch + size_t(x) * mTexBytes;
    if (mTexPlain8888)
        return LoadPixel(p, 4);
    const uint32_t v = LoadPixel(p, mTexBytes);
    // A palettized texel indexes the copied palette by its low byte.
    return mTexPalettized ? mTexPalette[v & 0xFF] : mTexCodec.Decode(v);
}

[[gnu::always_inline]] inline uint32_t Device3D::Sample(float u, float v) const
{
    // With no texture bound, sampling returns opaque white, so a modulating stage yields the
    // diffuse colour unchanged.
    if (!mTexBits)
        return 0xFFFFFFFF;
    const int w = mTexW, h = mTexH;
    const uint32_t au = mStage[D3DTSS_ADDRESSU], av = mStage[D3DTSS_ADDRESSV];
    const double fu = double(u) * w, fv = double(v) * h;
    // Point sampling takes the texel that contains u * w. With w = 8, u = 0.3 gives 2.4 and
    // therefore texel 2.
    if (!mLinear)
        return Texel(Address(FloorToInt(fu), w, au), Address(FloorToInt(fv), h, av));
    // Subtracting 0.5 moves to texel centres, and the clamp keeps FloorToInt within int range for
    // huge coordinates. With w = 4 and u = 0.5, su is 1.5, ix is 1 and wx is 128: an even mix of
    // texels 1 and 2.
    double su = std::clamp(fu - 0.5, -1e9, 1e9), sv = std::clamp(fv - 0.5, -1e9, 1e9);
    int ix = FloorToInt(su), iy = FloorToInt(sv);
    uint32_t wx = uint32_t((su - ix) * 256), wy = uint32_t((sv - iy) * 256);
    const int x0a = Address(ix, w, au), x1a = Address(ix + 1, w, au);
    const int y0a = Address(iy, h, av), y1a = Address(iy + 1, h, av);
    uint32_t t00 = Texel(x0a, y0a), t10 = Texel(x1a, y0a), t01 = Texel(x0a, y1a), t11 = Texel(x1a, y1a);
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t top = Channel(t00, shift) * (256 - wx) + Channel(t10, shift) * wx;
        uint32_t bottom = Channel(t01, shift) * (256 - wx) + Channel(t11, shift) * wx;
        // The weights are in 1/256ths on each axis, so the sum is in 1/65536ths. Adding 32768
        // before the shift rounds to the nearest value.
        out |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
    }
    return out;
}

Device3D::Stage Device3D::Classify(uint32_t op, uint32_t a1, uint32_t a2)
{
    const bool tex1 = a1 == D3DTA_TEXTURE, tex2 = a2 == D3DTA_TEXTURE;
    // Exactly one argument must be the texture. Texture times texture, or diffuse times diffuse,
    // is classed as Other.
    if (op == D3DTOP_MODULATE && tex1 != tex2)
        return Stage::ModulateTexture;
    if ((op == D3DTOP_SELECTARG1 && tex1) || (op == D3DTOP_SELECTARG2 && tex2))
        return Stage::Texture;
    if ((op == D3DTOP_SELECTARG1 && !tex1) || (op == D3DTOP_SELECTARG2 && !tex2) ||
        (op != D3DTOP_SELECTARG1 && op != D3DTOP_SELECTARG2 && op != D3DTOP_MODULATE))
        return Stage::Diffuse; // a disabled stage passes the vertex colour on
    return Stage::Other;
}

uint32_t Device3D::Combine(Stage stage, uint32_t op, uint32_t a1, uint32_t a2, uint32_t tex, uint32_t diffuse) const
{
    switch (stage) {
    // Modulating by white returns the texel unchanged, so white diffuse skips the multiplications.
    case Stage::ModulateTexture: return diffuse == 0xFFFFFFFFu ? tex : Modulate(tex, diffuse);
    case Stage::Texture: return tex;
    case Stage::Diffuse: return diffuse;
    default: {
        auto arg = [&](uint32_t a) { return a == D3DTA_TEXTURE ? tex : diffuse; };
        // MODULATE multiplies, SELECTARG2 picks the second argument and any other op picks the
        // first. Arguments other than the texture read as the diffuse colour.
        return op == D3DTOP_MODULATE ? Modulate(arg(a1), arg(a2)) : op == D3DTOP_SELECTARG2 ? arg(a2) : arg(a1);
    }
    }
}

[[gnu::always_inline]] inline void Device3D::ShadePixel(int x, int y, uint32_t diffuse, float u, float v)
{
    const uint32_t tex = Sample(u, v);
    const uint32_t colour =
        Combine(mColorStage, mStage[D3DTSS_COLOROP], mStage[D3DTSS_COLORARG1], mStage[D3DTSS_COLORARG2], tex, diffuse);
    const uint32_t alpha = mAlphaStage == mColorStage && mStage[D3DTSS_ALPHAOP] == mStage[D3DTSS_COLOROP] &&
            mStage[D3DTSS_ALPHAARG1] == mStage[D3DTSS_COLORARG1] && mStage[D3DTSS_ALPHAARG2] == mStage[D3DTSS_COLORARG2]
        ? colour
        : Combine(mAlphaStage, mStage[D3DTSS_ALPHAOP], mStage[D3DTSS_ALPHAARG1], mStage[D3DTSS_ALPHAARG2], tex,
                  diffuse);
    // Alpha comes from the alpha stage and RGB from the colour stage.
    const uint32_t src = (alpha & 0xFF000000) | (colour & 0xFFFFFF);

    uint8_t* p =
        static_cast<uint8_t*>(mLocked.surface) + size_t(y) * mLocked.pitch + size_t(x) * mTargetCodec.BytesPerPixel();
    const uint32_t bpp = mTargetCodec.BytesPerPixel();
    uint32_t out = src;
    if (mBlend != Blend::Off) {
        const uint32_t dst =
            mTargetPlain8888 ? (LoadPixel(p, 4) | 0xFF000000u) : mTargetCodec.Decode(LoadPixel(p, bpp));
        const uint32_t sa = src >> 24;
        out = 0;
        switch (mBlend) {
        // For example, sa = 128 blends 128/255 of the source with 127/255 of the destination. An
        // opaque source skips the arithmetic.
        case Blend::Over: out = sa == 255 ? src : AddBytes(ScaleBytes(src, sa), ScaleBytes(dst, 255 - sa)); break;
        case Blend::Add: out = AddBytes(src, dst); break;
        case Blend::AlphaAdd: out = AddBytes(ScaleBytes(src, sa), dst); break;
        // General factors are applied per channel and the sums saturate. For example, ONE with ONE
        // on channels 200 and 100 gives 255.
        default: {
            uint32_t sf[4], df[4];
            Factor(mRender[D3DRENDERSTATE_SRCBLEND], src, dst, sf);
            Factor(mRender[D3DRENDERSTATE_DESTBLEND], src, dst, df);
            for (int i = 0; i < 4; ++i) {
                int shift = 24 - 8 * i;
                uint32_t c = Mul255(Channel(src, shift), sf[i]) + Mul255(Channel(dst, shift), df[i]);
                out |= std::min<uint32_t>(c, 255) << shift;
            }
        }
        }
    }
    // The top byte of an X8R8G8B8 pixel is written as zero.
    if (mTargetPlain8888)
        StorePixel(p, 4, out & 0xFFFFFFu);
    else
        StorePixel(p, bpp, mTargetCodec.Encode(out));
}

bool Device3D::Culled(const TLVertex& a, const TLVertex& b, const TLVertex& c, bool flipWinding) const
{
    const uint32_t cull = mRender[D3DRENDERSTATE_CULLMODE];
    if (cull == D3DCULL_NONE)
        return false;
    // With y growing downwards a positive area turns clockwise on the screen.
    double area = (double(b.x) - a.x) * (double(c.y) - a.y) - (double(b.y) - a.y) * (double(c.x) - a.x);
    // Odd triangles of a strip arrive with their vertex order reversed, so their winding is
    // flipped back.
    if (flipWinding)
        area = -area;
    // With a at (0,0), b at (1,0) and c at (0,1), the area is 1, which is clockwise and culled
    // under D3DCULL_CW. The default CCW mode culls negative areas.
    return (cull == D3DCULL_CCW && area < 0) || (cull == D3DCULL_CW && area > 0);
}

void Device3D::DrawTriangle(const TLVertex& a, const TLVertex& b, const TLVertex& c, bool flipWinding)
{
    if (Culled(a, b, c, flipWinding))
        return;
    // The fast path colours the whole triangle with a's diffuse, so only flat-coloured triangles
    // can take it.
    const bool flat = a.diffuse == b.diffuse && b.diffuse == c.diffuse;
    if (flat && mFast && DrawTriangleFast(a, b, c))
        return;
    // WalkTriangle calls back for each covered pixel inside the clip box, with barycentric weights
    // w0, w1 and w2 for a, b and c.
    WalkTriangle(a.x, a.y, b.x, b.y, c.x, c.y, Clip(), [&](int x, int y, double w0, double w1, double w2) {
        uint32_t diffuse = a.diffuse;
        if (!flat) {
            diffuse = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                double ch =
                    w0 * Channel(a.diffuse, shift) + w1 * Channel(b.diffuse, shift) + w2 * Channel(c.diffuse, shift);
                // Each channel is rounded and clamped to 0..255 before it is placed, so it cannot
                // spill into its neighbour.
                diffuse |= uint32_t(std::clamp<long>(std::lround(ch), 0, 255)) << shift;
            }
        }
        float u = float(w0 * a.u + w1 * b.u + w2 * c.u);
        float v = float(w0 * a.v + w1 * b.v + w2 * c.v);
        ShadePixel(x, y, diffuse, u, v);
    });
}

// The same arithmetic as Sample, Combine and ShadePixel, specialised for one filter, one blend
// and one texture layout, so the pixels equal the general path's.
template <bool Linear, Device3D::Blend B, Device3D::TexKind K>
void Device3D::FastTriangle(const TLVertex& a, const TLVertex& b, const TLVertex& c)
{
    const uint32_t diffuse = a.diffuse;
    const bool white = diffuse == 0xFFFFFFFFu;
    // The tables mMod[channel][t] hold Mul255(t, diffuse channel), the same values Modulate
    // computes. They are rebuilt only when the diffuse colour differs from the last one used.
    if (!white && diffuse != mModDiffuse) {
        for (int i = 0; i < 4; ++i)
            for (uint32_t t = 0; t < 256; ++t)
                mMod[i][t] = uint8_t(Mul255(t, Channel(diffuse, 24 - 8 * i)));
        mModDiffuse = diffuse;
    }
    const uint8_t(*mod)[256] = mMod;
    const uint8_t* texBits = mTexBits;
    const size_t texPitch = size_t(mTexPitch), texBytes = mTexBytes;
    const int tw = mTexW, th = mTexH;
    const PixelCodec& codec = mTexCodec;
    // Table16 textures index mTexLut just as palettized ones index the palette, so both share one
    // pointer.
    const uint32_t* palette = K == TexKind::Table16 ? mTexLut.data() : mTexPalette;
    uint8_t* target = static_cast<uint8_t*>(mLocked.surface);
    const size_t targetPitch = size_t(mLocked.pitch);
    // Local copies, which the stores into the target cannot alias.
    const double au = a.u, bu = b.u, cu = c.u, av = a.v, bv = b.v, cv = c.v;
    auto texel = [&](int x, int y) __attribute__((always_inline))->uint32_t
    {
        const uint8_t* p = texBits + size_t(y) * texPitch + size_t(x) * texBytes;
        if constexpr (K == TexKind::Plain8888)
            return LoadWord<uint32_t>(p);
        else if constexpr (K == TexKind::Palette)
            return palette[LoadPixel(p, uint32_t(texBytes)) & 0xFF];
        else if constexpr (K == TexKind::Table16)
            return palette[LoadWord<uint16_t>(p)];
        else
            return codec.Decode(LoadPixel(p, uint32_t(texBytes)));
    };
    auto tap = [](float t, int size) __attribute__((always_inline))
    {
        return ClampTap<Linear>(t, size);
    };
    const ClipBox clip = Clip();
    // Where u depends on x alone (or v on y alone), each column's (or row's) taps are found once.
    const bool fine = OnFineGrid(a.x) && OnFineGrid(a.y) && OnFineGrid(b.x) && OnFineGrid(b.y) && OnFineGrid(c.x) &&
        OnFineGrid(c.y) && clip.right < 32768 && clip.bottom < 32768;
    const float xs[3] = {a.x, b.x, c.x}, us[3] = {a.u, b.u, c.u}, ys[3] = {a.y, b.y, c.y}, vs[3] = {a.v, b.v, c.v};
    const int colLo = std::max(clip.left, int(std::ceil(std::min({a.x, b.x, c.x}))));
    const int colHi = std::min(clip.right - 1, int(std::floor(std::max({a.x, b.x, c.x}))));
    const int rowLo = std::max(clip.top, int(std::ceil(std::min({a.y, b.y, c.y}))));
    const int rowHi = std::min(clip.bottom - 1, int(std::floor(std::max({a.y, b.y, c.y}))));
    AxisLine columns, rows;
    // When AlongOnly finds u to depend on x alone, mColumns holds one tap per column from colLo to
    // colHi. When v depends on y alone, mRows does the same for rows. Otherwise each pixel
    // computes its tap from the weights.
    const bool byColumn = K != TexKind::None && fine && colHi >= colLo && AlongOnly(xs, us, columns) &&
        mColumns.Make(columns, colLo, colHi, tw, Linear);
    const bool byRow = K != TexKind::None && fine && rowHi >= rowLo && AlongOnly(ys, vs, rows) &&
        mRows.Make(rows, rowLo, rowHi, th, Linear);
    const TapRun& columnTaps = mColumns;
    const TapRun& rowTaps = mRows;
    WalkTriangle(
        a.x, a.y, b.x, b.y, c.x, c.y,
        clip, [&](int x, int y, double w0, double w1, double w2) __attribute__((always_inline)) {
            uint32_t src = diffuse;
            if constexpr (K != TexKind::None) {
                const AxisTap tu = byColumn ? columnTaps.At(x) : tap(float(w0 * au + w1 * bu + w2 * cu), tw);
                const AxisTap tv = byRow ? rowTaps.At(y) : tap(float(w0 * av + w1 * bv + w2 * cv), th);
                uint32_t tex;
                if constexpr (!Linear) {
                    tex = texel(tu.i0, tv.i0);
                } else {
                    const uint32_t wx = tu.w, wy = tv.w;
                    const int x0 = tu.i0, x1 = tu.i1, y0 = tv.i0, y1 = tv.i1;
                    const uint32_t t00 = texel(x0, y0), t10 = texel(x1, y0), t01 = texel(x0, y1), t11 = texel(x1, y1);
                    tex = 0;
                    for (int shift = 0; shift < 32; shift += 8) {
                        const uint32_t top = Channel(t00, shift) * (256 - wx) + Channel(t10, shift) * wx;
                        const uint32_t bottom = Channel(t01, shift) * (256 - wx) + Channel(t11, shift) * wx;
                        tex |= ((top * (256 - wy) + bottom * wy + 32768) >> 16) << shift;
                    }
                }
                // The same products as Modulate, taken from the lookup tables. A white diffuse
                // keeps the texel as it is.
                src = white ? tex
                            : uint32_t(mod[0][tex >> 24]) << 24 | uint32_t(mod[1][(tex >> 16) & 0xFF]) << 16 |
                        uint32_t(mod[2][(tex >> 8) & 0xFF]) << 8 | mod[3][tex & 0xFF];
            }
            uint8_t* p = target + size_t(y) * targetPitch + size_t(x) * 4;
            // mFast requires an X8R8G8B8 target, so every pixel is 4 bytes and its alpha reads as
            // opaque.
            const uint32_t dst = LoadWord<uint32_t>(p) | 0xFF000000u;
            const uint32_t sa = src >> 24;
            uint32_t out;
            if (B != Blend::Add && sa == 0)
                out = dst; // scaled by 0 and by 255, the bytes stay as they are
            else if constexpr (B == Blend::Over)
                out = sa == 255 ? src : AddBytes(ScaleBytes(src, sa), ScaleBytes(dst, 255 - sa));
            else if constexpr (B == Blend::Add)
                out = AddBytes(src, dst);
            else
                out = AddBytes(ScaleBytes(src, sa), dst);
            Store32(p, out & 0xFFFFFFu);
        });
}

bool Device3D::DrawTriangleFast(const TLVertex& a, const TLVertex& b, const TLVertex& c)
{
    // A palette takes precedence, then exact A8R8G8B8. Any other 2-byte format goes through the
    // decode table, and the rest decode through the codec.
    TexKind kind = !mTexBits ? TexKind::None
        : mTexPalettized     ? TexKind::Palette
        : mTexPlain8888      ? TexKind::Plain8888
        : mTexBytes == 2     ? TexKind::Table16
                             : TexKind::Codec;
    // The table must exist before the templates take mTexLut.data().
    if (kind == TexKind::Table16)
        EnsureTexLut();
    auto withBlend = [&](auto linear, auto tex) {
        constexpr bool L = decltype(linear)::value;
        constexpr TexKind T = decltype(tex)::value;
        // Other blend modes return false, so DrawTriangle falls back to the general walk.
        switch (mBlend) {
        case Blend::Over: FastTriangle<L, Blend::Over, T>(a, b, c); return true;
        case Blend::Add: FastTriangle<L, Blend::Add, T>(a, b, c); return true;
        case Blend::AlphaAdd: FastTriangle<L, Blend::AlphaAdd, T>(a, b, c); return true;
        default: return false;
        }
    };
    using Point = std::false_type;
    using Smooth = std::true_type;
    using NoTex = std::integral_constant<TexKind, TexKind::None>;
    using Plain = std::integral_constant<TexKind, TexKind::Plain8888>;
    using Indexed = std::integral_constant<TexKind, TexKind::Palette>;
    using Coded = std::integral_constant<TexKind, TexKind::Codec>;
    using Table = std::integral_constant<TexKind, TexKind::Table16>;
    switch (kind) {
    // Untextured triangles sample nothing, so only the point-sampling instance is made for them.
    case TexKind::None: return withBlend(Point{}, NoTex{});
    case TexKind::Plain8888: return mLinear ? withBlend(Smooth{}, Plain{}) : withBlend(Point{}, Plain{});
    case TexKind::Palette: return mLinear ? withBlend(Smooth{}, Indexed{}) : withBlend(Point{}, Indexed{});
    case TexKind::Codec: return mLinear ? withBlend(Smooth{}, Coded{}) : withBlend(Point{}, Coded{});
    case TexKind::Table16: return mLinear ? withBlend(Smooth{}, Table{}) : withBlend(Point{}, Table{});
    }
    return false;
}

void Device3D::DrawLine(const TLVertex& a, const TLVertex& b)
{
    // A pixel is lit when the line leaves its diamond: from the start's pixel up to, not
    // including, the end's pixel along the major axis.
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    if (dx == 0 && dy == 0)
        return;
    const ClipBox clip = Clip();
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double major0 = xMajor ? a.x : a.y, major1 = xMajor ? b.x : b.y;
    const double d = xMajor ? dx : dy;
    // Major coordinates round with floor(m + 0.5). A line from x 0.2 to 3.7 covers pixels 0, 1, 2
    // and 3, but not 4.
    const int first = int(std::floor(major0 + 0.5)), last = int(std::floor(major1 + 0.5));
    const int step = d > 0 ? 1 : -1;
    for (int m = first; m != last; m += step) {
        // A pixel centre can lie just before the start point, so t is clamped into the segment.
        double t = std::clamp((m - major0) / d, 0.0, 1.0);
        double minor = xMajor ? a.y + dy * t : a.x + dx * t;
        int n = int(std::floor(minor + 0.5));
        int x = xMajor ? m : n, y = xMajor ? n : m;
        if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
            continue;
        // The colour is interpolated only when the two ends differ.
        uint32_t diffuse = a.diffuse == b.diffuse ? a.diffuse : Lerp(a.diffuse, b.diffuse, t);
        ShadePixel(x, y, diffuse, float(a.u + (b.u - a.u) * t), float(a.v + (b.v - a.v) * t));
    }
}

HRESULT Device3D::DrawPrimitive(uint32_t kind, uint32_t fvf, const void* vertices, uint32_t count, uint32_t flags)
{
    const TLVertex* v = static_cast<const TLVertex*>(vertices);
    if (mRecord) {
        // Logging happens before validation, and the vertices are copied so the log does not
        // depend on the caller's array.
        Record(Command::DrawPrimitive, kind, flags);
        mLog.back().texture = mTexture;
        if (v)
            mLog.back().vertices.assign(v, v + count);
    }
    // Only the pre-transformed TLVertex layout is accepted. A null array is allowed only with a
    // count of 0.
    if (fvf != kTLVertexFVF || (!v && count > 0))
        return DDERR_INVALIDPARAMS;
    if (!mInScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (kind < D3DPT_POINTLIST || kind > D3DPT_TRIANGLEFAN)
        return DDERR_INVALIDPARAMS;
    if (mTarget->IsLocked())
        return DDERR_SURFACEBUSY;
    // The whole target stays locked for the draw. mLocked feeds Prepare and every pixel write.
    HRESULT hr = mTarget->Lock(nullptr, &mLocked, DDLOCK_WAIT);
    if (Failed(hr))
        return hr;
    // Prepare runs once per call, so state changes take effect at the next DrawPrimitive.
    Prepare();
    switch (kind) {
    case D3DPT_POINTLIST: {
        ClipBox clip = Clip();
        for (uint32_t i = 0; i < count; ++i) {
            // Points round to the nearest pixel and are dropped outside the clip box.
            int x = int(std::floor(v[i].x + 0.5)), y = int(std::floor(v[i].y + 0.5));
            if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
                ShadePixel(x, y, v[i].diffuse, v[i].u, v[i].v);
        }
        break;
    }
    case D3DPT_LINELIST:
        // A trailing odd vertex is ignored.
        for (uint32_t i = 0; i + 1 < count; i += 2)
            DrawLine(v[i], v[i + 1]);
        break;
    case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i + 1 < count; ++i)
            DrawLine(v[i], v[i + 1]);
        break;
    case D3DPT_TRIANGLELIST:
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
        // mTris holds pointers into the caller's vertices, valid only during this call. Clearing
        // it reuses its storage.
        mTris.clear();
        // A list ignores 1 or 2 leftover vertices. Strip triangle i uses vertices i to i + 2, with
        // odd triangles flagged to flip their winding. A fan turns around v[0], so 5 vertices give
        // 3 triangles.
        if (kind == D3DPT_TRIANGLELIST)
            for (uint32_t i = 0; i + 2 < count; i += 3)
                mTris.push_back({{&v[i], &v[i + 1], &v[i + 2]}, false});
        else if (kind == D3DPT_TRIANGLESTRIP)
            for (uint32_t i = 0; i + 2 < count; ++i)
                mTris.push_back({{&v[i], &v[i + 1], &v[i + 2]}, (i & 1) != 0});
        else
            for (uint32_t i = 1; i + 1 < count; ++i)
                mTris.push_back({{&v[0], &v[i], &v[i + 1]}, false});
        DrawTriangles(mTris);
        break;
    }
    // The target is unlocked for every kind, even when nothing was drawn.
    mTarget->Unlock();
    return DD_OK;
}

} // namespace plat
