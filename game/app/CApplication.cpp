#include "game/app/CApplication.h"

#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/graphics/Image.h"
#include "engine/resources/ResourceManager.h"
#include "engine/sound/MusicInterface.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/CCreatorRegistry.h"
#include "framework/gui/CCursorManager.h"
#include "framework/gui/CFileChangesMonitor.h"
#include "framework/gui/CHyperlinkWidget.h"
#include "framework/gui/CKivoWidgetAgent.h"
#include "framework/gui/CLabelWidget.h"
#include "framework/gui/CStringTable.h"
#include "framework/gui/CatalogueReader.h"
#include "framework/gui/GrantSharedDataAccess.h"
#include "framework/gui/ResourceAccess.h"
#include "framework/gui/SingletonHolder.h"
#include "framework/lua/FrameworkCreators.h"
#include "framework/lua/LuaCall.h"
#include "framework/lua/Persistence.h"
#include "game/app/CAppState.h"
#include "game/core/CConstants.h"
#include "game/app/DataFileCheck.h"
#include "game/app/EnginePointers.h"
#include "game/app/LuaBindings.h"
#include "game/app/RefusedUserFiles.h"
#include "game/core/UserFiles.h"
#include "game/board/BoardCreators.h"
#include "game/board/CBonus.h"
#include "game/board/CFillShape.h"
#include "game/board/CShape.h"
#include "game/board/CStripe.h"
#include "game/board/ShapeLoader.h"
#include "game/progression/CAmulet.h"
#include "game/progression/CProfileManager.h"
#include "game/progression/ProgressionCreators.h"
#include "game/progression/StateFile.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/PathMap.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageSink.h"
#include "platform/window/Window.h"

#include <cstdio>
#include <cstdlib>

