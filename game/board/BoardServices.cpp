#include "game/board/BoardServices.h"

#include "engine/app/KivoAppBase.h"
#include "engine/display/DDImage.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Color.h"
#include "engine/resources/ResourceManager.h"
#include "platform/ui/MessageSink.h"

namespace kx {

void ShowBoardMessage(const std::string& text)
{
    if (Kivo::gApp)
        Kivo::gApp->ShowMessageBox(text, "Message", 0);
    else
        plat::ShowMessage("Message", text, plat::kMbOk);
}

void PlayBoardSound(const std::string& soundId)
{
    Kivo::KivoAppBase* app = Kivo::gApp;
    if (!app || !app->GetResourceManager())
        return;
    const int id = app->GetResourceManager()->FindSound(soundId);
    if (id >= 0)
        app->PlaySoundEffect(id);
}

std::shared_ptr<Kivo::MemoryImage> MakeTintedCopy(Kivo::Image* image, const Kivo::Color& color)
{
    if (!image || !Kivo::gApp)
        return nullptr;
    return std::shared_ptr<Kivo::MemoryImage>(Kivo::gApp->CreateTintedCopy(image, color));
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

bool DrawsIn3D()
{
    return Kivo::gApp && Kivo::gApp->Is3DAccelerated();
}

} // namespace kx
