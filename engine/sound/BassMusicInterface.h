#pragma once
#include "engine/sound/MusicInterface.h"

namespace plat {
class Window;
}

namespace Kivo {

class BassMusicInterface : public MusicInterface {
public:
    explicit BassMusicInterface(plat::Window* window);
    ~BassMusicInterface() override;

protected:
    plat::Window* mWindow;
};

} // namespace Kivo
