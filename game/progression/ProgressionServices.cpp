/*
 * Implements the progression services. Message boxes go to the application or to the platform, and
 * sounds go to a replaceable listener or to the application. Memory pictures are made and
 * stretched, and can be greyed. There are also small tuning and alpha helpers.
 */
#include "game/progression/ProgressionServices.h"

#include "engine/app/KivoAppBase.h"
#include "engine/display/DDImage.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "platform/ui/MessageSink.h"

#include <algorithm>
#include <cstdlib>

namespace kx {

void ShowProgressionMessage(const std::string& text, const std::string& caption)
{
    // With no application, the platform box is used. It takes the caption before the text.
    if (Kivo::gApp)
        Kivo::gApp->ShowMessageBox(text, caption, 0);
    else
        plat::ShowMessage(caption, text, plat::kMbOk);
}

namespace {

std::function<void(const std::string&)>& SoundPlayer()
{
    // Empty until SetProgressionSoundPlayer stores a function, and shared by every caller in the
    // run.
    static std::function<void(const std::string&)> player;
    return player;
}

} // namespace

void SetProgressionSoundPlayer(std::function<void(const std::string&)> player)
{
    SoundPlayer() = std::move(player);
}

void PlayProgressionSound(const std::string& soundId)
{
    // A listener takes precedence over the application. Without an application or its resource
    // manager, nothing plays, and an id FindSound cannot find (negative) is dropped.
    if (SoundPlayer()) {
        SoundPlayer()(soundId);
        return;
    }
    Kivo::KivoAppBase* app = Kivo::gApp;
    if (!app || !app->GetResourceManager())
        return;
    const int id = app->GetResourceManager()->FindSound(soundId);
    if (id >= 0)
        app->PlaySoundEffect(id);
}

std::unique_ptr<Kivo::MemoryImage> MakePicture()
{
    // On the display driver when there is one, so the 2D path can keep it in a surface.
    if (Kivo::DDImage::DefaultDriver())
        return std::make_unique<Kivo::DDImage>();
    if (Kivo::gApp)
        return std::make_unique<Kivo::MemoryImage>(Kivo::gApp);
    return std::make_unique<Kivo::MemoryImage>();
}

void PaintStretched(Kivo::MemoryImage& picture, Kivo::Image* source, int width, int height)
{
    // Reset and clear happen before the checks, so a missing source or a zero size still leaves a
    // blank picture of the requested size.
    picture.ResetToSize(width, height);
    picture.ClearBits();
    if (!source || width <= 0 || height <= 0)
        return;
    Kivo::Graphics g(&picture);
    g.DrawImage(source, Kivo::Rect(0, 0, width, height), Kivo::Rect(0, 0, source->GetWidth(), source->GetHeight()));
}

void MakeGrey(Kivo::MemoryImage& picture)
{
    uint32_t* bits = picture.GetPixelBits();
    if (!bits)
        return;
    for (size_t i = 0, count = size_t(picture.GetWidth()) * size_t(picture.GetHeight()); i < count; ++i) {
        const uint32_t p = bits[i];
        // Pixel (r 48, g 96, b 144) gives (48+96+144)/3 = 96 in all three channels. The top byte,
        // the alpha, is kept.
        const uint32_t grey = (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)) / 3;
        bits[i] = (p & 0xFF000000u) | (grey << 16) | (grey << 8) | grey;
    }
    // Reported after editing the bits directly, so that the changed pixels are taken up.
    picture.MarkBitsChanged();
}

void ReadTuning(const std::map<std::string, std::string>& group, const char* key, float& value)
{
    const auto it = group.find(key);
    // atof gives 0 for text that is not a number, so such a key sets the value to 0.
    if (it != group.end())
        value = static_cast<float>(std::atof(it->second.c_str()));
}

float Approach(float value, float target, float step)
{
    // Value 3, target 5, step 4 gives min(5, 7) = 5. Value 8, target 5, step 1 gives 7.
    return value < target ? std::min(target, value + step) : std::max(target, value - step);
}

int ClampAlpha(float alpha)
{
    if (!(alpha > 0)) // also a value that is not a number
        return 0;
    // 300 gives 255 and 12.7 gives 12.
    return int(std::min(alpha, 255.0f));
}

} // namespace kx
