#include "game/core/GameServices.h"

#include "engine/app/KivoAppBase.h"
#include "engine/display/DDImage.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "platform/ui/MessageSink.h"

namespace kx {

void ShowGameMessage(const std::string& text, const std::string& caption)
{
    if (Kivo::gApp)
        Kivo::gApp->ShowMessageBox(text, caption, 0);
    else
        plat::ShowMessage(caption, text, plat::kMbOk);
}

void PlayGameSound(const std::string& soundId)
{
    Kivo::KivoAppBase* app = Kivo::gApp;
    if (!app || !app->GetResourceManager())
        return;
    const int id = app->GetResourceManager()->FindSound(soundId);
    if (id >= 0)
        app->PlaySoundEffect(id);
}

std::unique_ptr<Kivo::MemoryImage> MakeDisplayImage()
{
    // On the display driver when there is one, so the 2D path can keep it in a surface; a
    // software image otherwise (without a driver a display image has no surface to draw on).
    if (Kivo::DDImage::DefaultDriver())
        return std::make_unique<Kivo::DDImage>();
    if (Kivo::gApp)
        return std::make_unique<Kivo::MemoryImage>(Kivo::gApp);
    return std::make_unique<Kivo::MemoryImage>();
}

zr::gui::CatalogueErrorPolicy TellInMessageBox(std::string prefix)
{
    return zr::gui::CatalogueErrorPolicy::Tell([](const std::string& m) { ShowGameMessage(m); }, std::move(prefix));
}

} // namespace kx
