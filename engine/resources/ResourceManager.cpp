/*
 * Reads the XML resource manifest into three id-keyed maps (images, sounds, fonts) that own the
 * entries, plus per-group lists of the same entries in manifest order. Group loads walk a list
 * through a GroupCursor: each LoadNextEntryAt call holds mLoadLock, reads the list and the loaded
 * state under mLock, and loads outside it. Lookups read the maps under mLock. The first error is
 * kept, with the parser position, until ClearError.
 */
#include "engine/resources/ResourceManager.h"

#include "engine/core/Paths.h"
#include "engine/core/Text.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceHost.h"
#include "engine/resources/XMLParser.h"
#include "engine/sound/SoundManager.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace Kivo {
namespace {

// Has tells an absent attribute from an empty one; Attr returns an empty string for both.
bool Has(const XMLElement* e, const char* name)
{
    return e->mAttributes.count(name) != 0;
}

std::string Attr(const XMLElement* e, const char* name)
{
    auto it = e->mAttributes.find(name);
    return it == e->mAttributes.end() ? std::string() : it->second;
}

// Bounds on manifest numbers, so that the animation set-up allocates a sane amount and its
// total time stays within 32 bits: cel grid side, frame delay (ms) and list length.
constexpr int kMaxCelGrid = 4096;
constexpr int kMaxFrameDelay = 100000;
constexpr size_t kMaxListLength = 8192;

// strtol skips leading spaces and stops at the first non-digit, so "12px" gives 12 and text with
// no number gives 0. The clamp keeps a 64-bit long from wrapping: "99999999999" gives 2147483647.
int Decimal(const char* text)
{
    long v = std::strtol(text, nullptr, 10);
    return int(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

// A decimal number at the start and after every comma.
std::vector<int32_t> DecimalList(const std::string& text)
{
    std::vector<int32_t> out;
    size_t pos = 0;
    // At most kMaxListLength values are kept and the rest of the text is ignored. Empty fields
    // read as 0, so "1,,3" gives 1,0,3 and "1,2," gives 1,2,0.
    while (out.size() < kMaxListLength) {
        out.push_back(Decimal(text.c_str() + pos));
        size_t comma = text.find(',', pos);
        if (comma == std::string::npos)
            return out;
        pos = comma + 1;
    }
    return out;
}

int Delay(const std::string& text)
{
    // Negative delays become 0 and larger ones become kMaxFrameDelay, so "-5" gives 0 and "250000"
    // gives 100000.
    return std::clamp(Decimal(text.c_str()), 0, kMaxFrameDelay);
}

std::string WithoutOneTrailingSeparator(std::string s)
{
    if (!s.empty() && (s.back() == '\\' || s.back() == '/'))
        s.pop_back();
    return s;
}

} // namespace

// ---- entries ----

// Each entry takes its loaded state out under the manager's lock and lets it go after, so
// no other lock (display, font, sound) is ever taken while the manager's is held.

void ResourceManager::ImageRes::Unload()
{
    // old holds the handle until the function returns, after the lock block, so dropping what may
    // be the image's last reference happens without mLock held.
    SharedImageHandle old;
    {
        ScopedLock lock(mOwner->mLock);
        old = mImage;
        mImage.Release();
    }
}

void ResourceManager::SoundRes::Unload()
{
    int id;
    {
        ScopedLock lock(mOwner->mLock);
        id = mSoundId;
        mSoundId = -1;
    }
    // An id of -1 means nothing was loaded, so no host or sound manager is asked.
    ResourceHost* host = id >= 0 ? mOwner->Host() : nullptr;
    if (SoundManager* sm = host ? host->GetSoundManager() : nullptr)
        sm->UnloadSound(id);
}

ResourceManager::FontRes::~FontRes()
{
    // After Unload both pointers are null, and these deletes do nothing.
    delete mFont;
    delete mImage;
}

void ResourceManager::FontRes::Unload()
{
    Font* font;
    Image* image;
    {
        ScopedLock lock(mOwner->mLock);
        font = mFont;
        image = mImage;
        mFont = nullptr;
        mImage = nullptr;
    }
    delete font;
    delete image;
}

// ---- manager ----

ResourceManager::ResourceManager(KivoAppBase* app, ResourceHost* host) : mApp(app), mHost(host) { }

ResourceManager::~ResourceManager()
{
    // Each entry is in exactly one map, which owns it. The group lists in mResGroupMap hold the
    // same pointers and are not freed separately.
    for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap}) {
        for (auto& [id, res] : *map) {
            res->Unload();
            delete res;
        }
        map->clear();
    }
    delete mXMLParser;
}

