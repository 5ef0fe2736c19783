#pragma once
// The display and 3D objects of the platform layer that engine headers name without needing
// their definitions.
namespace plat {
class DirectDraw;
class Direct3D;
class Device3D;
class Surface;
class Window;
} // namespace plat
