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

// Calls visit(x, y, w0, w1, w2) for every covered pixel, with the barycentric weights of the
// three vertices at its centre. Degenerate triangles cover nothing.
template <class Visit>
void WalkTriangle(float x0, float y0, float x1, float y1, float x2, float y2, const ClipBox& clip, Visit&& visit)
{
    double ax = x0, ay = y0, bx = x1, by = y1, cx = x2, cy = y2;
    double area = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    bool swapped = false;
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
    const bool tl0 = topLeft(bx, by, cx, cy); // edge opposite a
    const bool tl1 = topLeft(cx, cy, ax, ay); // edge opposite b
    const bool tl2 = topLeft(ax, ay, bx, by); // edge opposite c
    int minX = std::max(clip.left, int(std::ceil(std::min({ax, bx, cx}))));
    int maxX = std::min(clip.right - 1, int(std::floor(std::max({ax, bx, cx}))));
    int minY = std::max(clip.top, int(std::ceil(std::min({ay, by, cy}))));
    int maxY = std::min(clip.bottom - 1, int(std::floor(std::max({ay, by, cy}))));
    const double inv = 1.0 / area;
    // Edge values step by a constant along a row; a row's covered pixels are one run.
    const double step0 = -(cy - by), step1 = -(ay - cy), step2 = -(by - ay);
    for (int y = minY; y <= maxY; ++y) {
        const double py = y, px = minX;
        double e0 = (cx - bx) * (py - by) - (cy - by) * (px - bx);
        double e1 = (ax - cx) * (py - cy) - (ay - cy) * (px - cx);
        double e2 = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        bool entered = false;
        for (int x = minX; x <= maxX; ++x, e0 += step0, e1 += step1, e2 += step2) {
            const bool inside = e0 >= 0 && e1 >= 0 && e2 >= 0 && (e0 != 0 || tl0) && (e1 != 0 || tl1) &&
                                (e2 != 0 || tl2);
            if (!inside) {
                if (entered)
                    break;
                continue;
            }
            entered = true;
            const double w0 = e0 * inv, w1 = e1 * inv, w2 = e2 * inv;
            if (swapped)
                visit(x, y, w0, w2, w1);
            else
                visit(x, y, w0, w1, w2);
        }
    }
}

} // namespace plat
