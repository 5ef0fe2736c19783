/*
 * Draws images and primitives through a Direct3D 7 device onto the driver's draw surface. Init
 * builds the device and records the texture limits and supported formats in file-level globals.
 * Each drawing call opens a scene through BeginFrame, which sets blending and filtering state once
 * per scene, and FinishScene closes it. An image becomes textures through a TextureData record
 * attached to its MemoryImage; the records are tracked in mTexturedImages under the driver's lock,
 * so that ReleaseAll and RemoveImageTextures can free them. Blits split the source into texture
 * pieces and draw each piece as a quad, transformed by a matrix and clipped by Sutherland-Hodgman
 * passes when needed.
 */
#include "engine/display/D3DInterface.h"

#include "engine/core/SystemInfo.h"
#include "engine/display/DDInterface.h"
#include "engine/display/TextureData.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/PolygonPoint.h"
#include "engine/graphics/TexturedVertex.h"
#include "platform/raster3d/Direct3D.h"
#include "platform/window/Window.h"

#include <algorithm>
#include <cmath>

namespace Kivo {

using namespace plat;

// Texture limits filled by Init from the device caps; the 64 defaults stand until then, and Init
// restores them when the caps report no maximum.
int32_t gMinTextureWidth = 64, gMinTextureHeight = 64;
int32_t gMaxTextureWidth = 64, gMaxTextureHeight = 64;
int32_t gMaxTextureAspectRatio = 1;
// Bit set of the TextureFormatCode flags for the formats the device enumerates.
uint32_t gTextureFormats = 0;
// Mirrors the filter currently set on stage 0, so SetFilter can skip redundant changes; BeginFrame
// resets it when it sets point filtering.
bool gLinearFiltering = false;
// Set when the last BeginFrame could not bind the render target.
bool gRenderTargetFailed = false;

namespace {

// A pre-transformed vertex in screen pixels: z 0, rhw 1 and no specular colour.
TLVertex Vertex(float x, float y, uint32_t diffuse, float u = 0, float v = 0)
{
    TLVertex t;
    t.x = x;
    t.y = y;
    t.z = 0;
    t.rhw = 1;
    t.diffuse = diffuse;
    t.specular = 0;
    t.u = u;
    t.v = v;
    return t;
}

// Blends two packed colours byte by byte, truncating each channel. For example, from 0xFF000000 to
// 0xFF0000FF at t 0.5 the low byte becomes int(0 + 255 * 0.5) = 127, giving 0xFF00007F.
uint32_t LerpColour(uint32_t from, uint32_t to, double t)
{
    if (from == to)
        return from;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int a = int(from >> shift & 0xFF), b = int(to >> shift & 0xFF);
        out |= uint32_t(int(a + (b - a) * t) & 0xFF) << shift;
    }
    return out;
}

// One Sutherland-Hodgman pass: keeps value >= bound (lower) or value < bound (upper).
template <class Value> void ClipPass(std::vector<TLVertex>& poly, Value value, double bound, bool lower)
{
    if (poly.empty())
        return;
    std::vector<TLVertex> out;
    out.reserve(poly.size() + 4);
    auto inside = [&](const TLVertex& v) { return lower ? value(v) >= bound : value(v) < bound; };
    // Finds where edge a-b meets the bound as a fraction t of the edge; x running from 0 to 10
    // against bound 4 gives t 0.4 and x 4. Position, texture coordinates and colour follow t,
    // while z, rhw and specular keep a's values.
    auto cut = [&](const TLVertex& a, const TLVertex& b) {
        double t = (bound - value(a)) / (value(b) - value(a));
        TLVertex r = a;
        r.x = float(a.x + (b.x - a.x) * t);
        r.y = float(a.y + (b.y - a.y) * t);
        r.u = float(a.u + (b.u - a.u) * t);
        r.v = float(a.v + (b.v - a.v) * t);
        r.diffuse = LerpColour(a.diffuse, b.diffuse, t);
        return r;
    };
    // Starting from the last vertex makes the first edge tested the closing edge back to vertex 0.
    const TLVertex* prev = &poly.back();
    for (const TLVertex& v : poly) {
        // An inside-to-inside edge keeps its end point; a leaving edge emits only the crossing; an
        // entering edge emits the crossing and then the end point; an outside-to-outside edge adds
        // nothing.
        bool pin = inside(*prev), vin = inside(v);
        if (pin && vin)
            out.push_back(v);
        else if (pin)
            out.push_back(cut(*prev, v));
        else if (vin) {
            out.push_back(cut(*prev, v));
            out.push_back(v);
        }
        prev = &v;
    }
    poly.swap(out);
}

// Null for any image that is not a MemoryImage, so the textured calls then draw nothing.
MemoryImage* AsMemoryImage(Image* image)
{
    return dynamic_cast<MemoryImage*>(image);
}

} // namespace

