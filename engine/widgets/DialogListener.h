#pragma once
// Receives a dialog's button events by dialog id and button id (1000 yes/OK, 1001 no/cancel).

namespace Kivo {

class DialogListener {
public:
    virtual ~DialogListener() = default;

    virtual void OnDialogButtonPressed(int dialogId, int buttonId) { (void)dialogId, (void)buttonId; }
    virtual void OnDialogButtonClicked(int dialogId, int buttonId) { (void)dialogId, (void)buttonId; }
};

} // namespace Kivo
