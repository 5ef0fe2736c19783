#pragma once
// The two dialogs of demo playback, drawn with the engine's own dialog: "Marker List" (pick a
// marker still ahead with the arrow keys and OK, or Enter) and "Jump To Time" (type a time
// before the end, [[h:]m:]s, and OK, or Enter). Escape cancels either.
#include "engine/widgets/Dialog.h"

#include <string>
#include <utility>
#include <vector>

namespace Kivo {

class DemoControlDialog : public Dialog {
public:
    enum : int { ID_MARKER_LIST = 9100, ID_JUMP_TO_TIME = 9101 };

    // A marker list over the entries (text, update).
    explicit DemoControlDialog(std::vector<std::pair<std::string, int32_t>> entries);
    // A time entry starting with the text given.
    explicit DemoControlDialog(const std::string& typedText);

    void OnKeyPressed(int key) override;
    void OnCharTyped(char c) override;

    // The update of the marker picked, or -1.
    int32_t SelectedUpdate() const;
    const std::string& TypedText() const { return mTyped; }
    int SelectedIndex() const { return mSelected; }

private:
    void RefreshLines();

    bool mIsMarkerList;
    std::vector<std::pair<std::string, int32_t>> mEntries;
    int mSelected = 0;
    std::string mTyped;
};

} // namespace Kivo
