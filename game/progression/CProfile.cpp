#include "game/progression/CProfile.h"

#include "engine/core/Paths.h"
#include "framework/serialization/ArchiveExport.h"
#include "game/progression/CProfileManager.h"
#include "platform/fs/FileSystem.h"

#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <set>
#include <stdexcept>

ZR_SERIALIZATION_EXPORT_IMPLEMENT(kx::CProfile)

namespace kx {
namespace {

std::string Cut(const std::string& text, size_t maxBytes)
{
    return text.size() > maxBytes ? text.substr(0, maxBytes) : text;
}

} // namespace

CProfile::CProfile(const std::string& name) : mName(Cut(name, kMaxNameBytes)), mGodImages(kGodImages) { }

void CProfile::NoteChange()
{
    if (mManager)
        mManager->NoteChange();
}

void CProfile::SetName(const std::string& name)
{
    std::string cut = Cut(name, kMaxNameBytes);
    if (cut == mName)
        return;
    mName = std::move(cut);
    NoteChange();
}

void CProfile::EnableHints(bool enable)
{
    if (enable == mHintsEnabled)
        return;
    mHintsEnabled = enable;
    NoteChange();
}

std::string CProfile::GetSaveName() const
{
    return mSaveFileNum == 0 ? std::string() : "saves\\" + std::to_string(mSaveFileNum);
}

void CProfile::PrepareSave()
{
    if (mSaveFileNum != 0 || !mManager)
        return;
    const std::vector<int32_t> used = mManager->SaveFileNumbers();
    const std::set<int32_t> taken(used.begin(), used.end());
    int32_t n = 1;
    while (taken.count(n))
        ++n;
    mSaveFileNum = n;
    NoteChange();
}

void CProfile::ClearSave()
{
    const int32_t number = mSaveFileNum;
    mSaveFileNum = 0;
    if (number != 0)
        NoteChange();
    // Number 0 goes the same way: no profile's save carries it, so "saves\0" and its companions
    // are leftovers. A detached profile's number, though, may since be another profile's.
    const std::string appData = Kivo::GetAppDataDirectory();
    if (!mManager || appData.empty())
        return;
    const std::string folder = appData + "saves\\";
    const std::string stem = std::to_string(number);
    std::vector<plat::FolderEntry> entries;
    if (!plat::ListFolder(folder, entries))
        return;
    for (const plat::FolderEntry& entry : entries) {
        // The save and its companions: the number alone or followed by a dot and any extension.
        const std::string& name = entry.name;
        if (entry.kind != plat::EntryKind::Folder &&
            (name == stem || name.compare(0, stem.size() + 1, stem + ".") == 0))
            plat::RemoveFile(folder + name);
    }
}

const std::string& CProfile::GetGodImage(unsigned index) const
{
    if (index >= mGodImages.size())
        throw std::out_of_range("invalid vector<T> subscript");
    return mGodImages[index];
}

void CProfile::SetGodImage(unsigned index, const std::string& image)
{
    if (index >= mGodImages.size())
        throw std::out_of_range("invalid vector<T> subscript");
    std::string cut = Cut(image, kMaxGodImageBytes);
    if (cut == mGodImages[index])
        return;
    mGodImages[index] = std::move(cut);
    NoteChange();
}

template <class Archive> void CProfile::serialize(Archive& ar, unsigned)
{
    ar& mName& mSaveFileNum& mHintsEnabled& mGodImages;
    if constexpr (Archive::is_loading::value) {
        // A file made elsewhere may hold any lengths: the rest of it still reads.
        mName = Cut(mName, kMaxNameBytes);
        mGodImages.resize(kGodImages); // a profile always has its four names
        for (std::string& image : mGodImages)
            image = Cut(image, kMaxGodImageBytes);
    }
}

template void CProfile::serialize(zr::serialization::CSaveOArchive&, unsigned);
template void CProfile::serialize(zr::serialization::CSaveIArchive&, unsigned);

} // namespace kx