ResourceHost* ResourceManager::Host() const
{
    // The host is resolved on each call, so a global host installed after construction is used
    // from then on.
    return mHost ? mHost : ResourceHost::GetGlobalOrBuiltIn();
}

bool ResourceManager::Fail(const std::string& text)
{
    ScopedLock lock(mLock);
    if (!mHasFailed) {
        mError = text;
        if (mXMLParser) {
            if (mXMLParser->GetLineNumber() > 0)
                mError += " on Line " + std::to_string(mXMLParser->GetLineNumber());
            if (!mXMLParser->GetFileName().empty())
                mError += " in File '" + mXMLParser->GetFileName() + "'";
        }
        mHasFailed = true;
    }
    return false;
}

void ResourceManager::ClearError()
{
    ScopedLock lock(mLock);
    mError.clear();
    mHasFailed = false;
}

bool ResourceManager::HasError() const
{
    ScopedLock lock(mLock);
    return mHasFailed;
}

std::string ResourceManager::GetErrorMessage() const
{
    ScopedLock lock(mLock);
    return mError;
}

void ResourceManager::EntryLoadedHook(BaseRes*) { }

// ---- manifest ----

bool ResourceManager::ParseResourcesFile(const std::string& fileName)
{
    // The load lock keeps entries from loading while the maps and group lists change.
    ScopedLock loadLock(mLoadLock);
    delete mXMLParser;
    mXMLParser = new XMLParser();
    if (!mXMLParser->Open(fileName))
        Fail("Resource file not found: " + fileName);

    XMLElement e;
    // Elements before the first start element are passed over. Only that root element is read; if
    // it is not ResourceManifest, parsing stops with an error.
    while (!mXMLParser->Failed()) {
        if (!mXMLParser->ReadElement(&e)) {
            if (mXMLParser->Failed())
                Fail(mXMLParser->GetErrorMessage());
            else
                Fail("Expecting ResourceManifest tag");
            break;
        }
        if (e.mType == XMLElementType::Start) {
            if (e.mValue != "ResourceManifest")
                Fail("Expecting ResourceManifest tag");
            else
                ReadManifestBody();
            break;
        }
    }
    // Errors are not cleared here, so one kept from an earlier call also makes this return false.
    // Once another error is recorded, this Fail changes nothing.
    if (mXMLParser->Failed())
        Fail(mXMLParser->GetErrorMessage());
    delete mXMLParser;
    mXMLParser = nullptr;
    mCurrentResList = nullptr;
    return !HasError();
}

bool ResourceManager::ReadManifestBody()
{
    XMLElement e;
    // End elements, including the manifest's own, are skipped. The loop ends when the parser has
    // nothing more or has failed, which ParseResourcesFile checks.
    while (mXMLParser->ReadElement(&e)) {
        if (e.mType == XMLElementType::Start) {
            if (e.mValue != "Resources")
                return Fail("Invalid Section '" + e.mValue + "'");
            std::string id = Attr(&e, "id");
            if (id.empty())
                return Fail("No id specified.");
            mCurrentResGroup = id;
            {
                ScopedLock lock(mLock);
                // A repeated group id appends to the same list. The pointer stays valid while
                // other groups are added, because map nodes do not move.
                mCurrentResList = &mResGroupMap[id];
            }
            if (!ReadResourcesElement(&e))
                return false;
        } else if (e.mType == XMLElementType::Text) {
            return Fail("Element Not Expected '" + e.mValue + "'");
        }
    }
    return true;
}

bool ResourceManager::ReadResourcesElement(XMLElement*)
{
    XMLElement e;
    while (mXMLParser->ReadElement(&e)) {
        if (e.mType == XMLElementType::Start) {
            bool ok;
            if (e.mValue == "Image")
                ok = ReadImageElement(&e);
            else if (e.mValue == "Sound")
                ok = ReadSoundElement(&e);
            else if (e.mValue == "Font")
                ok = ReadFontElement(&e);
            else if (e.mValue == "SetDefaults")
                ok = ReadSetDefaultsElement(&e);
            else
                return Fail("Invalid Section '" + e.mValue + "'");
            if (!ok)
                return false;
            // Each child must be closed right after its start, so Image, Sound, Font and
            // SetDefaults carry only attributes.
            XMLElement end;
            if (!mXMLParser->ReadElement(&end) || end.mType != XMLElementType::End)
                return Fail("Unexpected element found.");
        } else if (e.mType == XMLElementType::Text) {
            return Fail("Element Not Expected '" + e.mValue + "'");
        } else if (e.mType == XMLElementType::End) {
            return true;
        }
    }
    return false;
}