namespace kx {
namespace {

const char kGeneralLuaMachine[] = "general lua machine";

} // namespace

CApplication& CApplication::Instance()
{
    return zr::gui::SingletonHolder<CApplication>::Instance();
}

CApplication* CApplication::CreateInstance()
{
    CApplication* app = new CApplication;
    app->mIsInstance = true;
    return app;
}

void CApplication::DestroyInstance()
{
    zr::gui::SingletonHolder<CApplication>::DestroyInstance();
}

CApplication::CApplication() : mLua(kGeneralLuaMachine, true)
{
    mSettings = ReadSettings(Kivo::CurrentDirectory() + "\\game.xml");
    // An end from inside the engine (a fatal error, a second instance) keeps the player's
    // profiles and scores; the application goes before the exit handlers end the engine's
    // process-wide parts it still uses.
    mExitFunction = [this](int code) {
        SaveStateBeforeExit();
        if (mIsInstance)
            DestroyInstance();
        std::exit(code);
    };
}

CApplication::~CApplication()
{
    // The loading thread uses the resource manager: it ends before the groups are unloaded.
    MarkShuttingDown();
    WaitForLoadingThread();
    // Widgets leaving the tree now call nothing back: after an exit() from a library, the
    // cursors and other process-wide parts they would reach have ended before the application.
    if (GetWidgetManager())
        GetWidgetManager()->BeginTeardown();
    if (GetResourceManager())
        GetResourceManager()->UnloadGroup("");
    mPendingSave.clear();
    mPendingLoad.clear();
    mCurrentState.reset();
    if (mRoot)
        mRoot->ClearWidgetManager();
    mRoot.reset();
    mLua.CloseState();
}

CApplication::Settings CApplication::ReadSettings(const std::string& path)
{
    const zr::gui::CatalogueTable settings{
        "settings",
        {{"fps", ""}, {"cheats", ""}, {"no_check", ""}, {"log", ""}, {"show_rect", ""}, {"monitor_files", ""}}};
    // No file, or no "data" element: every setting off. Decimal integers, non-zero meaning on;
    // empty and other text is off.
    Settings s;
    zr::gui::ReadCatalogue(path, {settings}, zr::gui::CatalogueErrorPolicy::KeepQuiet(),
                           [&](const zr::gui::CXmlTables& t) {
                               t.GetRow("settings", 0, s.fps, s.cheats, s.noCheck, s.log, s.showRect, s.monitorFiles);
                           });
    return s;
}

std::string CApplication::ProductName()
{
    zr::gui::CStringTable& strings = zr::gui::CStringTable::Instance();
    const std::string name = strings.HasString(237) ? strings.GetString(237) : std::string();
    return name.empty() ? std::string(QV_PRODUCT_NAME) : name;
}

// ---------------------------------------------------------------- start-up

void CApplication::PreInit()
{
    // Boxes may be shown from here on (the data-file check's among them).
    plat::MarkMainThread();
    plat::InitVideo(nullptr);
    SetWindowed(false);
    SetProductName(ProductName());
    SetCompanyName("Dorvik Tolmerry");
    SetProductVersion("1.03");
    zr::gui::CStringTable& strings = zr::gui::CStringTable::Instance();
    SetTitle(strings.HasString(45) ? strings.GetString(45) : ProductName());
    SetRegistryKey("Tolmerry Interactive\\Qvt");
    zr::gui::CCursorManager::Instance().SetApplication(this);
    SetScreenSize(800, 600);
    SetAuto3D(true);
    SetColorDepth(16);
    SetOnlyOneInstance(true);
    SetVSyncUpdates(true);
    // The loading screen starts the loading thread when its splashes have been shown.
    SetAutoStartLoadingThread(false);
    SetFullScreenFailed(false);
    const plat::Bounds desktop = plat::DesktopBounds();
    SetForceFullscreen(desktop.width <= Width() || desktop.height <= Height());
    zr::gui::CCursorManager::Instance().SetCursor(11, false);
    if (!mSettings.noCheck && !CheckDataFiles("xml.sig")) {
        mDataCheckFailed = true;
        ShutdownNow();
    }
    zr::gui::CFileChangesMonitor::SetDisabled(!mSettings.monitorFiles);
    zr::gui::CLabelWidget::SetShowRect(mSettings.showRect);
    zr::gui::CHyperlinkWidget::SetShowRect(mSettings.showRect);
}

void CApplication::OnEngineInit()
{
    MakeUserFolders();
    LoadProfilesAndRecords("saves\\state");
    CreateRoot();
    if (mSettings.fps) {
        const bool debugKeys = DebugKeysEnabled();
        SetDebugKeysEnabled(true);
        HandleDebugKey(0x72); // F3: the frame-rate display
        SetDebugKeysEnabled(debugKeys);
    }
    LoadResourceList();
    if (!LoadStartGroup("Init") || !LoadStartGroup("PreGeneral"))
        return;
    AssignCursorImages();
    SetLoadingTaskCount(GetResourceManager()->CountGroupResources("MainMenu") +
                        GetResourceManager()->CountGroupResources("General"));
    if (GetMusicInterface())
        GetMusicInterface()->SetVolume(100.0);
    zr::gui::g_ResourceManager = RawPointer(GetResourceManager());
    CConstants::Instance().Load("properties/constants.xml");
    RegisterScriptApi();

    zr::gui::CKivoWidgetAgent* root = mRoot.get();
    zr::lua::CLua* lua = &mLua;
    mLua.LoadScript("scripts\\init.lua");
    zr::lua::CallLuaFunctionResult(mLua, "init", static_cast<CApplication*>(this), root, lua);
    mLua.LoadScript("scripts\\loading.lua");
    zr::lua::CallLuaFunctionResult(mLua, "init_loading", static_cast<CApplication*>(this), root, lua);
}

void CApplication::MakeUserFolders()
{
    const std::string folder = Kivo::GetAppDataDirectory();
    if (folder.empty())
        return;
    const std::string own = Kivo::WithoutTrailingSlash(folder);
    if (!plat::IsFolder(own)) {
        Kivo::MakeDirectories(own, 0700);
        zr::gui::GrantSharedDataAccess(Kivo::DirectoryOf(own));
        zr::gui::GrantSharedDataAccess(own);
    }
    if (!plat::IsFolder(folder + "saves")) {
        Kivo::MakeDirectories(folder + "saves", 0700);
        zr::gui::GrantSharedDataAccess(folder + "saves");
    }
    if (!plat::IsFolder(folder + "cached\\sound")) {
        Kivo::MakeDirectories(folder + "cached\\sound", 0700);
        zr::gui::GrantSharedDataAccess(folder + "cached");
        zr::gui::GrantSharedDataAccess(folder + "cached\\sound");
    }
}

void CApplication::CreateRoot()
{
    mRoot = std::make_shared<zr::gui::CKivoWidgetAgent>(RawPointer(GetWidgetManager()));
}

bool CApplication::LoadStartGroup(const std::string& group)
{
    if (GetResourceManager()->LoadResources(group))
        return true;
    RequestShutdown();
    ReportResourceError(true);
    KivoAppBase::Shutdown();
    return false;
}

void CApplication::AssignCursorImages()
{
    static const struct {
        const char* id;
        int kind;
    } kCursors[] = {{"IMAGE_GUI_CURSOR_NORMAL", 0},
                    {"IMAGE_GUI_CURSOR_TEXT", 3},
                    {"IMAGE_GUI_CURSOR_DRAG", 2},
                    {"IMAGE_GUI_CURSOR_HAND", 1}};
    for (const auto& cursor : kCursors) {
        Kivo::Image* image = GetResourceManager()->FindImage(cursor.id).GetImage();
        if (image)
            AssignCursorImage(cursor.kind, image);
    }
}

void CApplication::RegisterScriptApi()
{
    mLua.EnsureBindings();
    lua_State* L = mLua.GetLuaState();
    RegisterLuaBindings(L);
    if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("image_widget"))
        zr::lua::RegisterFrameworkCreators();
    RegisterGameWidgetCreators();
    zr::lua::OpenPersistenceLibrary(L);
}

