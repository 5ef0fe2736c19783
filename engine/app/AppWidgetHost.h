#pragma once
// The application as the widgets' host: each call goes to the application object.
#include "engine/widgets/WidgetHost.h"

namespace Kivo {

class KivoAppBase;

class AppWidgetHost final : public WidgetHost {
public:
    explicit AppWidgetHost(KivoAppBase& app) : mApp(app) { }

    void SelectCursor(int kind) override;
    bool HasFocus() override;
    bool Is3DAccelerated() override;
    bool PumpOnce() override;
    void CloseDialog(int id) override;
    DialogListener* GetDialogListener() override;

private:
    KivoAppBase& mApp;
};

} // namespace Kivo
