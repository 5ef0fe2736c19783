#pragma once
// What the board and the progression pieces ask of the running application: a message box, a
// sound played by its resource name, and a new picture the display can draw. Each works without
// an application (tests, tools): the box goes through the message sink, the sound is skipped and
// the picture is a plain software image.
#include "framework/gui/CatalogueReader.h"

#include <memory>
#include <string>

namespace Kivo {
class MemoryImage;
}

namespace kx {

void ShowGameMessage(const std::string& text, const std::string& caption = "Message");
// Plays the loaded sound resource of that id; an id that is not loaded plays nothing.
void PlayGameSound(const std::string& soundId);
// A new empty display image of the application (a software image without one).
std::unique_ptr<Kivo::MemoryImage> MakeDisplayImage();
// The policy of the catalogues whose errors are told in a "Message" box (after the prefix)
// while the game goes on.
zr::gui::CatalogueErrorPolicy TellInMessageBox(std::string prefix = std::string());

} // namespace kx