bool ResourceManager::ReadSetDefaultsElement(XMLElement* e)
{
    // Defaults apply to every later element of the manifest, across later Resources sections. A
    // path of "img/" or "img" both give "img/".
    if (Has(e, "path")) {
        // An empty folder stays empty rather than becoming the root "/".
        std::string path = WithoutOneTrailingSeparator(Attr(e, "path"));
        mDefaultPath = path.empty() ? std::string() : path + "/";
    }
    if (Has(e, "idprefix"))
        mDefaultIdPrefix = WithoutOneTrailingSeparator(Attr(e, "idprefix"));
    return true;
}

bool ResourceManager::ReadCommonAttributes(XMLElement* e, BaseRes* res, ResMap& map)
{
    res->mOwner = this;
    std::string path = Attr(e, "path");
    if (path.empty())
        return Fail("No path specified.");
    res->mXMLAttributes = e->mAttributes;
    // Paths beginning with '!' skip the default folder. With defaults "img/" and prefix "UI", path
    // "btn.png" with id "OK" gives mPath "img/btn.png" and mId "UIOK". Without an id attribute,
    // FileNameOf of the path supplies the id.
    res->mPath = path[0] == '!' ? path : mDefaultPath + path;
    res->mFromProgram = res->mPath == "!program";
    res->mId = mDefaultIdPrefix + (Has(e, "id") ? Attr(e, "id") : FileNameOf(res->mPath, true));
    res->mResGroup = mCurrentResGroup;

    ScopedLock lock(mLock);
    // A duplicate id is neither mapped nor listed, and the caller deletes the entry.
    if (!map.emplace(res->mId, res).second)
        return Fail("Resource already defined.");
    if (mCurrentResList)
        mCurrentResList->push_back(res);
    return true;
}

bool ResourceManager::ReadImageElement(XMLElement* e)
{
    auto* res = new ImageRes();
    if (!ReadCommonAttributes(e, res, mImageMap)) {
        delete res;
        return false;
    }
    res->mPalletize = !Has(e, "nopal");
    res->mA4R4G4B4 = Has(e, "a4r4g4b4");
    res->mA8R8G8B8 = Has(e, "a8r8g8b8");
    res->mMinimizeSubdivisions = Has(e, "minsubdivide");
    res->mDDSurface = Has(e, "ddsurface");
    ResourceHost* host = Host();
    bool is3D = host && host->Is3DAccelerated();
    // nobits always purges the bits. nobits3d applies only when the host is 3D accelerated at
    // parse time, and nobits2d only when it is not.
    res->mPurgeBits = Has(e, "nobits") || (is3D && Has(e, "nobits3d")) || (!is3D && Has(e, "nobits2d"));
    // The default folder is prepended here even to names beginning with '!'.
    if (Has(e, "alphaimage"))
        res->mAlphaImage = mDefaultPath + Attr(e, "alphaimage");
    if (Has(e, "alphagrid"))
        res->mAlphaGridImage = mDefaultPath + Attr(e, "alphagrid");
    // The value is hexadecimal: "FF00FF" gives 0xFF00FF. When the attribute is absent, 0xFFFFFF is
    // kept.
    if (Has(e, "alphacolor"))
        res->mAlphaColor = uint32_t(std::strtoul(Attr(e, "alphacolor").c_str(), nullptr, 16));
    res->mVariant = Attr(e, "variant");
    // A grid of zero or fewer cels counts as one: cel sizes are divided by these.
    if (Has(e, "rows"))
        res->mRows = std::clamp(Decimal(Attr(e, "rows").c_str()), 1, kMaxCelGrid);
    if (Has(e, "cols"))
        res->mCols = std::clamp(Decimal(Attr(e, "cols").c_str()), 1, kMaxCelGrid);

    CelAnimation& anim = res->mAnimInfo;
    std::string type = Attr(e, "anim");
    // Animation names compare without case. An unknown one fails after the entry is already in its
    // map and group list, where it stays.
    if (type.empty() || CompareNoCase(type, "none") == 0)
        anim.mType = CelAnimation::None;
    else if (CompareNoCase(type, "once") == 0)
        anim.mType = CelAnimation::Once;
    else if (CompareNoCase(type, "loop") == 0)
        anim.mType = CelAnimation::Loop;
    else if (CompareNoCase(type, "pingpong") == 0)
        anim.mType = CelAnimation::PingPong;
    else
        return Fail("Invalid animation type.");
    // Timing attributes are read only for animated images. Per-frame delays are clamped like
    // framedelay, while framemap values are passed on as parsed. Build gets the larger grid side:
    // rows 1 and cols 8 give 8.
    if (anim.mType != CelAnimation::None) {
        if (Has(e, "framedelay"))
            anim.mFrameDelay = Delay(Attr(e, "framedelay"));
        int beginDelay = Has(e, "begindelay") ? Delay(Attr(e, "begindelay")) : 0;
        int endDelay = Has(e, "enddelay") ? Delay(Attr(e, "enddelay")) : 0;
        if (Has(e, "perframedelay")) {
            anim.mPerFrameDelay = DecimalList(Attr(e, "perframedelay"));
            for (int32_t& d : anim.mPerFrameDelay)
                d = std::clamp(d, 0, kMaxFrameDelay);
        }
        if (Has(e, "framemap"))
            anim.mFrameMap = DecimalList(Attr(e, "framemap"));
        anim.Build(std::max(res->mRows, res->mCols), beginDelay, endDelay);
    }
    return true;
}

