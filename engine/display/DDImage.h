#pragma once
// A software image that can also hold its pixels in a display surface in the display's own
// format. Keeps the two copies coherent and routes every drawing operation to the 3D device, the
// surface blitter, the surface pixel routines or the software routines.
#include "engine/graphics/MemoryImage.h"
#include "platform/surface/SurfaceDesc.h"

namespace plat {
class Surface;
}

namespace Kivo {

class DDInterface;

class DDImage : public MemoryImage {
public:
    explicit DDImage(DDInterface* driver);
    DDImage();
    // A copy shares nothing with the source's surface: it starts in software with the pixels.
    DDImage(const DDImage& other);
    DDImage& operator=(const DDImage&) = delete;
    ~DDImage() override;

    // The driver that images made without one use (the application's).
    static void SetDefaultDriver(DDInterface* driver);
    static DDInterface* DefaultDriver();

    bool IsDrawnBy3D() const override;
    plat::Surface* EnsureSurface();
    bool CreateSurfaceFromBits();
    void ReleaseSurface();
    void DropSoftwareCopies();
    static bool ComputeMirroredStretchSource(const Rect& srcRect, const Rect& clip, const Rect& destRect,
                                             DRect& fracSrc, Rect& clippedDest);

    // Drawing.
    bool FillPolygon(const PolygonPoint* points, int count, const Rect* clip, const Color& color, int drawMode,
                     int offsetX, int offsetY) override;
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawAntialiasedLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const PixelSpan* spans, int count, const Color& color, int drawMode,
                               const uint8_t* coverage, int originX, int originY, int pitch, int extra) override;
    void BlitImage(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BlitImageSubpixel(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                           int drawMode) override;
    void BlitImageRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                          int drawMode, double angle, float centerX, float centerY) override;
    void BlitImageStretched(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip, const Color& color,
                            int drawMode, bool quick) override;
    void BlitImageWithMatrix(Image* src, float x, float y, const Matrix3x3& matrix, const Rect& clip,
                             const Color& color, int drawMode, const Rect& srcRect, bool smooth) override;
    void BlitTexturedTriangles(Image* src, const TexturedVertex* vertices, int triangleCount, const Rect& clip,
                               const Color& color, int drawMode, float offsetX, float offsetY, bool smooth) override;
    void BlitImageMirrored(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BlitImageStretchedMirrored(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                                    const Color& color, int drawMode, bool quick) override;

    // Storage.
    void ReleaseSoftwareBits() override;
    void FreeAllCaches() override;
    void ApplyStorageFlags() override;
    void MarkBitsChanged() override;
    void UpdateAlphaFlags() override;
    void FreeNativeCaches() override;
    void ResetToSize(int width, int height) override;
    uint32_t* GetPixelBits() override;
    bool MakePalletized() override;

    // The fifteen surface operations.
    virtual void PlaceInVideoMemory(bool inVideoMemory);
    virtual bool PrepareSurface();
    virtual void SurfaceFillRect(const Rect& rect, const Color& color);
    virtual void SurfaceFillRectAdditive(const Rect& rect, const Color& color);
    virtual void SurfaceBlt(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual void SurfaceBltAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual void SurfaceDrawLine(double x1, double y1, double x2, double y2, const Color& color);
    virtual void SurfaceDrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color);
    virtual void SurfaceDrawLineAA(double x1, double y1, double x2, double y2, const Color& color);
    virtual void SurfaceDrawLineAAAdditive(double x1, double y1, double x2, double y2, const Color& color);
    virtual void SurfaceBltMirror(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual void SurfaceBltMirrorAdditive(Image* src, int x, int y, const Rect& srcRect, const Color& color);
    virtual bool BeginSurfaceAccess();
    virtual bool EndSurfaceAccess();
    virtual void AttachSurface(plat::Surface* surface);

    DDInterface* mDDInterface;
    plat::Surface* mSurface = nullptr;
    bool mSurfaceAdopted = false;
    bool mNoSoftwareAccess = false;
    bool mInVideoMemory = false;
    bool mSurfaceWanted = false;
    int32_t mLockDepth = 0;
    plat::SurfaceDesc mLockDesc;

private:
    void ResetSurfaceState();
    bool SoftwareOnlyDestination() const;
    bool IsCursorArea() const;
    void RouteLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode, bool smooth);
    // Walks the source rectangle's runs row by row: runs whose first entry skip() refuses are
    // passed over, every other pixel becomes op(dst, entry).
    template <class Skip, class Op>
    void BlitRuns(MemoryImage* src, int x, int y, const Rect& r, const uint8_t* runs, bool mirror, Skip skip, Op op);
    // Whether the surface exists and is locked for a surface routine (the frame of every routine).
    bool BeginRoutine(bool testNoAccess);
    // BeginRoutine, body(destination) when it succeeds, then EndSurfaceAccess.
    template <class Body> void RunRoutine(bool testNoAccess, Body&& body);
    void DirectDrawCopy(DDImage* src, const plat::SurfaceRect& dest, const plat::SurfaceRect& source);
    void SurfaceBltCached(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color, bool mirror);
    void SurfaceBltAdd(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color, bool mirror);
    void SurfaceBltVolatile(MemoryImage* src, int x, int y, const Rect& srcRect);
    void SurfaceBltPlain(MemoryImage* src, int x, int y, const Rect& srcRect);
    void SurfaceStretch(MemoryImage* src, const DRect& frac, const Rect& dest, const Color& color, int drawMode,
                        bool mirror);
    void SurfaceRotated(MemoryImage* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                        int drawMode, double angle, float centerX, float centerY);
    void SurfaceCoverage(const PixelSpan* spans, int count, const Color& color, const uint8_t* coverage, int originX,
                         int originY, int pitch);
    // Runs a surface routine and drops the software copies when it drew.
    template <class Routine> void OnSurface(Routine&& routine);
    // Runs draw(format code) on the locked surface's bits as a surface routine.
    template <class Draw> void OnLockedBits(Draw&& draw);
    // Marks the source used and brings this image's alpha flags up to date; false without one.
    bool TakeSource(Image* src);
    // The start of both stretches: true when nothing is left to do (no source, or drawn by 3D).
    bool StretchedBy3D(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip, const Color& color,
                       int drawMode, bool quick, bool mirrored);
    bool mRoutineDrew = false;
};

} // namespace Kivo
