#pragma once
// A node of the engine's widget tree.

namespace Kivo {

class Widget {
public:
    Widget() = default;
    virtual ~Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
};

} // namespace Kivo
