/*
 * The adapter through which the display driver and the images reach the application object and the
 * driver. Every application query tolerates a null app by returning defaults or false, and the
 * driver hooks tolerate a null driver the same way. Construction installs this object as the
 * global image host only when no host exists yet. Destruction resets the global only while this
 * object is still the one installed, and it restores the host captured at construction.
 */
#include "engine/display/AppDisplayHost.h"

#include "engine/app/KivoAppBase.h"
#include "engine/display/D3DInterface.h"
#include "engine/display/DDInterface.h"
#include "platform/registry/RegistryStore.h"

namespace Kivo {

// mPreviousHost is captured in the initializer list, before the body decides whether to install
// this object.
AppDisplayHost::AppDisplayHost(KivoAppBase* app, DDInterface* driver)
    : mApp(app), mDriver(driver), mRegistry(std::make_unique<plat::RegistryStore>()),
      mPreviousHost(ImageHost::GetGlobal())
{
    if (!mPreviousHost)
        ImageHost::SetGlobal(this);
}

AppDisplayHost::~AppDisplayHost()
{
    if (ImageHost::GetGlobal() == this)
        ImageHost::SetGlobal(mPreviousHost);
}

// The options are copied field by field from the app; with no app they keep their defaults.
DisplayOptions AppDisplayHost::GetDisplayOptions()
{
    DisplayOptions o;
    if (!mApp)
        return o;
    o.mWidth = mApp->mWidth;
    o.mHeight = mApp->mHeight;
    o.mColorDepth = mApp->mColorDepth;
    o.mRegistryKey = mApp->mRegistryKey;
    o.mSystemPopupShowing = mApp->mSystemPopupShowing;
    o.mFullScreenPageFlip = mApp->mFullScreenPageFlip;
    o.mWaitForVSync = mApp->mWaitForVSync;
    o.mSoftVSyncWait = mApp->mSoftVSyncWait;
    o.mAuto3D = mApp->mAuto3D;
    o.mTest3D = mApp->mTest3D;
    o.mMinVidMemory = mApp->mMinVidMemory;
    o.mRecVidMemory = mApp->mRecVidMemory;
    o.mWideDrawBuffer = mApp->mWideDrawBuffer;
    o.mUseHackAspect = mApp->mUseHackAspect;
    o.mHackAspect = mApp->mHackAspect;
    return o;
}

void AppDisplayHost::SetScreenBounds(const TRect<int>& bounds)
{
    if (mApp)
        mApp->mScreenBounds = bounds;
}

void AppDisplayHost::SetVSyncBroken()
{
    if (mApp)
        mApp->mVSyncBroken = true;
}

bool AppDisplayHost::IsMinimized()
{
    return mApp && mApp->mMinimized;
}

bool AppDisplayHost::IsPlayingDemo()
{
    return mApp && mApp->mPlayingDemo;
}

void AppDisplayHost::SyncStringWithDemo(std::string& text)
{
    if (mApp)
        mApp->SyncStringWithDemo(text);
}

void AppDisplayHost::SyncBoolWithDemo(bool& value)
{
    if (mApp)
        mApp->SyncBoolWithDemo(value);
}

void AppDisplayHost::On3DTestResult()
{
    if (mApp)
        mApp->On3DTestResult();
}

plat::RegistryStore* AppDisplayHost::GetRegistry()
{
    return mRegistry.get();
}

bool AppDisplayHost::WriteRegistryText(const std::string& name, const std::string& text)
{
    return mApp && mApp->WriteRegistryText(name, text);
}

void AppDisplayHost::RegisterMemoryImage(MemoryImage*) {}

// When an image goes away, its driver textures go with it; registering an image does nothing here.
void AppDisplayHost::UnregisterMemoryImage(MemoryImage* image)
{
    RemoveImageTextures(image);
}

void AppDisplayHost::RemoveImageTextures(MemoryImage* image)
{
    if (mDriver)
        mDriver->RemoveImageTextures(image);
}

// The driver is exposed only once its mRGBBits is nonzero; before that, images get null.
const NativeDisplay* AppDisplayHost::GetNativeDisplay()
{
    return mDriver && mDriver->mRGBBits ? mDriver : nullptr;
}

bool AppDisplayHost::IsDrawingWith3D()
{
    return mDriver && mDriver->mIs3D;
}

// Fails when there is no driver; otherwise the D3D layer decides whether the texture is current
// enough to copy.
bool AppDisplayHost::CopyTextureBits(MemoryImage* image, uint32_t* bits)
{
    return mDriver && mDriver->mD3DInterface->CopyTexturesToBits(image, bits);
}

void AppDisplayHost::RequestSharedImagePurge() {}

} // namespace Kivo