void CApplication::RegisterGameWidgetCreators()
{
    // Once per process: the board's keywords, then the progression widgets'.
    if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("stripe_area"))
        RegisterBoardCreators();
    if (!zr::gui::CCreatorRegistry::Instance().IsRegistered("amulet_place"))
        RegisterProgressionCreators();
}

// ---------------------------------------------------------------- loading

void CApplication::RunLoadingThread()
{
    try {
        GetResourceManager()->BeginGroupLoad("General");
        while (GetResourceManager()->LoadNextEntry()) {
            CountCompletedLoadingTask();
            if (IsShuttingDown())
                return;
        }
        if (GetResourceManager()->HasError()) {
            mLoadingFailed = true;
            ReportResourceError(false);
            RequestShutdown();
            KivoAppBase::Shutdown();
        }
    } catch (const zr::gui::DataFileError& e) {
        // A data file that cannot be read ends the loading as any other error does.
        ShowErrorPopup(std::string(e.what()));
        DoExit(1);
    }
}

void CApplication::FinishLoading()
{
    SetMusicVolume(GetMusicVolume());
    SetSfxVolume(GetSfxVolume());
    mLua.LoadScript("scripts\\main.lua");
    mScriptsStarted = true;
    try {
        LoadGameData();
        zr::lua::CallLuaFunctionResult(mLua, "init", static_cast<CApplication*>(this), mRoot.get(), &mLua);
    } catch (const std::exception& e) {
        ShowMessageBox(std::string(e.what()), std::string("Message"), 0);
    }
    zr::gui::CCursorManager::Instance().SetCursor(0, true);
    if (!IsShutdownRequested() && !IsShuttingDown()) {
        // Nothing shown after loading lives in "Init": the loading screen has been replaced.
        GetResourceManager()->UnloadGroup("Init");
        KivoAppBase::FinishLoading();
    }
}

void CApplication::LoadGameData()
{
    // In this order: the shape catalogue, the fill-shape settings, the bonuses, the amulets, the
    // stripe catalogue.
    ShapeLoader_LoadShapes();
    CFillShape::LoadSettings();
    CBonus::LoadBonuses();
    CAmulet::LoadAmulets();
    CStripe::LoadStripeImages();
}

// ---------------------------------------------------------------- main loop

void CApplication::UpdateFrame()
{
    if (!HasFocus() && LoadingThreadCompleted())
        SleepMs(100);
    KivoAppBase::UpdateFrame();
    // Taken before running: a script may queue the next one while this one runs.
    if (!mPendingSave.empty()) {
        const std::string name = std::move(mPendingSave);
        mPendingSave.clear();
        SaveGame(name);
    }
    if (!mPendingLoad.empty()) {
        const std::string name = std::move(mPendingLoad);
        mPendingLoad.clear();
        LoadGame(name);
    }
    SaveStateWhenChanged();
    if (mUpdateObserver)
        mUpdateObserver();
}

void CApplication::Shutdown()
{
    // Off the main thread only the request is noted; the main thread comes back here.
    if (!IsMainThread()) {
        KivoAppBase::Shutdown();
        return;
    }
    if (mShutdownSuppressed)
        return;
    ShutdownNow();
}

void CApplication::ShutdownNow()
{
    // What leaving could not keep (the game, the profiles and scores, the settings) is told in
    // one box once the last of it is written (ShutdownCleanup).
    if (!mLeaving) {
        mLeaving = true;
        NotSaved().BeginGathering();
    }
    // A script's "shutdown" that asks to shut down again does not run twice.
    if (LoadingThreadCompleted() && mScriptsStarted && !IsShuttingDown() && !mInShutdownScript) {
        mInShutdownScript = true;
        zr::lua::CallLuaFunction(mLua, "shutdown");
        mInShutdownScript = false;
    }
    KivoAppBase::Shutdown();
}

void CApplication::SwitchScreenMode(bool windowed, bool want3D, bool force)
{
    KivoAppBase::SwitchScreenMode(windowed, want3D, force);
    if (LoadingThreadCompleted())
        zr::lua::CallLuaFunction(mLua, "on_switch_screen_mode");
}

void CApplication::SwitchScreenMode(bool windowed)
{
    SwitchScreenMode(windowed, Is3DAccelerated(), false);
}

