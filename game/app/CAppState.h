#pragma once
// An application state: the screen the player sees, one at a time, as a script window under the
// root of the widget tree. The application swaps states (CApplication::ChangeState), tells the
// current one when the program gains or loses the focus, and writes an automatic save when a
// state that asks for one is left. The pause counter is the scripts' own: it does not stop the
// state's update.
#include "framework/lua/CLuaWindow.h"
#include "framework/serialization/ExportKeys.h"

#include <cstdint>
#include <string>

namespace kx {

class CAppState : public zr::gui::CLuaWindow {
public:
    CAppState(zr::lua::CLua* lua, const zr::gui::CImage& background, const std::string& id, uint32_t layer);
    ~CAppState() override;

    // The program regained (lost) the focus.
    virtual void GotFocus();
    virtual void LostFocus();
    // Whether leaving this state writes an automatic save.
    virtual bool IsNeedSaving() const;

    // true counts one up, false one down, with no lower limit.
    void SetPause(bool pause) { mPauseCounter += pause ? 1 : -1; }
    bool IsPaused() const { return mPauseCounter > 0; }

    template <class Archive> void serialize(Archive& ar, unsigned);

protected:
    // The construction a save is read into: the counter comes from the save.
    CAppState();

private:
    friend class boost::serialization::access;

    int32_t mPauseCounter = 0;
};

} // namespace kx

ZR_SERIALIZATION_EXPORT_KEY(kx::CAppState, "kx::CAppState")
