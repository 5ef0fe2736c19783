#pragma once
// What the board pieces ask of the running application: a message box with the caption
// "Message", a sound played by its resource name, and a tinted copy of a picture. Each works
// without an application (tests, tools): the box goes through the message sink, the sound is
// skipped and no copy is made.
#include <memory>
#include <string>

namespace Kivo {
class Color;
class Image;
class MemoryImage;
}

namespace kx {

void ShowBoardMessage(const std::string& text);
// Plays the loaded sound resource of that id; an id that is not loaded plays nothing.
void PlayBoardSound(const std::string& soundId);
// Every pixel multiplied per channel by the colour; empty when no copy can be made.
std::shared_ptr<Kivo::MemoryImage> MakeTintedCopy(Kivo::Image* image, const Kivo::Color& color);
// A new empty display image of the application (a software image without one).
std::unique_ptr<Kivo::MemoryImage> MakeDisplayImage();
// Whether pictures reach the screen through the 3D path.
bool DrawsIn3D();

} // namespace kx
