// The application's own settings in the registry store: volumes, screen mode, window place,
// cursors, and the mark of a run that has not ended yet.
#include "engine/app/KivoAppBase.h"

#include "engine/app/AppSettings.h"
#include "engine/app/MainWindow.h"
#include "engine/app/DemoSession.h"
#include "engine/app/VolumeControl.h"
#include "platform/registry/RegistryStore.h"
#include "platform/ui/MessageSink.h"

namespace Kivo {

void KivoAppBase::SaveSettingsToRegistry()
{
    bool kept = true;
    auto number = [&](const char* name, int32_t value) { kept = WriteRegistryNumber(name, value) && kept; };
    // Whole hundredths, cut as ever, but 0.29 * 100 (28.999...) is 29: a stored volume comes back.
    number("MusicVolume", int32_t(mVolumes->Music() * 100 + 1e-9));
    number("SfxVolume", int32_t(mVolumes->Sfx() * 100 + 1e-9));
    number("Muted", mVolumes->IsMutedByUser() ? 1 : 0);
    number("ScreenMode", mWindow->IsWindowed() ? 0 : 1);
    number("PreferredX", mWindow->PreferredX());
    number("PreferredY", mWindow->PreferredY());
    number("CustomCursors", mCustomCursorsEnabled ? 1 : 0);
    number("InProgress", 0);
    kept = WriteRegistryFlag("WaitForVSync", mWaitForVSync) && kept;
    // A change the store could not keep (a full disk) is never lost without a word; a folder
    // refused at the start was reported then, and a played demo writes nothing.
    if (kept || mSettingsNotSavedTold || mRegistryKey.empty() || mDemo->IsPlaying() ||
        !plat::IsUsable(mSettings->Store().Store()->FolderCheck()))
        return;
    mSettingsNotSavedTold = true;
    const plat::RegistryStore& store = *mSettings->Store().Store();
    ReportNotSaved({"settings", store.RootFolder(), store.LastWriteError()});
}

void KivoAppBase::LoadSettingsFromRegistry()
{
    mSettingsLoaded = true;
    if (HasTextProperty("RegistryKey"))
        mRegistryKey = GetTextProperty("RegistryKey", mRegistryKey);
    if (mRegistryKey.empty())
        return;
    // Settings kept by someone else's hand are neither read nor written; the player hears of it
    // once, and the run goes on with the defaults.
    std::string refused;
    const plat::PrivateFolder settingsCheck = mSettings->Store().Store()->FolderCheck(&refused);
    if (!plat::IsUsable(settingsCheck))
        plat::ShowMessage(Words().Caption("SETTINGS_FOLDER_REFUSED_CAPTION", "Settings"),
                          Words().SettingsFolderRefused(refused, settingsCheck), plat::kMbOk | plat::kMbIconWarning,
                          plat::TextIn::Utf8);
    int32_t n = 0;
    // Stored only: the players get them once they exist.
    if (ReadRegistryNumber("MusicVolume", n))
        mVolumes->SetMusic(n / 100.0, nullptr);
    if (ReadRegistryNumber("SfxVolume", n))
        mVolumes->SetSfx(n / 100.0, nullptr);
    if (ReadRegistryNumber("Muted", n))
        mVolumes->RestoreUserMute(n);
    if (ReadRegistryNumber("ScreenMode", n))
        mWindow->SetWindowed(n == 0);
    if (ReadRegistryNumber("PreferredX", n))
        mWindow->RestorePreferredPlace(&n, nullptr);
    if (ReadRegistryNumber("PreferredY", n))
        mWindow->RestorePreferredPlace(nullptr, &n);
    if (ReadRegistryNumber("CustomCursors", n))
        EnableCustomCursors(n != 0);
    bool flag = false;
    if (ReadRegistryFlag("WaitForVSync", flag))
        mWaitForVSync = flag;
    if (ReadRegistryNumber("InProgress", n))
        mPreviousRunClean = n == 0;
    if (!mScreensaverMode)
        WriteRegistryNumber("InProgress", 1);
}

} // namespace Kivo
