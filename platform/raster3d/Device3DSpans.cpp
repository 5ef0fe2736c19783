// The span fill of the software 3D device: triangles on the fine grid whose texture coordinates
// follow x and y alone (the quads the engine sends, scaled or not) are drawn a row run at a
// time by the vectorised kernels, with each column's and row's texels found once. The pixels
// are those of the per-pixel fill.
#include "platform/raster3d/Device3D.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace plat {

namespace {

constexpr int kChunk = 256; // pixels per kernel call, so the buffers stay on the stack

// Narrows [lo, hi] to the integers where a monotone test holds: from some point on when rising,
// else up to some point. The estimate of the boundary need only be close: the exact test
// decides.
template <class Test> void Narrow(bool rising, double estimate, int& lo, int& hi, Test inside)
{
    if (rising) {
        int c = int(std::clamp(std::ceil(estimate), double(lo), double(hi) + 1));
        while (c > lo && inside(c - 1))
            --c;
        while (c <= hi && !inside(c))
            ++c;
        lo = c;
    } else {
        int c = int(std::clamp(std::floor(estimate), double(lo) - 1, double(hi)));
        while (c < hi && inside(c + 1))
            ++c;
        while (c >= lo && !inside(c))
            --c;
        hi = c;
    }
}

// The pixels of one triangle, a row at a time: the same as WalkTriangle's on the fine grid.
// There every edge value is exact, and in units of 2^-16 a whole number, so each row's run
// follows from whole-number division: level edges bound the rows and upright edges the columns
// once, and where a slanted edge crosses each row is stepped from row to row.
class TriangleRows {
public:
    TriangleRows() = default;
    explicit TriangleRows(const TriangleWalk& walk) : minX(walk.minX), maxX(walk.maxX), minY(walk.minY), maxY(walk.maxY)
    {
        if (walk.empty)
            return;
        const double ax = walk.ax, ay = walk.ay, bx = walk.bx, by = walk.by, cx = walk.cx, cy = walk.cy;
        const double ends[3][4] = {{bx, by, cx, cy}, {cx, cy, ax, ay}, {ax, ay, bx, by}};
        for (const auto& end : ends) {
            // The edge value at pixel (x, y) is dx (y - py) - dy (x - px), inside when positive,
            // or zero on a top or left edge.
            const double px = end[0], py = end[1], dx = end[2] - px, dy = end[3] - py;
            const bool topLeft = (dy == 0 && dx > 0) || dy < 0;
            auto inside = [&](double v) { return v > 0 || (v == 0 && topLeft); };
            if (dy == 0) { // the value follows y alone
                Narrow(dx > 0, py, minY, maxY, [&](int y) { return inside(dx * (y - py)); });
            } else if (dx == 0) { // x alone
                Narrow(dy < 0, px, minX, maxX, [&](int x) { return inside(-dy * (x - px)); });
            } else {
                Slanted& e = mSlanted[mSlantedCount++];
                e.px = int64_t(px * 256);
                e.py = int64_t(py * 256);
                e.dx = int64_t(dx * 256);
                e.dy = int64_t(dy * 256);
            }
        }
        empty = minX > maxX || minY > maxY;
    }

    // The run of row y, leaving out the slanted edge skip when it is not -1. Rows are asked for
    // in order from the first, for the stepping.
    bool Row(int y, int& lo, int& hi, int skip = -1)
    {
        if (empty || y < minY || y > maxY)
            return false;
        lo = minX;
        hi = maxX;
        for (int k = 0; k < mSlantedCount; ++k)
            if (k != skip) {
                if (BoundsLeft(k))
                    lo = int(std::max<int64_t>(lo, Bound(k, y)));
                else
                    hi = int(std::min<int64_t>(hi, Bound(k, y)));
            }
        return lo <= hi;
    }

    // Whether slanted edge k bounds this triangle's runs on the left (its value grows with x).
    bool BoundsLeft(int k) const { return mSlanted[k].dy < 0; }

    // On row y, the first pixel inside slanted edge k when it bounds on the left, else the last.
    int64_t Bound(int k, int y)
    {
        Slanted& e = mSlanted[k];
        // In units of 2^-16 the edge value is A - 256 dy x with A = dx (256 y - py) + dy px,
        // which grows by 256 dx a row. Rising (dy < 0), with d = -256 dy, it is d x - n for
        // n = -A; else, with d = 256 dy, n - d x for n = A. n / d as floor q and remainder r
        // gives the bound.
        const bool rising = e.dy < 0;
        if (y != e.row + 1 || e.d == 0) {
            e.d = 256 * (rising ? -e.dy : e.dy);
            const int64_t a = e.dx * (256 * int64_t(y) - e.py) + e.dy * e.px;
            FloorDivide(rising ? -a : a, e.d, e.q, e.r);
            FloorDivide(rising ? -256 * e.dx : 256 * e.dx, e.d, e.stepQ, e.stepR);
        } else {
            e.q += e.stepQ;
            e.r += e.stepR;
            if (e.r >= e.d) {
                e.r -= e.d;
                ++e.q;
            }
        }
        e.row = y;
        // A slanted edge is a left edge, whose pixels belong to the triangle, when it rises:
        // then x >= n / d; else x < n / d.
        return rising ? e.q + (e.r > 0) : e.q + (e.r > 0) - 1;
    }

