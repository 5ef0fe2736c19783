#pragma once
// Margins inside a widget's rectangle, in an integer and a float form. The members are kept in
// the order left, right, top, bottom; templates write them left, top, right, bottom, and so do
// save files.
namespace zr {
namespace gui {

template <class T> class CInsets {
public:
    CInsets() = default;
    // Arguments in the order templates and scripts use.
    CInsets(T l, T t, T r, T b) : left(l), right(r), top(t), bottom(b) { }

    bool operator==(const CInsets& o) const
    {
        return left == o.left && right == o.right && top == o.top && bottom == o.bottom;
    }
    bool operator!=(const CInsets& o) const { return !(*this == o); }

    template <class Archive> void serialize(Archive& ar, unsigned) { ar& left& top& right& bottom; }

    T left = 0;
    T right = 0;
    T top = 0;
    T bottom = 0;
};

} // namespace gui
} // namespace zr
