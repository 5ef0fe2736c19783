#pragma once
// A dialog's push button; with a button component image it draws as a box cut from that image.
#include "engine/widgets/ButtonWidget.h"

namespace Kivo {

class DialogButton : public ButtonWidget {
public:
    DialogButton(Image* buttonComponentImage, int buttonId, ButtonListener* buttonListener);

    void Draw(Graphics* g) override;

    Image* componentImage;
    int32_t pressOffsetX = 1, pressOffsetY = 1;
    int32_t textOffsetX = 0, textOffsetY = 0;
};

} // namespace Kivo