    // A slanted edge of this triangle that is one of other's reversed, as the diagonal of a quad:
    // its edge values there are exactly the negatives of those here and its fill rule the
    // opposite, so each pixel along it is inside exactly one of the two.
    bool SharedEdge(const TriangleRows& other, int& mine, int& theirs) const
    {
        for (int i = 0; i < mSlantedCount; ++i)
            for (int j = 0; j < other.mSlantedCount; ++j) {
                const Slanted& a = mSlanted[i];
                const Slanted& b = other.mSlanted[j];
                if (b.px == a.px + a.dx && b.py == a.py + a.dy && b.dx == -a.dx && b.dy == -a.dy) {
                    mine = i;
                    theirs = j;
                    return true;
                }
            }
        return false;
    }

    int minX = 0, maxX = -1, minY = 0, maxY = -1;
    bool empty = true;

private:
    static void FloorDivide(int64_t n, int64_t d, int64_t& q, int64_t& r)
    {
        q = n / d;
        r = n % d;
        if (r < 0) {
            --q;
            r += d;
        }
    }
    // Coordinates in units of 1/256 (whole numbers on the fine grid, below 2^23 in size, so
    // every product here stays below 2^50), and the stepping state.
    struct Slanted {
        int64_t px = 0, py = 0, dx = 0, dy = 0;
        int64_t d = 0, q = 0, r = 0, stepQ = 0, stepR = 0;
        int row = 0;
    };
    Slanted mSlanted[3];
    int mSlantedCount = 0;
};

} // namespace

void Device3D::DrawTriangles(const std::vector<Tri>& tris)
{
    for (size_t k = 0; k < tris.size(); ++k) {
        const Tri& t = tris[k];
        if (Culled(*t.v[0], *t.v[1], *t.v[2], t.flip))
            continue;
        if (mSpans) {
            const Tri* next = k + 1 < tris.size() ? &tris[k + 1] : nullptr;
            if (next && !Culled(*next->v[0], *next->v[1], *next->v[2], next->flip) && DrawSpans(t, next)) {
                ++k;
                continue;
            }
            if (DrawSpans(t, nullptr) || DrawGeneralSpans(*t.v[0], *t.v[1], *t.v[2]))
                continue;
        }
        DrawTriangle(*t.v[0], *t.v[1], *t.v[2], t.flip);
    }
}

