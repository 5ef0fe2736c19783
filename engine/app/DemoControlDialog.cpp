/*
 * One dialog class serves two modes, chosen by the constructor: a marker list moved through with
 * Up and Down, and a time field that takes digits and colons. Each handled key or character
 * changes the mode's state, and then RefreshLines rebuilds the dialog text in lines. Enter and
 * Escape set result to ID_OK or ID_CANCEL, and the caller then reads SelectedUpdate or TypedText.
 */
#include "engine/app/DemoControlDialog.h"

#include "platform/window/Messages.h"

namespace Kivo {

DemoControlDialog::DemoControlDialog(std::vector<std::pair<std::string, int32_t>> entries)
    : Dialog(nullptr, nullptr, ID_MARKER_LIST, true, "Marker List", "", "", 2), mIsMarkerList(true),
      mEntries(std::move(entries))
{
    RefreshLines();
}

DemoControlDialog::DemoControlDialog(const std::string& typedText)
    : Dialog(nullptr, nullptr, ID_JUMP_TO_TIME, true, "Jump To Time", "", "", 2), mIsMarkerList(false),
      mTyped(typedText.substr(0, 499))
{
    RefreshLines();
}

void DemoControlDialog::RefreshLines()
{
    if (!mIsMarkerList) {
        // The trailing underscore stands for the cursor, so typed "1:30" shows as "1:30_".
        lines = mTyped + "_";
        return;
    }
    lines.clear();
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (i)
            lines += "\n";
        // The selected entry gets "> " in front and every other entry gets three spaces, so the
        // names stay roughly lined up.
        lines += (int(i) == mSelected ? "> " : "   ") + mEntries[i].first;
    }
    Invalidate();
}

void DemoControlDialog::OnKeyPressed(int key)
{
    using namespace plat;
    if (key == VK_RETURN) {
        result = ID_OK;
    } else if (key == VK_ESCAPE) {
        result = ID_CANCEL;
    } else if (mIsMarkerList && key == VK_UP && mSelected > 0) {
        --mSelected;
    } else if (mIsMarkerList && key == VK_DOWN && mSelected + 1 < int(mEntries.size())) {
        ++mSelected;
    } else if (!mIsMarkerList && key == VK_BACK && !mTyped.empty()) {
        mTyped.pop_back();
    }
    RefreshLines();
    Invalidate();
}

void DemoControlDialog::OnCharTyped(char c)
{
    if (mIsMarkerList || mTyped.size() >= 499)
        return;
    // Any character other than a digit or ':' is dropped without a redraw.
    if ((c >= '0' && c <= '9') || c == ':') {
        mTyped += c;
        RefreshLines();
        Invalidate();
    }
}

int32_t DemoControlDialog::SelectedUpdate() const
{
    // An empty list also gives -1, because index 0 is then out of range.
    if (!mIsMarkerList || mSelected < 0 || mSelected >= int(mEntries.size()))
        return -1;
    return mEntries[size_t(mSelected)].second;
}

} // namespace Kivo
