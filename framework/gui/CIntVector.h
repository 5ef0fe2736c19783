#pragma once
// Integer pair: image sizes, drag points and text positions of framework widgets. Saved as its
// two members in order.
namespace zr {
namespace gui {

class CIntVector {
public:
    CIntVector() = default;
    CIntVector(int vx, int vy) : x(vx), y(vy) { }

    bool operator==(const CIntVector& o) const { return x == o.x && y == o.y; }
    bool operator!=(const CIntVector& o) const { return !(*this == o); }

    template <class Archive> void serialize(Archive& ar, unsigned) { ar& x& y; }

    int x = 0;
    int y = 0;
};

} // namespace gui
} // namespace zr
