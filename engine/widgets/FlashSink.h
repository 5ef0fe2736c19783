#pragma once
// Receives the Flash control's events and passes the movie's FSCommand calls to the widget's
// listener.
#include <cstdint>
#include <string>
#include <vector>

namespace Kivo {

class FlashWidget;

class FlashSink {
public:
    enum : int32_t { kFSCommand = 150, kOnProgress = 1958, kOnReadyStateChange = -609 };
    static constexpr int32_t kMemberNotFound = static_cast<int32_t>(0x80020003u);

    // One event argument: a string (possibly null) or another kind of value.
    struct Argument {
        bool isString = true;
        bool isNull = false;
        std::string text; // narrow
    };

    explicit FlashSink(FlashWidget* widget) : mWidget(widget) { }
    void Detach() { mWidget = nullptr; }

    // Arguments in the control's order: last first. Answers 0, or kMemberNotFound.
    int32_t Invoke(int32_t memberId, const std::vector<Argument>& arguments);

private:
    FlashWidget* mWidget;
};

} // namespace Kivo