bool Device3D::DrawSpans(const Tri& first, const Tri* second)
{
    const Tri* tris[2] = {&first, second};
    const int count = second ? 2 : 1;
    const uint32_t diffuse = first.v[0]->diffuse;
    for (int k = 0; k < count; ++k)
        for (const TLVertex* v : tris[k]->v)
            if (v->diffuse != diffuse || !OnFineGrid(v->x) || !OnFineGrid(v->y))
                return false;
    const ClipBox clip = Clip();
    if (clip.right >= 32768 || clip.bottom >= 32768)
        return false;
    AxisLine columns, rows;
    if (mTexBits) {
        for (int k = 0; k < count; ++k) {
            const TLVertex* const* v = tris[k]->v;
            const float xs[3] = {v[0]->x, v[1]->x, v[2]->x}, us[3] = {v[0]->u, v[1]->u, v[2]->u};
            const float ys[3] = {v[0]->y, v[1]->y, v[2]->y}, vs[3] = {v[0]->v, v[1]->v, v[2]->v};
            AxisLine c, r;
            if (!AlongOnly(xs, us, c) || !AlongOnly(ys, vs, r))
                return false;
            if (k > 0 && !(c == columns && r == rows))
                return false;
            columns = c;
            rows = r;
        }
    }
    TriangleRows cover[2];
    int minX = INT_MAX, maxX = INT_MIN, minY = INT_MAX, maxY = INT_MIN;
    for (int k = 0; k < count; ++k) {
        const Tri& t = *tris[k];
        cover[k] = TriangleRows(TriangleWalk(t.v[0]->x, t.v[0]->y, t.v[1]->x, t.v[1]->y, t.v[2]->x, t.v[2]->y, clip));
        if (cover[k].empty)
            continue;
        minX = std::min(minX, cover[k].minX);
        maxX = std::max(maxX, cover[k].maxX);
        minY = std::min(minY, cover[k].minY);
        maxY = std::max(maxY, cover[k].maxY);
    }
    if (minX > maxX)
        return true; // nothing to draw
    if (mTexBits) {
        if (!mColumns.Make(columns, minX, maxX, mTexW, mLinear) || !mRows.Make(rows, minY, maxY, mTexH, mLinear))
            return false;
        if (mSpanLayout == TexLayout::Table16)
            EnsureTexLut();
    }
    mFilteredIndex[0] = mFilteredIndex[1] = -1;
    // The diagonal of a quad is met once a row: where it leaves the first half, the second begins.
    int shared[2] = {-1, -1};
    if (count == 2 && !cover[0].empty && !cover[1].empty)
        cover[0].SharedEdge(cover[1], shared[0], shared[1]);
    for (int y = minY; y <= maxY; ++y) {
        int lo[2] = {0, 0}, hi[2] = {-1, -1};
        bool has[2] = {cover[0].Row(y, lo[0], hi[0], shared[0]), cover[1].Row(y, lo[1], hi[1], shared[1])};
        if (shared[0] >= 0) {
            // Up to the diagonal the first half, from it the second.
            const int64_t edge = cover[0].Bound(shared[0], y);
            if (cover[0].BoundsLeft(shared[0])) {
                lo[0] = int(std::max<int64_t>(lo[0], edge));
                hi[1] = int(std::min<int64_t>(hi[1], edge - 1));
            } else {
                hi[0] = int(std::min<int64_t>(hi[0], edge));
                lo[1] = int(std::max<int64_t>(lo[1], edge + 1));
            }
            has[0] = has[0] && lo[0] <= hi[0];
            has[1] = has[1] && lo[1] <= hi[1];
        }
        const AxisTap rowTap = mTexBits ? mRows.At(y) : AxisTap{};
        // The two halves of a quad meet on each row: one run. Otherwise each is drawn in turn,
        // which keeps the order in which any pixel is drawn.
        if (has[0] && has[1] && (hi[0] + 1 == lo[1] || hi[1] + 1 == lo[0])) {
            SpanRow(y, std::min(lo[0], lo[1]), std::max(hi[0], hi[1]), rowTap, diffuse);
            continue;
        }
        for (int k = 0; k < 2; ++k)
            if (has[k])
                SpanRow(y, lo[k], hi[k], rowTap, diffuse);
    }
    return true;
}

uint32_t* Device3D::SpanStart(int y, int x, int n, uint32_t diffuse, SpanKernels::BlendFn& blend)
{
    uint32_t* dst =
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mLocked.surface) + size_t(y) * size_t(mLocked.pitch)) + x;
    mSpanPixels += uint64_t(n);
    const int b = mBlend == Blend::Over ? kSpanOver : mBlend == Blend::Add ? kSpanAdd : kSpanAlphaAdd;
    if (!mTexBits) {
        mKernels->fill[b](dst, n, diffuse);
        return nullptr;
    }
    blend = mKernels->blend[b][diffuse == 0xFFFFFFFFu ? 0 : 1];
    return dst;
}

void Device3D::SpanRow(int y, int xs, int xe, const AxisTap& rowTap, uint32_t diffuse)
{
    const int n = xe - xs + 1;
    SpanKernels::BlendFn blendFn = nullptr;
    uint32_t* dst = SpanStart(y, xs, n, diffuse, blendFn);
    if (!dst)
        return;
    const size_t first = size_t(xs - mColumns.lo);
    alignas(32) uint32_t buf[kChunk];
    if (!mLinear || (mColumns.unweighted && rowTap.w == 0)) {
        // Point sampling, or a linear filter whose every weight is 0, which reads the texels alone.
        const TexRow row{mTexBits + size_t(rowTap.i0) * size_t(mTexPitch), mSpanLayout,
                         mSpanLayout == TexLayout::Table16 ? mTexLut.data() : mTexPalette};
        if (mColumns.contiguous && mSpanLayout == TexLayout::Argb8888) {
            blendFn(dst, reinterpret_cast<const uint32_t*>(row.bits) + mColumns.i0[first], n, diffuse);
            return;
        }
        for (int done = 0; done < n; done += kChunk) {
            const int m = std::min(kChunk, n - done);
            if (mColumns.contiguous)
                mKernels->fetchRun(row, mColumns.i0[first] + done, m, buf);
            else
                mKernels->fetchCols(row, &mColumns.i0[first + size_t(done)], m, buf);
            blendFn(dst + done, buf, m, diffuse);
        }
        return;
    }
    const uint16_t* top = FilteredRow(rowTap.i0);
    const uint16_t* bottom = rowTap.w ? FilteredRow(rowTap.i1) : top;
    for (int done = 0; done < n; done += kChunk) {
        const int m = std::min(kChunk, n - done);
        const size_t at = (first + size_t(done)) * 4;
        mKernels->filterV(top + at, bottom + at, rowTap.w, m, buf);
        blendFn(dst + done, buf, m, diffuse);
    }
}