// Maps four exact pixel layouts (32-bit ARGB 8888, 16-bit ARGB 4444, 16-bit RGB 565 and 8-bit
// palette) to their flags. Any other layout, including one whose masks differ, gives 0.
uint32_t TextureFormatCode(const PixelFormat& pf)
{
    if (pf.flags == (DDPF_RGB | DDPF_ALPHAPIXELS) && pf.bits == 32 && pf.alphaMask == 0xFF000000 &&
        pf.redMask == 0xFF0000 && pf.greenMask == 0xFF00 && pf.blueMask == 0xFF)
        return kTexA8R8G8B8;
    if (pf.flags == (DDPF_RGB | DDPF_ALPHAPIXELS) && pf.bits == 16 && pf.alphaMask == 0xF000 && pf.redMask == 0xF00 &&
        pf.greenMask == 0xF0 && pf.blueMask == 0xF)
        return kTexA4R4G4B4;
    if (pf.flags == DDPF_RGB && pf.bits == 16 && pf.alphaMask == 0 && pf.redMask == 0xF800 && pf.greenMask == 0x7E0 &&
        pf.blueMask == 0x1F)
        return kTexR5G6B5;
    if (pf.flags == (DDPF_RGB | DDPF_PALETTEINDEXED8) && pf.bits == 8)
        return kTexPalette8;
    return 0;
}

// One text shared by every instance, holding the most recent failure; Init clears it.
std::string& D3DInterface::ErrorText()
{
    static std::string text;
    return text;
}

D3DInterface::D3DInterface(DDInterface* driver) : mDriver(driver) { }

// The host reached through the driver; null when there is no driver.
DisplayHost* D3DInterface::App() const
{
    return mDriver ? mDriver->mApp : nullptr;
}

D3DInterface::~D3DInterface()
{
    ReleaseAll();
}

// Returns true on failure, so callers write if (CheckResult(...)) to bail out. A failure is stored
// as the label plus the error name in ErrorText and written to the registry under
// Test3D\RuntimeError; success leaves both untouched.
bool D3DInterface::CheckResult(HRESULT hr, const char* label)
{
    if (hr >= 0)
        return false;
    std::string text = std::string(label) + ": " + DirectXErrorName(hr);
    ErrorText() = text;
    if (DisplayHost* app = App())
        app->WriteRegistryText("Test3D\\RuntimeError", text);
    return true;
}

