#pragma once
// The pixel walks of plain and anti-aliased lines, shared by the software image and the surface
// routines so that both light the same pixels.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace Kivo {

class LineWalk {
public:
    // The first end point, then one pixel per major step while k stays within the second end
    // point; the minor axis steps by the decision variable. The classic form starts the decision
    // without the first point's fraction and steps on values above 0 instead of from 1.
    template <typename Plot> static void Plain(double x1, double y1, double x2, double y2, bool classic, Plot plot)
    {
        const bool xMajor = std::fabs(x2 - x1) > std::fabs(y2 - y1);
        double M0 = xMajor ? x1 : y1, m0 = xMajor ? y1 : x1;
        double M1 = xMajor ? x2 : y2, m1 = xMajor ? y2 : x2;
        if (M0 > M1) {
            std::swap(M0, M1);
            std::swap(m0, m1);
        }
        const int step = (m1 - m0) < 0 ? -1 : 1;
        const double dM = std::fabs(M1 - M0), dm = std::fabs(m1 - m0);
        int minor = int(m0);
        const int major = int(M0);
        plot(xMajor ? major : minor, xMajor ? minor : major);
        const int minLo = int(std::min(m0, m1)), minHi = int(std::max(m0, m1));
        const int majHi = int(M1);
        const int twoDm = int(2 * dm);
        const int n = int(2 * (dm - dM));
        int dec = classic ? int(2 * dm - dM) : int((m0 - double(int(m0))) * double(twoDm) + double(int(2 * dm - dM)));
        for (int k = int(M0 + 1); double(k) <= M1; ++k) {
            const bool stepMinor = classic ? dec > 0 : dec >= 1;
            if (stepMinor) {
                minor += step;
                dec += n;
            } else {
                dec += twoDm;
            }
            if (k > majHi || minor < minLo || minor > minHi)
                break;
            plot(xMajor ? k : minor, xMajor ? minor : k);
        }
    }

    // One pixel on the line and its neighbour across the major axis per step, weighted (0..255)
    // by the 16.16 error term; the end point alone at the end. plot(x, y, weight).
    template <typename Plot> static void Antialiased(double x1, double y1, double x2, double y2, Plot plot)
    {
        if (y1 > y2) {
            std::swap(x1, x2);
            std::swap(y1, y2);
        }
        const int ix1 = int(x1), iy1 = int(y1), ix2 = int(x2), iy2 = int(y2);
        const int dxI = ix2 - ix1, dyI = iy2 - iy1;
        const bool yMajor = std::abs(dxI) < dyI;
        const int xStep = (x2 - x1) < 0 ? -1 : 1;
        int32_t B = int32_t(std::fabs(y1 - double(iy1)) * std::fabs(x1 - double(ix1)) * 65536.0);
        const double dx = x2 - x1, dy = y2 - y1;
        const int32_t inc = yMajor ? int32_t(std::fabs(dx) / dy * 65536.0) : int32_t(dy / std::fabs(dx) * 65536.0);
        uint32_t v = uint32_t(B >> 8) & 0xFF;
        plot(ix1, iy1, 255 - v);
        int x = ix1, y = iy1;
        const int steps = yMajor ? dyI : std::abs(dxI);
        for (int s = 1; s < steps; ++s) {
            B += inc;
            if (yMajor)
                ++y;
            else
                x += xStep;
            if (B >= 0x10000) {
                if (yMajor)
                    x += xStep;
                else
                    ++y;
                B &= 0xFFFF;
            }
            v = uint32_t(B >> 8) & 0xFF;
            plot(x, y, 255 - v);
            plot(yMajor ? x + xStep : x, yMajor ? y : y + 1, v);
        }
        plot(ix2, iy2, 255 - v);
    }
};

} // namespace Kivo
