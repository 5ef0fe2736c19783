#pragma once
// What the progression widgets ask of the running application: a message box, a sound played by
// its resource name, and pictures of their own (stretched copies of resources, grey copies).
// Each works without an application (tests, tools): the box goes through the message sink, the
// sound is skipped, and pictures are plain software images.
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace Kivo {
class Image;
class MemoryImage;
}

namespace kx {

void ShowProgressionMessage(const std::string& text, const std::string& caption = "Message");
// Plays the loaded sound resource of that id; an id that is not loaded plays nothing.
void PlayProgressionSound(const std::string& soundId);
// Where PlayProgressionSound sends its ids instead (tests listen here); an empty function puts
// the application's sound effects back.
void SetProgressionSoundPlayer(std::function<void(const std::string&)> player);

// A new empty picture the display can draw (a software image without a display).
std::unique_ptr<Kivo::MemoryImage> MakePicture();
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