// May be called again on a live object, since the earlier device, Direct3D object and surface are
// released first.
bool D3DInterface::Init(DDInterface* driver)
{
    ErrorText().clear();
    mDriver = driver;
    mDD7 = driver->mDD7;
    mHWnd = driver->mHWnd;
    mWidth = driver->mWidth;
    mHeight = driver->mHeight;
    SafeRelease(mDevice);
    SafeRelease(mD3D);
    SafeRelease(mDrawSurface7);
    // A missing draw surface is turned into a failure code, so it is reported like any other step.
    if (CheckResult(driver->mDrawSurface ? DD_OK : DDERR_INVALIDOBJECT, "Query DrawSurface"))
        return false;
    mDrawSurface7 = driver->mDrawSurface;
    // Takes this object's own reference, balanced by the SafeRelease in ReleaseAll or in the next
    // Init.
    mDrawSurface7->AddRef();
    if (CheckResult(QueryDirect3D(mDD7, &mD3D), "QueryInterface IID_IDirect3D7"))
        return false;
    if (CheckResult(mD3D->CreateDevice(mDrawSurface7, &mDevice), "CreateDevice IID_IDirect3DHALDevice"))
        return false;
    DeviceDesc caps;
    if (CheckResult(mDevice->GetCaps(&caps), ""))
        return false;
    gMinTextureWidth = int32_t(caps.minTextureWidth);
    gMinTextureHeight = int32_t(caps.minTextureHeight);
    gMaxTextureWidth = int32_t(caps.maxTextureWidth);
    gMaxTextureHeight = int32_t(caps.maxTextureHeight);
    gMaxTextureAspectRatio = int32_t(caps.maxTextureAspectRatio);
    gLinearFiltering = false;
    // A zero maximum width is taken to mean the caps report nothing, and the fixed 64x64 limits
    // with aspect 1 are used. Otherwise the maxima are capped at 1024, the minima raised to at
    // least 1, and a zero aspect ratio becomes 65536.
    if (gMaxTextureWidth == 0) {
        gMinTextureWidth = gMinTextureHeight = gMaxTextureWidth = gMaxTextureHeight = 64;
        gMaxTextureAspectRatio = 1;
    } else {
        gMaxTextureWidth = std::min(gMaxTextureWidth, 1024);
        gMaxTextureHeight = std::min(gMaxTextureHeight, 1024);
        gMinTextureWidth = std::max(gMinTextureWidth, 1);
        gMinTextureHeight = std::max(gMinTextureHeight, 1);
        if (gMaxTextureAspectRatio == 0)
            gMaxTextureAspectRatio = 65536;
    }
    gTextureFormats = 0;
    // The callback returns true for every format, so the whole list is visited.
    mDevice->EnumTextureFormats([](const PixelFormat& pf) {
        gTextureFormats |= TextureFormatCode(pf);
        return true;
    });
    // Palette textures stay on offer only when the device supports alpha in palettes.
    if (!(caps.triTextureCaps & D3DPTEXTURECAPS_ALPHAPALETTE))
        gTextureFormats &= ~uint32_t(kTexPalette8);
    // The viewport covers the window's client area; with no window, or a message-only one, the
    // driver's display size is used instead. Negative sizes become 0.
    int cw = driver->mDisplayWidth, ch = driver->mDisplayHeight;
    if (mHWnd && !mHWnd->IsMessageOnly())
        mHWnd->GetClientSize(cw, ch);
    mViewport = Viewport{0, 0, uint32_t(std::max(cw, 0)), uint32_t(std::max(ch, 0)), 0.0f, 1.0f};
    mDevice->SetViewport(mViewport);
    // Each new device starts from opaque black.
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    return true;
}

// Also runs from the destructor, so mDriver must be set by then. Any open scene is ended before
// the device is released.
void D3DInterface::ReleaseAll()
{
    FinishScene();
    {
        // The texture set is shared with EnsureTextures and RemoveImageTextures, which take the
        // same lock.
        ScopedLock lock(mDriver->mCritSect);
        for (MemoryImage* image : mTexturedImages) {
            delete image->mD3DData;
            image->mD3DData = nullptr;
        }
        mTexturedImages.clear();
    }
    SafeRelease(mDevice);
    SafeRelease(mD3D);
    SafeRelease(mDrawSurface7);
}

// Returns false while the app is minimized, without touching an open scene. A second call within
// the same scene returns true and resets nothing, so changes made by SetBlendMode or SetFilter
// persist until FinishScene.
bool D3DInterface::BeginFrame()
{
    if (App() && App()->IsMinimized())
        return false;
    if (mSceneOpen)
        return true;
    if (!mDevice)
        return false;
    // On failure no scene is begun, and gRenderTargetFailed stays set until a later bind succeeds.
    if (Failed(mDevice->SetRenderTarget(mDrawSurface7))) {
        gRenderTargetFailed = true;
        return false;
    }
    gRenderTargetFailed = false;
    mDevice->BeginScene();
    // Default state for every scene: straight alpha blending, point sampling without mipmaps,
    // texture alpha times vertex alpha, clamped addressing, and no lighting, dithering, specular,
    // depth or culling.
    mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFG_POINT);
    mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    mDevice->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    mSceneOpen = true;
    // Matches the point filter just set, which keeps SetFilter's cache true.
    gLinearFiltering = false;
    return true;
}

