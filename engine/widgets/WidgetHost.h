#pragma once
// What the widgets need of the application: the pointer's shape, the window's focus, the 3D state
// that picks how widgets are stretched, one step of the main loop for a modal dialog's wait, the
// closing of a dialog by id and who hears dialog buttons. The application provides one and
// installs it with SetGlobal; widgets used on their own find none and do without.
namespace Kivo {

class DialogListener;

class WidgetHost {
public:
    virtual ~WidgetHost() = default;

    // kind is a CursorKind value.
    virtual void SelectCursor(int kind) = 0;
    virtual bool HasFocus() = 0;
    virtual bool Is3DAccelerated() = 0;
    // Runs the main loop once; false once the application is closing.
    virtual bool PumpOnce() = 0;
    virtual void CloseDialog(int id) = 0;
    // Who a new dialog reports its buttons to; may be null.
    virtual DialogListener* GetDialogListener() = 0;

    // The running application's host (null when there is none): a dialog is made before it joins
    // a widget manager, and a Flash movie asks for the focus wherever it is.
    static WidgetHost* GetGlobal();
    static void SetGlobal(WidgetHost* host);
};

} // namespace Kivo
