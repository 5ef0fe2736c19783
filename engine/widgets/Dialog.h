#pragma once
// The engine's message box drawn inside the game window.
#include "engine/widgets/Widget.h"

namespace Kivo {

class Dialog : public Widget {
public:
    explicit Dialog(int id = 0, bool modal = false) : mId(id), mIsModal(modal) {}

    int mId;
    bool mIsModal;
    // The id of the button that closed it, -1 while open.
    int mResult = -1;
};

} // namespace Kivo