void D3DInterface::FinishScene()
{
    // The error text of the frame stays: the driver's next present acts on it.
    if (mSceneOpen && mDevice)
        mDevice->EndScene();
    mSceneOpen = false;
}

// Mode 0 blends the source by its alpha over the destination; any other mode adds source times
// alpha to the destination. The colour and the image are not used. It is called only after
// BeginFrame has succeeded, because mDevice is used unchecked.
void D3DInterface::SetBlendMode(int mode, const Color&, Image*)
{
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, mode == 0 ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
}

// The three sampling states of stage 0 change together. A failed change is recorded, but the cache
// still takes the new value.
void D3DInterface::SetFilter(bool linear)
{
    if (linear == gLinearFiltering)
        return;
    const char* label = linear ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
    const uint32_t v = linear ? 2 : 1;
    CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, v), label);
    CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, v), label);
    CheckResult(mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, v), label);
    gLinearFiltering = linear;
}

// ---- texture records ----

bool D3DInterface::EnsureTextures(MemoryImage* image)
{
    // made marks the call that created the record, and releaseWanted reads mPurgeBits only on that
    // call.
    bool made = false, releaseWanted = false;
    if (!image->mD3DData) {
        image->mD3DData = new TextureData();
        releaseWanted = image->mPurgeBits;
        made = true;
        ScopedLock lock(mDriver->mCritSect);
        mTexturedImages.insert(image);
    }
    // Refresh runs on every call, not just the first, so the record keeps in step with the image.
    image->mD3DData->Refresh(image, this, mDD7);
    // A zero pixel format means no usable texture could be made, and the callers then draw
    // nothing.
    const bool usable = image->mD3DData->mPixelFormat != 0;
    // The software pixels may go only once a usable texture holds them.
    if (made && releaseWanted && usable)
        image->ReleaseSoftwareBits();
    return usable;
}

void D3DInterface::RemoveImageTextures(MemoryImage* image)
{
    // Does nothing for a null image or for one with no record.
    if (!image || !image->mD3DData)
        return;
    delete image->mD3DData;
    image->mD3DData = nullptr;
    ScopedLock lock(mDriver->mCritSect);
    mTexturedImages.erase(image);
}

// Copies only when the texture was built from the image's current pixels, that is, when the
// record's change count equals the image's. Otherwise it returns false, and the caller keeps its
// own bits.
bool D3DInterface::CopyTexturesToBits(MemoryImage* image, uint32_t* bits)
{
    TextureData* td = image ? image->mD3DData : nullptr;
    if (!td || td->mPixelFormat == 0 || td->mBitsChangedCount != image->mBitsChangedCount)
        return false;
    return td->CopyToBits(this, bits, image->GetWidth(), image->GetHeight());
}

// Unbinds stage 0 before making a new texture, and fails when there is no DirectDraw object or no
// device. The texture is managed by Direct3D. Any format code other than the three direct ones,
// kTexPalette8 included, becomes an 8-bit palette surface.
Surface* D3DInterface::CreatePieceSurface(DirectDraw* dd, int width, int height, uint32_t format)
{
    if (!dd || CheckResult(mDevice ? mDevice->SetTexture(0, nullptr) : DDERR_NOTINITIALIZED, "SetTexture NULL"))
        return nullptr;
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
    d.width = width;
    d.height = height;
    d.caps = DDSCAPS_TEXTURE;
    d.caps2 = DDSCAPS2_D3DTEXTUREMANAGE;
    switch (format) {
    case kTexA8R8G8B8: d.pixelFormat = PixelFormat::A8R8G8B8(); break;
    case kTexA4R4G4B4: d.pixelFormat = PixelFormat::A4R4G4B4(); break;
    case kTexR5G6B5: d.pixelFormat = PixelFormat::RGB565(); break;
    default: d.pixelFormat = PixelFormat::P8(); break;
    }
    Surface* s = nullptr;
    if (Failed(dd->CreateSurface(d, &s)))
        return nullptr;
    return s;
}

