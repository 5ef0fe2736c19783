#pragma once
// What a modal push saved, so that the pop can restore it.
#include "engine/widgets/WidgetFlags.h"

namespace Kivo {

class Widget;

struct ModalRecord {
    Widget* widget = nullptr;
    Widget* previousModal = nullptr;
    Widget* previousFocus = nullptr;
    FlagMasks previousBelowModalMasks;
};

} // namespace Kivo