// A texture row filtered along x for every column of the current triangles; the last two rows
// made are kept, since rows of a quad scaled up share them.
const uint16_t* Device3D::FilteredRow(int index)
{
    for (int s = 0; s < 2; ++s)
        if (mFilteredIndex[s] == index) {
            mFilteredNext = 1 - s;
            return mFiltered[s].data();
        }
    const int s = mFilteredNext;
    mFilteredNext = 1 - s;
    mFilteredIndex[s] = index;
    const int width = int(mColumns.i0.size());
    mFiltered[s].resize(size_t(width) * 4);
    const TexRow row{mTexBits + size_t(index) * size_t(mTexPitch), mSpanLayout,
                     mSpanLayout == TexLayout::Table16 ? mTexLut.data() : mTexPalette};
    mKernels->filterCols(row, mColumns.i0.data(), mColumns.i1.data(), mColumns.w32.data(), width, mFiltered[s].data());
    return mFiltered[s].data();
}

} // namespace plat

namespace plat {

// Flat triangles the span fill above does not take (turned, sheared, off the fine grid): the
// walk of WalkTriangle, step for step, finds each row's run and its pixels' edge values, from
// which the kernels find the texels as the per-pixel fill does and draw them.
bool Device3D::DrawGeneralSpans(const TLVertex& a, const TLVertex& b, const TLVertex& c)
{
    const uint32_t diffuse = a.diffuse;
    if (b.diffuse != diffuse || c.diffuse != diffuse)
        return false;
    // Bounded coordinates keep every value the kernels meet finite.
    for (const TLVertex* v : {&a, &b, &c})
        if (!(std::fabs(v->x) < 1e30f && std::fabs(v->y) < 1e30f && std::fabs(v->u) < 1e30f && std::fabs(v->v) < 1e30f))
            return false;
    const TriangleWalk walk(a.x, a.y, b.x, b.y, c.x, c.y, Clip());
    if (walk.empty)
        return true;
    // The per-pixel fill weighs a, b and c by e0, e1 and e2, or by e0, e2 and e1 when it
    // turned the triangle round.
    TapSetup setup;
    setup.inv = walk.inv;
    setup.u[0] = a.u;
    setup.u[1] = b.u;
    setup.u[2] = c.u;
    setup.v[0] = a.v;
    setup.v[1] = b.v;
    setup.v[2] = c.v;
    setup.width = mTexW;
    setup.height = mTexH;
    setup.linear = mLinear;
    if (mSpanLayout == TexLayout::Table16 && mTexBits)
        EnsureTexLut();
    const size_t width = size_t(walk.maxX - walk.minX + 1);
    for (std::vector<double>& e : mEdgeValues)
        e.resize(width);
    double* edges[3] = {mEdgeValues[0].data(), mEdgeValues[1].data(), mEdgeValues[2].data()};
    if (walk.swapped)
        std::swap(edges[1], edges[2]);
    for (int y = walk.minY; y <= walk.maxY; ++y) {
        int first = 0, n = 0;
        walk.Row(y, [&](int x, double e0, double e1, double e2) {
            if (n == 0)
                first = x;
            mEdgeValues[0][size_t(n)] = e0;
            mEdgeValues[1][size_t(n)] = e1;
            mEdgeValues[2][size_t(n)] = e2;
            ++n;
        });
        if (n > 0)
            GeneralRun(y, first, n, setup, edges, diffuse);
    }
    return true;
}

void Device3D::GeneralRun(int y, int first, int n, const TapSetup& setup, double* const edges[3], uint32_t diffuse)
{
    SpanKernels::BlendFn blendFn = nullptr;
    uint32_t* dst = SpanStart(y, first, n, diffuse, blendFn);
    if (!dst)
        return;
    const TexImage image{mTexBits, size_t(mTexPitch), mSpanLayout,
                         mSpanLayout == TexLayout::Table16 ? mTexLut.data() : mTexPalette};
    alignas(32) int32_t i0[kChunk], i1[kChunk], j0[kChunk], j1[kChunk];
    alignas(32) uint32_t wx[kChunk], wy[kChunk], buf[kChunk];
    const PixelTaps taps{i0, i1, wx, j0, j1, wy};
    for (int done = 0; done < n; done += kChunk) {
        const int m = std::min(kChunk, n - done);
        mKernels->taps(setup, edges[0] + done, edges[1] + done, edges[2] + done, m, taps);
        if (mLinear)
            mKernels->filterAt(image, taps, m, buf);
        else
            mKernels->fetchAt(image, i0, j0, m, buf);
        blendFn(dst + done, buf, m, diffuse);
    }
}

} // namespace plat