// ---- textured blits ----

namespace {
// Walks a source rectangle piece by piece: rows of parts, each part as large as its piece allows.
template <class Part> void ForEachPiece(const TextureData& td, const Rect& srcRect, Part&& part)
{
    // GetPiece narrows w and h to what its piece holds and returns that piece's texture
    // coordinates. For example, if a 300-wide request is narrowed to 256, the next part asks for
    // 44 starting at dx 256. Each row advances by the height of its last part.
    for (int dy = 0; dy < srcRect.mHeight;) {
        int rowHeight = 0;
        for (int dx = 0; dx < srcRect.mWidth;) {
            int w = srcRect.mWidth - dx, h = srcRect.mHeight - dy;
            float uL, vT, uR, vB;
            Surface* piece = td.GetPiece(srcRect.mX + dx, srcRect.mY + dy, w, h, uL, vT, uR, vB);
            // A missing piece or an empty part stops the whole walk, so later parts are not drawn.
            if (!piece || w <= 0 || h <= 0)
                return;
            part(piece, dx, dy, w, h, uL, vT, uR, vB);
            dx += w;
            rowHeight = h;
        }
        dy += rowHeight;
    }
}

// True only for a non-empty rectangle lying wholly inside a non-null image.
bool InsideImage(const Rect& r, const Image* image)
{
    return image && r.mX >= 0 && r.mY >= 0 && r.mWidth > 0 && r.mHeight > 0 && r.mX + r.mWidth <= image->GetWidth() &&
        r.mY + r.mHeight <= image->GetHeight();
}
} // namespace

// The common start of every textured blit. It returns null unless the source is a MemoryImage,
// drawing is allowed, a scene is open and the image has usable textures; only then are the blend
// mode and filter set.
MemoryImage* D3DInterface::BeginTextured(Image* src, bool drawable, const Color& color, int mode, bool smooth)
{
    MemoryImage* image = AsMemoryImage(src);
    if (!image || !drawable || !BeginFrame() || !EnsureTextures(image))
        return nullptr;
    SetBlendMode(mode, color, src);
    SetFilter(smooth);
    return image;
}

void D3DInterface::Blt(Image* src, float x, float y, const Rect& srcRect, const Color& color, int mode, bool smooth)
{
    MemoryImage* image = BeginTextured(src, InsideImage(srcRect, src), color, mode, smooth);
    if (!image)
        return;
    const uint32_t c = color.ToInt();
    ForEachPiece(*image->mD3DData, srcRect,
                 [&](Surface* piece, int dx, int dy, int w, int h, float uL, float vT, float uR, float vB) {
                     // The half-pixel shift lines texel centres up with pixel centres under
                     // Direct3D 7 rasterization.
                     const float px = x + dx - 0.5f, py = y + dy - 0.5f;
                     // Corners in strip order: top-left, bottom-left, top-right, bottom-right.
                     TLVertex v[4] = {Vertex(px, py, c, uL, vT), Vertex(px, py + h, c, uL, vB),
                                      Vertex(px + w, py, c, uR, vT), Vertex(px + w, py + h, c, uR, vB)};
                     CheckResult(mDevice->SetTexture(0, piece), "SetTexture gTexture");
                     CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLVertexFVF, v, 4, 0),
                                 "DrawPrimitive (Tri) 1");
                 });
}