bool ResourceManager::ReadSoundElement(XMLElement* e)
{
    auto* res = new SoundRes();
    if (!ReadCommonAttributes(e, res, mSoundMap)) {
        delete res;
        return false;
    }
    if (Has(e, "volume")) {
        double v = std::strtod(Attr(e, "volume").c_str(), nullptr);
        // A negative volume keeps the default of -1. Text with no number reads as 0 and is kept.
        if (v >= 0)
            res->mVolume = v;
    }
    if (Has(e, "pan"))
        res->mPanning = Decimal(Attr(e, "pan").c_str());
    return true;
}

bool ResourceManager::ReadFontElement(XMLElement* e)
{
    auto* res = new FontRes();
    if (!ReadCommonAttributes(e, res, mFontMap)) {
        delete res;
        return false;
    }
    res->mImagePath = Attr(e, "image");
    res->mTags = Attr(e, "tags");
    // A path beginning with "!sys:" marks a system font, which needs a size of 1 or more. The
    // style flags count by presence alone.
    if (res->mPath.compare(0, 5, "!sys:") == 0) {
        res->mSysFont = true;
        res->mSize = Has(e, "size") ? Decimal(Attr(e, "size").c_str()) : 0;
        if (res->mSize < 1)
            return Fail("SysFont needs point size");
        res->mBold = Has(e, "bold");
        res->mItalic = Has(e, "italic");
        res->mShadow = Has(e, "shadow");
        res->mUnderline = Has(e, "underline");
    }
    return true;
}

// ---- groups ----

bool ResourceManager::LoadResources(const std::string& group)
{
    ClearError();
    // This walk uses its own cursor, starting at the first entry. The loop stops at the group's
    // end or at the first sound or font that failed, and the group is marked loaded either way.
    GroupCursor cursor{group, 0};
    while (LoadNextEntryAt(cursor)) { }
    ScopedLock lock(mLock);
    mLoadedGroups.insert(group);
    return !mHasFailed;
}

void ResourceManager::BeginGroupLoad(const std::string& group)
{
    ClearError();
    ScopedLock lock(mLock);
    mLoadCursor = GroupCursor{group, 0};
}

bool ResourceManager::LoadNextEntry()
{
    return LoadNextEntryAt(mLoadCursor);
}

