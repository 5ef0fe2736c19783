#include "engine/sound/MusicInterface.h"

namespace Kivo {

MusicInterface::MusicInterface() = default;
MusicInterface::~MusicInterface() = default;
void MusicInterface::SetVolume(double) {}
void MusicInterface::UpdateFades() {}
void MusicInterface::StopAllMusic() {}

} // namespace Kivo