void D3DInterface::BltMatrix(Image* src, const Rect* clip, const Color& color, int mode, const Rect& srcRect,
                             const Matrix3x3& matrix, bool smooth, float x, float y, bool centred)
{
    MemoryImage* image = BeginTextured(src, InsideImage(srcRect, src), color, mode, smooth);
    if (!image)
        return;
    const uint32_t c = color.ToInt();
    // Centred draws place the source centre at the matrix origin and skip the half-pixel shift;
    // other draws start at the top-left and subtract 0.5 from x and y.
    const float originX = centred ? -srcRect.mWidth * 0.5f : 0.0f;
    const float originY = centred ? -srcRect.mHeight * 0.5f : 0.0f;
    const float offset = centred ? 0.0f : 0.5f;
    ForEachPiece(*image->mD3DData, srcRect,
                 [&](Surface* piece, int dx, int dy, int w, int h, float uL, float vT, float uR, float vB) {
                     const float lx = originX + dx, ly = originY + dy;
                     auto corner = [&](float cx, float cy, float u, float v) {
                         KivoVector2 p = matrix.TransformPoint(KivoVector2(cx, cy));
                         return Vertex(p.x + (x - offset), p.y + (y - offset), c, u, v);
                     };
                     TLVertex v[4] = {corner(lx, ly, uL, vT), corner(lx, ly + h, uL, vB), corner(lx + w, ly, uR, vT),
                                      corner(lx + w, ly + h, uR, vB)};
                     // If any corner lies outside the clip (whose right and bottom edges are
                     // exclusive), the quad goes through ClipAndDraw; otherwise it is drawn as it
                     // is.
                     bool needsClip = false;
                     if (clip)
                         for (const TLVertex& q : v)
                             if (q.x < clip->mX || q.x >= clip->mX + clip->mWidth || q.y < clip->mY ||
                                 q.y >= clip->mY + clip->mHeight)
                                 needsClip = true;
                     CheckResult(mDevice->SetTexture(0, piece), "SetTexture gTexture");
                     if (!needsClip) {
                         CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLVertexFVF, v, 4, 0),
                                     "DrawPrimitive (Tri) 3");
                     } else {
                         // Strip order is changed to perimeter order for the fan: top-left,
                         // bottom-left, bottom-right, top-right.
                         VertexList poly{v[0], v[1], v[3], v[2]};
                         ClipAndDraw(*clip, poly);
                     }
                 });
}

void D3DInterface::BltClipped(Image* src, float x, float y, const Rect& srcRect, const Rect* clip, const Color& color,
                              int mode)
{
    // A pure translation, always smoothed, with clipping.
    Matrix3x3 m;
    m.Translate(x, y);
    BltMatrix(src, clip, color, mode, srcRect, m, true, 0, 0, false);
}

void D3DInterface::BltMirrored(Image* src, float x, float y, const Rect& srcRect, const Color& color, int mode,
                               bool smooth)
{
    // Mirroring is a shift by the source width, then a horizontal scale of -1, then the move to
    // x,y; the result is drawn without a clip.
    Matrix3x3 m;
    m.Translate(-float(srcRect.mWidth), 0);
    m.Scale(-1, 1);
    m.Translate(x, y);
    BltMatrix(src, nullptr, color, mode, srcRect, m, smooth, 0, 0, false);
}

