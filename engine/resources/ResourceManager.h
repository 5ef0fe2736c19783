#pragma once
// The images, sounds and fonts of the game by string id, declared in named groups by the
// resource manifest (properties\resources.xml). Groups load at once, or one entry per call
// so that the loading thread can count progress; loaded entries are looked up by id.
#include "engine/core/CriticalLock.h"
#include "engine/graphics/CelAnimation.h"
#include "engine/graphics/SharedImageHandle.h"
#include "engine/resources/ResourceManagerException.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Kivo {

class Font;
class Image;
class KivoAppBase;
class MemoryImage;
class ResourceHost;
class XMLParser;
struct XMLElement;

class ResourceManager {
public:
    enum ResType { ResType_Image = 0, ResType_Sound = 1, ResType_Font = 2 };

    class BaseRes {
    public:
        virtual ~BaseRes() = default;
        virtual void Unload() { }

        ResType mType = ResType_Image;
        std::string mId;
        std::string mResGroup;
        std::string mPath;
        std::map<std::string, std::string> mXMLAttributes;
        bool mFromProgram = false;
        ResourceManager* mOwner = nullptr;
    };

    class ImageRes : public BaseRes {
    public:
        ImageRes() { mType = ResType_Image; }
        void Unload() override;

        SharedImageHandle mImage;
        std::string mAlphaImage;
        std::string mAlphaGridImage;
        std::string mVariant;
        bool mPalletize = true;
        bool mA4R4G4B4 = false;
        bool mA8R8G8B8 = false;
        bool mDDSurface = false;
        bool mPurgeBits = false;
        bool mMinimizeSubdivisions = false;
        int32_t mRows = 1;
        int32_t mCols = 1;
        uint32_t mAlphaColor = 0xFFFFFF;
        CelAnimation mAnimInfo;
    };

    class SoundRes : public BaseRes {
    public:
        SoundRes() { mType = ResType_Sound; }
        void Unload() override;

        int32_t mSoundId = -1;
        double mVolume = -1.0;
        int32_t mPanning = 0;
    };

    class FontRes : public BaseRes {
    public:
        FontRes() { mType = ResType_Font; }
        ~FontRes() override;
        void Unload() override;

        Font* mFont = nullptr;
        Image* mImage = nullptr;
        std::string mImagePath;
        std::string mTags;
        bool mSysFont = false;
        bool mBold = false;
        bool mItalic = false;
        bool mUnderline = false;
        bool mShadow = false;
        int32_t mSize = 0;
    };

    using ResMap = std::map<std::string, BaseRes*>;
    using ResList = std::vector<BaseRes*>;

    // Services come from host, or when it is null from the installed global host (the
    // built-in base host while none is installed).
    explicit ResourceManager(KivoAppBase* app, ResourceHost* host = nullptr);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;
    virtual ~ResourceManager();

    // Reads the manifest into the entry maps and group lists; false with the reason kept.
    bool ParseResourcesFile(const std::string& fileName);

    // Loads every entry of the group not loaded yet; false when a sound or font failed (the
    // entries loaded before stay loaded; a failed image does not stop the group). Its walk
    // is its own, apart from the one of BeginGroupLoad / LoadNextEntry.
    virtual bool LoadResources(const std::string& group);
    // Starts the step-by-step load of a group (for the loading thread).
    virtual void BeginGroupLoad(const std::string& group);
    // Loads the next entry of that group not loaded yet; false at the end of the group or
    // when a sound or font failed.
    virtual bool LoadNextEntry();
    virtual void UnloadGroup(const std::string& group);
    // Entries of the group not made by the program (all entries for an empty group name).
    int CountGroupResources(const std::string& group);
    bool IsGroupLoaded(const std::string& group);

    SharedImageHandle FindImage(const std::string& id);
    int FindSound(const std::string& id);
    Font* GetFont(const std::string& id);
    // As the Find operations, but a missing or unloaded resource records an error and throws
    // ResourceManagerException.
    virtual SharedImageHandle RequireImage(const std::string& id);
    virtual int RequireSound(const std::string& id);
    virtual Font* RequireFont(const std::string& id);

    bool HasError() const;
    std::string GetErrorMessage() const;
    // Called after each entry that loaded; does nothing here.
    virtual void EntryLoadedHook(BaseRes* res);

    KivoAppBase* mApp;

protected:
    // The walk of one group load: the group and the next entry to look at.
    struct GroupCursor {
        std::string mGroup;
        size_t mPos = 0;
    };

    virtual bool ReadCommonAttributes(XMLElement* element, BaseRes* res, ResMap& map);
    virtual bool ReadSoundElement(XMLElement* element);
    virtual bool ReadImageElement(XMLElement* element);
    virtual bool ReadFontElement(XMLElement* element);
    virtual bool ReadSetDefaultsElement(XMLElement* element);
    virtual bool ReadResourcesElement(XMLElement* element);
    virtual void UnloadGroupInMap(ResMap& map, const std::string& group);
    virtual bool LoadImageEntry(ImageRes* res);
    virtual bool LoadFontEntry(FontRes* res);
    virtual bool LoadSoundEntry(SoundRes* res);

    bool ReadManifestBody();
    bool LoadNextEntryAt(GroupCursor& cursor);
    bool ApplyAlphaImage(ImageRes* res, MemoryImage* image);
    bool ApplyAlphaGridImage(ImageRes* res, MemoryImage* image);
    // Keeps the first error until it is cleared; while parsing adds the line and file.
    // Always false.
    bool Fail(const std::string& text);
    void ClearError();
    ResourceHost* Host() const;

    std::set<std::string> mLoadedGroups;
    ResMap mImageMap;
    ResMap mSoundMap;
    ResMap mFontMap;
    XMLParser* mXMLParser = nullptr;
    std::string mError;
    bool mHasFailed = false;
    ResourceHost* mHost;
    std::string mCurrentResGroup;
    std::string mDefaultPath;
    std::string mDefaultIdPrefix;
    std::map<std::string, ResList> mResGroupMap;
    ResList* mCurrentResList = nullptr;
    GroupCursor mLoadCursor;

    // Guards the entries' loaded state, the maps, the error and the loaded groups, which the
    // loading thread and the main thread share; held only briefly.
    mutable CriticalLock mLock;
    // One entry loads at a time, whichever thread asks. Taken before the display and font
    // locks (loading acquires shared images), so no load may start while those are held.
    CriticalLock mLoadLock;
};

} // namespace Kivo
