#pragma once
// What the progression widgets ask of the running application beyond the game's shared services
// (messages, display images): their sounds, which tests can listen to, and pictures of their own
// (stretched copies of resources, grey copies).
#include "game/core/GameServices.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Kivo {
class Image;
class MemoryImage;
} // namespace Kivo

namespace kx {

// Plays the loaded sound resource of that id (PlayGameSound), unless a listener is set.
void PlayProgressionSound(const std::string& soundId);
// Where PlayProgressionSound sends its ids instead (tests listen here); an empty function puts
// the application's sound effects back.
void SetProgressionSoundPlayer(std::function<void(const std::string&)> player);

// The picture reset to width x height and cleared; then, when source is given, source drawn
// stretched over all of it.
void PaintStretched(Kivo::MemoryImage& picture, Kivo::Image* source, int width, int height);
// Every pixel keeps its alpha; red, green and blue all become their integer mean.
void MakeGrey(Kivo::MemoryImage& picture);
// Float tuning values of a constants group: a key present is read with the C conversion; an
// absent key leaves the value as it was.
void ReadTuning(const std::map<std::string, std::string>& group, const char* key, float& value);

// Moves value toward target by at most step, never past it.
float Approach(float value, float target, float step);
// An alpha from a computed value: truncated, within 0..255.
int ClampAlpha(float alpha);

} // namespace kx
