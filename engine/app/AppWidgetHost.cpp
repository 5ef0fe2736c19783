/*
 * Adapts the application to the WidgetHost interface by forwarding each call to the referenced
 * application, which must outlive the host.
 */
#include "engine/app/AppWidgetHost.h"

#include "engine/app/KivoAppBase.h"

namespace Kivo {

void AppWidgetHost::SelectCursor(int kind)
{
    mApp.SelectCursor(kind);
}

bool AppWidgetHost::HasFocus()
{
    return mApp.HasFocus();
}

bool AppWidgetHost::Is3DAccelerated()
{
    return mApp.Is3DAccelerated();
}

bool AppWidgetHost::PumpOnce()
{
    return mApp.PumpOnce(nullptr);
}

void AppWidgetHost::CloseDialog(int id)
{
    mApp.CloseDialog(id);
}

// The application itself serves as the dialog listener.
DialogListener* AppWidgetHost::GetDialogListener()
{
    return &mApp;
}

} // namespace Kivo
