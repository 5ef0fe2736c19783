#pragma once
// Flag bits of the widget tree and the masks and pass state that carry them through it.
#include <cstdint>

namespace Kivo {

enum WidgetFlag : uint32_t {
    WIDGETFLAGS_UPDATE = 1,
    WIDGETFLAGS_MARK_DIRTY = 2, // invalidate at every update
    WIDGETFLAGS_DRAW = 4,
    WIDGETFLAGS_CLIP = 8,
    WIDGETFLAGS_ALLOW_MOUSE = 16,
    WIDGETFLAGS_ALLOW_FOCUS = 32,
    WIDGETFLAGS_DEFAULT = 61,
};

struct FlagMasks {
    uint32_t add = 0;
    uint32_t remove = 0;

    FlagMasks() = default;
    FlagMasks(uint32_t addBits, uint32_t removeBits) : add(addBits), remove(removeBits) { }
    uint32_t Apply(uint32_t flags) const { return (flags | add) & ~remove; }
};

// State of one pass over the tree: flags in front of (or at) the modal widget and behind it.
struct TraversalFlags {
    uint32_t overFlags = WIDGETFLAGS_DEFAULT;
    uint32_t underFlags = WIDGETFLAGS_DEFAULT;
    bool pastModal = true;

    uint32_t Current() const { return pastModal ? overFlags : underFlags; }
};

} // namespace Kivo

namespace Kivo {

struct WidgetPoint {
    int x = 0;
    int y = 0;
};

} // namespace Kivo
