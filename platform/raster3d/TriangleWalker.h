#pragma once
// Coverage of one triangle by pixel centres on whole coordinates, with the top-left fill rule:
// a centre exactly on an edge belongs to the triangle when the edge is a top or a left edge, so
// triangles sharing an edge cover each pixel once. Edge values are computed in double from
// float coordinates, where they are exact, so coverage is the same on every machine.
#include <algorithm>
#include <cmath>

namespace plat {

struct ClipBox {
    int left, top, right, bottom; // right and bottom exclusive
};

// A triangle set up for the walk: oriented one way round, its fill-rule edges, the pixels it
// may cover and the edge values' steps along a row.
struct TriangleWalk {
    TriangleWalk(float x0, float y0, float x1, float y1, float x2, float y2, const ClipBox& clip)
        : ax(x0), ay(y0), bx(x1), by(y1), cx(x2), cy(y2)
    {
        double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
        if (area == 0 || std::isnan(area))
            return;
        if (area < 0) { // walk every triangle in one orientation
            std::swap(bx, cx);
            std::swap(by, cy);
            area = -area;
            swapped = true;
        }
        auto topLeft = [](double fx, double fy, double tx, double ty) {
            double dx = tx - fx, dy = ty - fy;
            return (dy == 0 && dx > 0) || dy < 0;
        };
        tl0 = topLeft(bx, by, cx, cy); // edge opposite a
        tl1 = topLeft(cx, cy, ax, ay); // edge opposite b
        tl2 = topLeft(ax, ay, bx, by); // edge opposite c
        minX = std::max(clip.left, int(std::ceil(std::min({ax, bx, cx}))));
        maxX = std::min(clip.right - 1, int(std::floor(std::max({ax, bx, cx}))));
        minY = std::max(clip.top, int(std::ceil(std::min({ay, by, cy}))));
        maxY = std::min(clip.bottom - 1, int(std::floor(std::max({ay, by, cy}))));
        inv = 1.0 / area;
        step0 = -(cy - by);
        step1 = -(ay - cy);
        step2 = -(by - ay);
        empty = minX > maxX || minY > maxY;
    }

    // Calls visit(x, e0, e1, e2) for each covered pixel of row y, left to right, with its edge
    // values (each the weight of a vertex of the oriented triangle times the area). Edge values
    // step by a constant along a row; a row's covered pixels are one run.
    template <class Visit> void Row(int y, Visit&& visit) const
    {
        const double py = y, px = minX;
        double e0 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
        double e1 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
        double e2 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        bool entered = false;
        for (int x = minX; x <= maxX; ++x, e0 += step0, e1 += step1, e2 += step2) {
            const bool inside =
                e0 >= 0 && e1 >= 0 && e2 >= 0 && (e0 != 0 || tl0) && (e1 != 0 || tl1) && (e2 != 0 || tl2);
            if (!inside) {
                if (entered)
                    break;
                continue;
            }
            entered = true;
            visit(x, e0, e1, e2);
        }
    }

    double ax, ay, bx, by, cx, cy;
    bool swapped = false, tl0 = false, tl1 = false, tl2 = false;
    int minX = 0, maxX = -1, minY = 0, maxY = -1;
    double inv = 0, step0 = 0, step1 = 0, step2 = 0;
    bool empty = true;
};

// Calls visit(x, y, w0, w1, w2) for every covered pixel, with the barycentric weights of the
// three vertices at its centre. Degenerate triangles cover nothing.
template <class Visit>
void WalkTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const ClipBox& clip, Visit&& visit)
{
    const TriangleWalk walk(x0, y0, x1, y1, x2, y2, clip);
    if (walk.empty)
        return;
    for (int y = walk.minY; y <= walk.maxY; ++y)
        walk.Row(y, [&](int x, double e0, double e1, double e2) {
            const double w0 = e0 * walk.inv, w1 = e1 * walk.inv, w2 = e2 * walk.inv;
            if (walk.swapped)
                visit(x, y, w0, w2, w1);
            else
                visit(x, y, w0, w1, w2);
        });
}

} // namespace plat