bool ResourceManager::LoadNextEntryAt(GroupCursor& cursor)
{
    // mLoadLock is held for the whole entry, so one entry loads at a time. mLock covers only
    // reading the list and the loaded state; it is released before loading so the loaders can take
    // the display, font and sound locks.
    ScopedLock loadLock(mLoadLock);
    for (;;) {
        BaseRes* res;
        bool loaded;
        {
            ScopedLock lock(mLock);
            auto it = mResGroupMap.find(cursor.mGroup);
            if (it == mResGroupMap.end() || cursor.mPos >= it->second.size())
                return false;
            // The cursor moves on before loading, so this walk never retries a failed entry.
            res = it->second[cursor.mPos++];
            switch (res->mType) {
            case ResType_Image: loaded = static_cast<ImageRes*>(res)->mImage.GetImage() != nullptr; break;
            case ResType_Sound: loaded = static_cast<SoundRes*>(res)->mSoundId != -1; break;
            default: loaded = static_cast<FontRes*>(res)->mFont != nullptr; break;
            }
        }
        // Program-made and already loaded entries are skipped without returning, so each call
        // loads at most one entry.
        if (res->mFromProgram || loaded)
            continue;
        switch (res->mType) {
        case ResType_Image:
            LoadImageEntry(static_cast<ImageRes*>(res));
            return true; // a failed image does not stop the group
        case ResType_Sound: return LoadSoundEntry(static_cast<SoundRes*>(res));
        default: return LoadFontEntry(static_cast<FontRes*>(res));
        }
    }
}

void ResourceManager::UnloadGroupInMap(ResMap& map, const std::string& group)
{
    // An empty group name unloads every entry in the map.
    for (auto& [id, res] : map)
        if (group.empty() || res->mResGroup == group)
            res->Unload();
}

void ResourceManager::UnloadGroup(const std::string& group)
{
    // The maps change only while parsing, which holds the load lock too.
    ScopedLock loadLock(mLoadLock);
    UnloadGroupInMap(mImageMap, group);
    UnloadGroupInMap(mSoundMap, group);
    UnloadGroupInMap(mFontMap, group);
    // mLock is taken only now, after the Unload calls, which take it themselves.
    ScopedLock lock(mLock);
    mLoadedGroups.erase(group);
}

bool ResourceManager::IsGroupLoaded(const std::string& group)
{
    ScopedLock lock(mLock);
    return mLoadedGroups.count(group) != 0;
}

int ResourceManager::CountGroupResources(const std::string& group)
{
    ScopedLock lock(mLock);
    int count = 0;
    for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap}) {
        // An empty group name counts every entry, including program-made ones.
        if (group.empty()) {
            count += int(map->size());
            continue;
        }
        for (auto& [id, res] : *map)
            if (res->mResGroup == group && !res->mFromProgram)
                ++count;
    }
    return count;
}

// ---- lookups ----

SharedImageHandle ResourceManager::FindImage(const std::string& id)
{
    ScopedLock lock(mLock);
    auto it = mImageMap.find(id);
    // An unknown id gives an empty handle. A known but unloaded id gives the entry's handle, which
    // holds no image.
    return it == mImageMap.end() ? SharedImageHandle() : static_cast<ImageRes*>(it->second)->mImage;
}

int ResourceManager::FindSound(const std::string& id)
{
    ScopedLock lock(mLock);
    auto it = mSoundMap.find(id);
    // The result is -1 both for an unknown id and for a sound that is not loaded.
    return it == mSoundMap.end() ? -1 : static_cast<SoundRes*>(it->second)->mSoundId;
}

Font* ResourceManager::GetFont(const std::string& id)
{
    ScopedLock lock(mLock);
    auto it = mFontMap.find(id);
    return it == mFontMap.end() ? nullptr : static_cast<FontRes*>(it->second)->mFont;
}

SharedImageHandle ResourceManager::RequireImage(const std::string& id)
{
    SharedImageHandle h = FindImage(id);
    if (!h.GetImage()) {
        // Fail keeps the first error, so when one was already recorded the exception carries that
        // earlier message rather than this one.
        Fail("Image resource not found: " + id);
        throw ResourceManagerException(GetErrorMessage());
    }
    return h;
}

int ResourceManager::RequireSound(const std::string& id)
{
    int sound = FindSound(id);
    if (sound < 0) {
        Fail("Sound resource not found: " + id);
        throw ResourceManagerException(GetErrorMessage());
    }
    return sound;
}

Font* ResourceManager::RequireFont(const std::string& id)
{
    Font* font = GetFont(id);
    if (!font) {
        Fail("Font resource not found: " + id);
        throw ResourceManagerException(GetErrorMessage());
    }
    return font;
}

} // namespace Kivo
