#pragma once
// Receives a button's events by button id; every operation but the first is a hook.

namespace Kivo {

class ButtonListener {
public:
    virtual ~ButtonListener() = default;

    virtual void OnButtonPressed(int id, int clickCount)
    {
        OnButtonPressed(id);
        (void)clickCount;
    }
    virtual void OnButtonPressed(int) { }
    virtual void OnButtonClicked(int) { }
    virtual void OnButtonHeld(int) { }
    virtual void OnButtonHoverBegin(int) { }
    virtual void OnButtonHoverEnd(int) { }
    virtual void OnButtonHoverMove(int, int, int) { }
};

} // namespace Kivo