void D3DInterface::BltStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect* clip,
                                const Color& color, int mode, bool quick, bool mirrored)
{
    // An empty source would divide by zero below, so nothing is drawn.
    if (srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
        return;
    // The scale maps source size to destination size; 100 source pixels stretched to 250 give 2.5.
    // Mirrored draws negate sx and add the same width shift as BltMirrored.
    float sx = float(destRect.mWidth) / float(srcRect.mWidth);
    float sy = float(destRect.mHeight) / float(srcRect.mHeight);
    Matrix3x3 m;
    if (mirrored) {
        m.Translate(-float(srcRect.mWidth), 0);
        sx = -sx;
    }
    m.Scale(sx, sy);
    m.Translate(float(destRect.mX), float(destRect.mY));
    // quick turns smoothing off.
    BltMatrix(src, clip, color, mode, srcRect, m, !quick, 0, 0, false);
}

void D3DInterface::BltRotated(Image* src, float x, float y, const Rect* clip, const Color& color, int mode,
                              double angle, float centerX, float centerY, const Rect& srcRect)
{
    // Rotation about centerX, centerY, followed by the move to x,y; the angle goes to Rotate
    // unchanged.
    Matrix3x3 m;
    m.Translate(-centerX, -centerY);
    m.Rotate(float(angle));
    m.Translate(centerX + x, centerY + y);
    BltMatrix(src, clip, color, mode, srcRect, m, true, 0, 0, false);
}

void D3DInterface::BltTriangles(const TexturedVertex* vertices, int triangleCount, const Color& color, int mode,
                                Image* src, float offsetX, float offsetY, bool smooth)
{
    // Each triangle takes three vertices; a null array, or a count of zero or less, draws nothing.
    MemoryImage* image = BeginTextured(src, vertices && triangleCount > 0, color, mode, smooth);
    if (!image)
        return;
    const TextureData& td = *image->mD3DData;
    // After scaling by these, the integer part of u and v is the piece column and row that the
    // coordinate falls in.
    const float maxU = td.mMaxTotalU, maxV = td.mMaxTotalV;
    const uint32_t c = color.ToInt();
    VertexList all;
    all.reserve(size_t(triangleCount) * 3);
    for (int i = 0; i < triangleCount * 3; ++i) {
        const TexturedVertex& t = vertices[i];
        // A vertex colour of 0 takes the call's colour instead.
        all.push_back(Vertex(t.x + offsetX, t.y + offsetY, t.color ? t.color : c, t.u * maxU, t.v * maxV));
    }
    // With at most one piece in each direction, every triangle uses the first piece, and they go
    // out in batches of at most 100 triangles, that is 300 vertices per call.
    if (maxU <= 1 && maxV <= 1) {
        CheckResult(mDevice->SetTexture(0, td.mPieces[0].mSurface), "SetTexture gTexture");
        for (int first = 0; first < triangleCount; first += 100) {
            int count = std::min(100, triangleCount - first);
            CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLELIST, kTLVertexFVF, &all[size_t(first) * 3],
                                               uint32_t(count * 3), 0),
                        "DrawPrimitive (TriList)");
        }
        return;
    }
    const TexturePiece& firstPiece = td.mPieces[0];
    for (int t = 0; t < triangleCount; ++t) {
        const TLVertex* tri = &all[size_t(t) * 3];
        // Each triangle is drawn once for every piece its texture bounds touch; u spanning 0.5 to
        // 2.3 gives columns 0 to 2, capped at the last column.
        float minU = maxU, minV = maxV, hiU = 0, hiV = 0;
        for (int k = 0; k < 3; ++k) {
            minU = std::min(minU, tri[k].u);
            minV = std::min(minV, tri[k].v);
            hiU = std::max(hiU, tri[k].u);
            hiV = std::max(hiV, tri[k].v);
        }
        int c0 = std::max(0, int(std::floor(minU))), c1 = std::min(td.mColumns - 1, int(std::ceil(hiU)) - 1);
        int r0 = std::max(0, int(std::floor(minV))), r1 = std::min(td.mRows - 1, int(std::ceil(hiV)) - 1);
        for (int row = r0; row <= r1; ++row)
            for (int col = c0; col <= c1; ++col) {
                const TexturePiece& piece = td.mPieces[size_t(row) * td.mColumns + col];
                // Moves the triangle into the piece's own 0..1 space by subtracting the column and
                // row, then stretching for a smaller last piece. For example, with a first piece
                // 256 wide and a last piece 64 wide, a u of 0.1 past the column becomes 0.4.
                VertexList poly(tri, tri + 3);
                for (TLVertex& v : poly) {
                    v.u -= float(col);
                    v.v -= float(row);
                    // The last column and row hold smaller textures.
                    if (col == td.mColumns - 1 && piece.mWidth > 0)
                        v.u *= float(firstPiece.mWidth) / float(piece.mWidth);
                    if (row == td.mRows - 1 && piece.mHeight > 0)
                        v.v *= float(firstPiece.mHeight) / float(piece.mHeight);
                }
                // Cuts away whatever lies outside this piece; fewer than three vertices left means
                // the triangle misses the piece.
                ClipTexture(poly);
                if (poly.size() > 2) {
                    CheckResult(mDevice->SetTexture(0, piece.mSurface), "SetTexture gTexture");
                    CheckResult(
                        mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, kTLVertexFVF, poly.data(), uint32_t(poly.size()), 0),
                        "DrawPrimitive (Tri) 4");
                }
            }
    }
}