void CApplication::SwitchScreenMode()
{
    SwitchScreenMode(IsWindowed(), Is3DAccelerated(), true);
}

void CApplication::OnActivated()
{
    if (mRoot && LoadingThreadCompleted())
        FollowFocus(true);
}

void CApplication::OnDeactivated()
{
    if (mRoot && LoadingThreadCompleted())
        FollowFocus(false);
}

void CApplication::FollowFocus(bool focus)
{
    if (focus) {
        mRoot->Pause(false);
        if (mCurrentState)
            mCurrentState->GotFocus();
    } else {
        if (mCurrentState)
            mCurrentState->LostFocus();
        mRoot->Pause(true);
    }
}

void CApplication::ShutdownCleanup()
{
    SaveProfilesAndRecords("saves\\state");
    ChangeState(nullptr);
    if (mRoot) {
        mRoot->ClearWidgets();
        mRoot->ClearWidgetManager();
        mRoot.reset();
    }
    mLua.CloseState();
    // Tinted pictures go while the display they live in still exists.
    PurgeShapes();
    CFillShape::ReleaseSettings();
    TellWhatLeavingDidNotKeep();
}

void CApplication::SaveStateBeforeExit()
{
    SaveProfilesAndRecords("saves\\state");
    TellWhatLeavingDidNotKeep();
}

void CApplication::TellWhatLeavingDidNotKeep()
{
    if (mLeaving) {
        mLeaving = false;
        NotSaved().EndGathering();
    }
}

// ---------------------------------------------------------------- states

void CApplication::ChangeState(const std::shared_ptr<CAppState>& state)
{
    if (mCurrentState) {
        // Written while the state being left is still in the tree, so the save holds it.
        if (mCurrentState->IsNeedSaving())
            AutoSave();
        if (mRoot)
            mRoot->RemoveWidget(mCurrentState.get());
    }
    // The old state lives until the new one is in place (a script may still be running in it).
    const std::shared_ptr<CAppState> old = std::move(mCurrentState);
    mCurrentState.reset();
    if (state && mRoot)
        mRoot->AddWidget(state);
    mCurrentState = state;
}

void CApplication::PauseState(bool pause)
{
    if (mCurrentState)
        mCurrentState->SetPause(pause);
}

void CApplication::AutoSave()
{
    const CProfileManager::ProfilePtr profile = CProfileManager::Instance().GetCurrentProfile();
    // No profile, or a profile without a save number yet: there is no save of its own to write.
    const std::string name = profile ? profile->GetSaveName() : std::string();
    if (!name.empty())
        SaveGame(name);
}

// ---------------------------------------------------------------- files

void CApplication::LoadProfilesAndRecords(const std::string& name)
{
    kx::LoadProfilesAndRecords(name);
    mStateLoaded = true;
    mStateChangesWritten = CurrentStateChanges();
}

bool CApplication::SaveProfilesAndRecords(const std::string& name)
{
    if (!mStateLoaded)
        return false;
    mStateChangesWritten = CurrentStateChanges();
    std::string path;
    // Without a per-user folder nothing is saved: the player heard why at the start.
    if (!UserFilePath(name, path))
        return false;
    const std::string where = plat::MapPath(path);
    plat::WriteError error;
    if (SaveStateBytes(name, CurrentStateBytes(), &error)) {
        NoteSaved(where);
        return true;
    }
    // It holds what every player did this run: never lost without a word. A refused write
    // leaves the file as it was.
    ReportNotSaved(RefusedUserFiles("profiles and scores", path, error));
    return false;
}

void CApplication::SaveStateWhenChanged()
{
    // The change counts, not the bytes: a state of any size costs an update nothing until it
    // changes.
    if (mStateLoaded && CurrentStateChanges() != mStateChangesWritten)
        SaveProfilesAndRecords("saves\\state");
}

std::string CApplication::GetAppDataFolder() const
{
    return Kivo::GetAppDataDirectory();
}

int CApplication::GetSoundId(const std::string& name)
{
    return GetResourceManager() ? GetResourceManager()->FindSound(name) : -1;
}

void CApplication::Minimize()
{
    if (GetMainWindow())
        GetMainWindow()->Minimize();
}

void CApplication::OpenDocument(const std::string& file)
{
    // Never a program, a local file or a shell: a web address as the opener's one argument.
    const std::string lower = Kivo::LowerCased(file);
    bool web = lower.compare(0, 7, "http://") == 0 || lower.compare(0, 8, "https://") == 0;
    for (unsigned char c : file)
        web = web && c >= 0x20 && c != 0x7F;
    if (!web)
        return;
    if (mUrlLauncher)
        mUrlLauncher(file);
    else
        plat::SpawnDetached({"xdg-open", file});
}

} // namespace kx
