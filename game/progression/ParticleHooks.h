#pragma once
// Gives the particle system what it needs of the game: shape particles draw the shape's tinted
// picture, mask moves jump over the shape's mask from the shape catalogue. The amulet bar is not
// offered yet: flights to it stay put until an amulet place exists.

namespace kx {

void InstallParticleGameHooks();

} // namespace kx
