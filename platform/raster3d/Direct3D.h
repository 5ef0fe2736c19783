#pragma once
// The 3D side of a DirectDraw object: makes software devices on 3D-capable surfaces, with the
// capabilities and texture formats of the display configuration.
#include "platform/raster3d/Device3D.h"
#include "platform/surface/DirectDraw.h"

namespace plat {

class Direct3D : public RefCounted {
public:
    explicit Direct3D(const DisplayConfig& config);
    HRESULT CreateDevice(Surface* target, Device3D** out);
    HRESULT EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const;

protected:
    ~Direct3D() override = default;

private:
    DisplayConfig mConfig;
};

// The Direct3D interface of a DirectDraw object; fails when the configuration offers no 3D.
HRESULT QueryDirect3D(DirectDraw* dd, Direct3D** out);

// Set to record the commands of every device made from now on (tests).
void RecordDeviceCommands(bool on);

} // namespace plat
