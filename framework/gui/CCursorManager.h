#pragma once
// Collects the mouse-cursor requests of the widgets under the mouse during one mouse move and
// hands the winner (the highest cursor number) to the application. The root agent resets the
// request before each move and applies it after; widgets call SetCursor from their MouseMove;
// scripts reach SetCursor and ApplyCursor as globals. Cursor numbers are the engine's cursor
// kinds (0 pointer, 1 hand, 2 dragging, 3 text, ...).
#include "framework/gui/SingletonHolder.h"
#include "framework/gui/CIntVector.h"

namespace Kivo {
class KivoAppBase;
}

namespace zr {
namespace gui {

class CCursorManager {
public:
    // Created on first use, destroyed at exit; use after that raises std::logic_error
    // "Dead Reference Detected".
    static CCursorManager& Instance() { return SingletonHolder<CCursorManager>::Instance(); }

    void SetApplication(Kivo::KivoAppBase* application) { mApplication = application; }
    Kivo::KivoAppBase* GetApplication() const { return mApplication; }
    // Keeps the request when forced or higher than the one standing; nothing without an
    // application.
    void SetCursor(int cursor, bool force);
    int GetRequestedCursor() const { return mRequested; }
    // Shows the standing request (which stays).
    void ApplyCursor();
    // The last mouse position the application's widget manager knows; (0, 0) without one.
    CIntVector GetMousePos() const;

    CCursorManager(const CCursorManager&) = delete;
    CCursorManager& operator=(const CCursorManager&) = delete;

private:
    friend class SingletonHolder<CCursorManager>;
    static CCursorManager* CreateInstance() { return new CCursorManager; }
    CCursorManager() = default;
    ~CCursorManager() = default;

    Kivo::KivoAppBase* mApplication = nullptr;
    int mRequested = 0;
};

} // namespace gui
} // namespace zr
