#pragma once
// The calls the Flash widget makes on a movie player control. No player exists on this platform,
// so CreateSystem answers null and widgets run without a control: movies do not start, while the
// widgets still size, draw their frame and count pauses. Tests supply a control of their own.
#include "engine/graphics/TRect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Kivo {

class ControlSite;
class FlashSink;

class FlashControl {
public:
    // The standard arrow cursor's id, which the widget does not take as a cursor of the movie.
    static constexpr intptr_t kArrowCursor = 32512;

    virtual ~FlashControl() = default;

    // The control keeps the site and the sink for as long as it lives and calls them back.
    virtual void SetClientSite(std::shared_ptr<ControlSite> site) = 0;
    virtual void PutWMode(const std::string& mode) = 0;
    virtual void ActivateInPlace() = 0;
    // False when events cannot be delivered.
    virtual bool Advise(std::shared_ptr<FlashSink> sink) = 0;
    virtual void Unadvise() = 0;
    virtual void Close() = 0;

    virtual void PutMovie(const std::string& absolutePath) = 0;
    // 0 when playing starts, an error code otherwise.
    virtual int32_t Play() = 0;
    virtual void StopPlay() = 0;
    // False when the call failed.
    virtual bool IsPlaying(bool& playing) = 0;
    // False when the call failed or the value is null.
    virtual bool GetVariable(const std::string& name, std::string& value) = 0;

    virtual void SetObjectRects(const TRect<int>& position, const TRect<int>& clip) = 0;
    // Paints the movie scaled to the whole image, touching only pixels inside the clip rectangle
    // (image coordinates). Pixels are 0xAARRGGBB words.
    virtual void Draw(uint32_t* pixels, int width, int height, const TRect<int>& clip) = 0;
    virtual void OnWindowMessage(uint32_t message, uint32_t wParam, int32_t lParam) = 0;
    // The cursor the movie wants: 0 none, kArrowCursor the arrow, anything else its own.
    virtual intptr_t GetCursor() = 0;

    // The system's player control: none here.
    static std::unique_ptr<FlashControl> CreateSystem();
};

} // namespace Kivo