// ---- untextured primitives ----

void D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color, int mode)
{
    // Untextured draws unbind stage 0, so only the vertex colour is drawn.
    if (!BeginFrame())
        return;
    SetBlendMode(mode, color, nullptr);
    CheckResult(mDevice->SetTexture(0, nullptr), "SetTexture NULL");
    const uint32_t c = color.ToInt();
    // A two-point strip plus a third vertex half a pixel past the end point, down and to the
    // right.
    TLVertex v[3] = {Vertex(float(x1), float(y1), c), Vertex(float(x2), float(y2), c),
                     Vertex(float(x2 + 0.5), float(y2 + 0.5), c)};
    CheckResult(mDevice->DrawPrimitive(D3DPT_LINESTRIP, kTLVertexFVF, v, 3, 0), "DrawPrimitive (Line)");
}

void D3DInterface::FillRect(const Rect& rect, const Color& color, int mode)
{
    if (!BeginFrame())
        return;
    SetBlendMode(mode, color, nullptr);
    CheckResult(mDevice->SetTexture(0, nullptr), "SetTexture NULL");
    const uint32_t c = color.ToInt();
    // The same half-pixel shift and strip order as Blt.
    const float x = rect.mX - 0.5f, y = rect.mY - 0.5f;
    TLVertex v[4] = {Vertex(x, y, c), Vertex(x, y + rect.mHeight, c), Vertex(x + rect.mWidth, y, c),
                     Vertex(x + rect.mWidth, y + rect.mHeight, c)};
    CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kTLVertexFVF, v, 4, 0), "DrawPrimitive (Rect)");
}

void D3DInterface::FillPolygon(const PolygonPoint* points, int count, const Rect* clip, const Color& color, int mode,
                               int offsetX, int offsetY)
{
    // Needs at least three points. The offsets are added as integers before conversion to float.
    if (count < 3 || !points || !BeginFrame())
        return;
    SetBlendMode(mode, color, nullptr);
    CheckResult(mDevice->SetTexture(0, nullptr), "SetTexture NULL");
    const uint32_t c = color.ToInt();
    VertexList poly;
    for (int i = 0; i < count; ++i)
        poly.push_back(Vertex(float(points[i].mX + offsetX), float(points[i].mY + offsetY), c));
    // Drawn as a fan from the first point, and clipped first when a clip is given.
    if (clip)
        ClipAndDraw(*clip, poly);
    else
        CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, kTLVertexFVF, poly.data(), uint32_t(poly.size()), 0),
                    "DrawPrimitive (FillPoly)");
}

// Four passes cut against the left, top, right and bottom edges, with right and bottom exclusive.
// Each pass may add vertices, and a result of fewer than three vertices draws nothing.
void D3DInterface::ClipAndDraw(const Rect& clip, VertexList& poly)
{
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.x); }, clip.mX, true);
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.y); }, clip.mY, true);
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.x); }, double(clip.mX) + clip.mWidth, false);
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.y); }, double(clip.mY) + clip.mHeight, false);
    if (poly.size() > 2)
        CheckResult(mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, kTLVertexFVF, poly.data(), uint32_t(poly.size()), 0),
                    "DrawPrimitive (Tri) 2");
}

// Keeps the part of the polygon whose u and v lie in [0, 1), the texture space of a single piece,
// and leaves the result in poly for the caller to draw.
void D3DInterface::ClipTexture(VertexList& poly)
{
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.u); }, 0.0, true);
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.v); }, 0.0, true);
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.u); }, 1.0, false);
    ClipPass(
        poly, [](const TLVertex& v) { return double(v.v); }, 1.0, false);
}

} // namespace Kivo
