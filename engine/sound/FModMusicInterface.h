#pragma once
#include "engine/sound/MusicInterface.h"

namespace plat {
class Window;
}

namespace Kivo {

class FModMusicInterface : public MusicInterface {
public:
    explicit FModMusicInterface(plat::Window* window);
    ~FModMusicInterface() override;

protected:
    plat::Window* mWindow;
};

} // namespace Kivo
