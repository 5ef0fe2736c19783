/*
 * Keeps each registry key as a folder below the root: one folder per root key, one per key name,
 * each holding a single values file in the binary format that ParseKeyFile reads and
 * SerializeKeyFile writes. Every key operation starts in KeyFolder, which runs the once-only
 * private folder check and then resolves each key name to an existing entry regardless of case.
 * Writers pass a list to KeyFolder so that missing folders are made, and a failed write removes
 * them again in reverse order. Reads parse the whole file. Writes load the whole file, change the
 * vector and replace the file through SaveKey; a failed write records its reason under
 * mLastWriteLock.
 */
#include "platform/registry/RegistryStore.h"

#include "platform/fs/AtomicFile.h"
#include "platform/fs/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace plat {
namespace {

const char kMagic[4] = {'Q', 'V', 'R', 'K'};
const uint32_t kVersion = 1;
// The name starts with '@', which FolderName always escapes in key names, so no key folder can
// take this name.
const char kValuesFile[] = "@values";
// Files above this are not a key this store wrote.
const size_t kMaxFileSize = 64u * RegistryStore::kMaxDataSize;

bool SameName(const std::string& a, const std::string& b)
{
    // Lengths are compared first so that strncasecmp covers both names whole; "Run" and "RUN"
    // match, but "Run" and "RunOnce" do not.
    return a.size() == b.size() && ::strncasecmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// A key name as a folder name: '/', '%', '@', NUL and a leading '.' are escaped, so no name can
// climb out of the store or collide with the values file.
std::string FolderName(const std::string& key)
{
    std::string r;
    for (size_t i = 0; i < key.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(key[i]);
        // Examples: ".ssh" becomes "%2Essh" and "a/b" becomes "a%2Fb". Escaping '%' itself keeps
        // the mapping one to one: a literal name "%2F" becomes "%252F" and cannot meet an escaped
        // '/'.
        if (c == '/' || c == '%' || c == '@' || c == 0 || (c == '.' && i == 0)) {
            char buf[4];
            // Four bytes hold '%', two hex digits and the terminator.
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            r += buf;
        } else {
            r += char(c);
        }
    }
    return r;
}

std::vector<std::string> SplitKeyPath(const std::string& keyPath)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop runs once more after the last separator, and empty segments are skipped. Example:
    // "A\\\\B\\" gives ["A", "B"]. An empty path gives no parts, which KeyFolder treats as the
    // root key's own folder.
    while (start <= keyPath.size()) {
        size_t p = keyPath.find('\\', start);
        if (p == std::string::npos)
            p = keyPath.size();
        if (p > start)
            parts.push_back(keyPath.substr(start, p - start));
        start = p + 1;
    }
    return parts;
}

// The existing entry of folder matching name without regard to case, else name itself.
std::string FindEntry(const std::string& folder, const std::string& name)
{
    FileStatus st;
    std::string exact = folder + "/" + name;
    // The exact name is tried first, so the common case costs one status call rather than a
    // listing. Links are not followed, so a link at the name counts as an entry, and IsRealFolder
    // then rejects it.
    if (GetFileStatus(exact, st, Links::DoNotFollow))
        return exact;
    std::vector<FolderEntry> entries;
    // The first entry that matches regardless of case wins. When nothing matches, the escaped name
    // is returned as given, so a writer creates the folder with that spelling.
    if (ListFolder(folder, entries))
        for (const FolderEntry& e : entries)
            if (::strcasecmp(e.name.c_str(), name.c_str()) == 0)
                return folder + "/" + e.name;
    return exact;
}

// A folder itself, not a link to one.
bool IsRealFolder(const std::string& path)
{
    FileStatus st;
    // A link to a folder fails this test, so KeyFolder then tries to make a folder at that name
    // and fails instead of walking through the link.
    return GetFileStatus(path, st, Links::DoNotFollow) && st.kind == EntryKind::Folder;
}

// Low byte first, the order Reader::U16 reads back.
void PutU16(std::string& s, uint16_t v)
{
    s.push_back(char(v & 0xFF));
    s.push_back(char(v >> 8));
}

void PutU32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
}

// A cursor over the bytes being parsed. Each read is checked against left and fails without moving
// when too few bytes remain.
struct Reader {
    const uint8_t* p;
    size_t left;

    bool Take(size_t n, const uint8_t*& out)
    {
        // Comparing n with left, rather than forming p + n, keeps a huge length from wrapping the
        // pointer.
        if (n > left)
            return false;
        out = p;
        p += n;
        left -= n;
        return true;
    }
    bool U16(uint16_t& v)
    {
        const uint8_t* b;
        if (!Take(2, b))
            return false;
        v = uint16_t(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(uint32_t& v)
    {
        const uint8_t* b;
        if (!Take(4, b))
            return false;
        v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
        return true;
    }
};

std::string RootName(RootKey root)
{
    // Any root other than HKEY_LOCAL_MACHINE maps to the current-user folder.
    return root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

} // namespace

RegistryStore::RegistryStore() : RegistryStore(DefaultRoot(), DefaultFolder()) { }

// rootFolder is moved into mRoot before mFolder may copy mRoot. This works because mRoot is
// declared first and so is initialised first.
RegistryStore::RegistryStore(std::string rootFolder, std::string privateFolder)
    : mRoot(std::move(rootFolder)), mFolder(privateFolder.empty() ? mRoot : std::move(privateFolder))
{
}

RegistryStore::~RegistryStore()
{
    // A hold is released only when the folder check gave a usable result.
    if (IsUsable(mCheck))
        ReleasePrivateFolder(mFolder);
}

std::string RegistryStore::DefaultFolder()
{
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    // XDG_CONFIG_HOME is used only when it is an absolute path. Otherwise the base is
    // $HOME/.config, or ./.config when HOME is unset or empty.
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && home[0] ? home : ".") + "/.config";
    }
    return base + "/quorvanta";
}

std::string RegistryStore::DefaultRoot()
{
    return DefaultFolder() + "/registry";
}

PrivateFolder RegistryStore::FolderCheck(std::string* problem) const
{
    // call_once runs the check a single time even with concurrent callers. Every later call
    // returns the remembered result, so a refused folder stays refused.
    std::call_once(mChecked, [this] { mCheck = HoldPrivateFolder(mFolder, &mProblem); });
    if (problem)
        *problem = mProblem;
    return mCheck;
}

bool RegistryStore::ParseKeyFile(const uint8_t* bytes, size_t length, std::vector<RegistryValue>& out)
{
    // out is cleared first and receives the built vector only on success, so a refused file always
    // leaves it empty.
    out.clear();
    Reader r{bytes, length};
    const uint8_t* magic;
    uint32_t version, count;
    if (!r.Take(4, magic) || std::memcmp(magic, kMagic, 4) != 0 || !r.U32(version) || version != kVersion ||
        !r.U32(count))
        return false;
    // Each value takes at least 10 bytes, which bounds the count before anything is reserved.
    if (count > r.left / 10)
        return false;
    std::vector<RegistryValue> values;
    values.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t nameLen;
        const uint8_t* name;
        RegistryValue v;
        uint32_t dataLen;
        const uint8_t* data;
        // The name's length is bounded before Take, so no name is copied beyond kMaxNameSize
        // bytes.
        if (!r.U16(nameLen) || nameLen > kMaxNameSize || !r.Take(nameLen, name))
            return false;
        v.name.assign(reinterpret_cast<const char*>(name), nameLen);
        if (!r.U32(v.type) || !r.U32(dataLen) || dataLen > kMaxDataSize || !r.Take(dataLen, data))
            return false;
        v.data.assign(data, data + dataLen);
        // Two names that differ only in case refuse the whole file, because a lookup could only
        // ever reach the first of them.
        for (const RegistryValue& other : values)
            if (SameName(other.name, v.name))
                return false;
        values.push_back(std::move(v));
    }
    // Trailing bytes after the last value also refuse the file.
    if (r.left != 0)
        return false;
    out = std::move(values);
    return true;
}

std::string RegistryStore::SerializeKeyFile(const std::vector<RegistryValue>& values)
{
    // Writes the fields in exactly the order ParseKeyFile reads them.
    std::string s(kMagic, 4);
    PutU32(s, kVersion);
    PutU32(s, uint32_t(values.size()));
    for (const RegistryValue& v : values) {
        PutU16(s, uint16_t(v.name.size()));
        s += v.name;
        PutU32(s, v.type);
        PutU32(s, uint32_t(v.data.size()));
        s.append(reinterpret_cast<const char*>(v.data.data()), v.data.size());
    }
    return s;
}

std::string RegistryStore::KeyFolder(RootKey root, const std::string& keyPath, std::vector<std::string>* made) const
{
    // Writers make the root folder tree first. Readers pass no list, so a missing root simply
    // yields an empty path.
    if (!IsUsable(FolderCheck()) || (made && !MakeFolderTree(mRoot, 0700)))
        return std::string();
    std::string folder = mRoot + "/" + RootName(root);
    std::vector<std::string> parts = SplitKeyPath(keyPath);
    // i runs through parts.size() inclusive. Step 0 checks the root key's folder and each later
    // step checks one key name. Example: "A\\B" checks root/HKEY_CURRENT_USER, then .../A, then
    // .../A/B, and any folders made are listed in that order.
    for (size_t i = 0; i <= parts.size(); ++i) {
        if (i > 0)
            folder = FindEntry(folder, FolderName(parts[i - 1]));
        if (IsRealFolder(folder))
            continue;
        // Without made, any missing or non-folder level ends the walk with an empty result.
        if (!made || !MakeFolder(folder, 0700))
            return std::string();
        made->push_back(folder);
    }
    return folder;
}

void RegistryStore::RemoveMadeFolders(const std::vector<std::string>& made)
{
    // Deepest first, so each parent's child is gone by the time the parent is tried.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        RemoveEmptyFolder(*it);
}

bool RegistryStore::CreateKey(RootKey root, const std::string& keyPath)
{
    std::vector<std::string> made;
    // True also when the key already existed and nothing was made.
    if (!KeyFolder(root, keyPath, &made).empty())
        return true;
    RemoveMadeFolders(made);
    return false;
}

bool RegistryStore::KeyExists(RootKey root, const std::string& keyPath) const
{
    return !KeyFolder(root, keyPath, nullptr).empty();
}

bool RegistryStore::LoadKey(const std::string& folder, std::vector<RegistryValue>& values, bool& damaged) const
{
    values.clear();
    damaged = false;
    std::string bytes;
    FileError error = FileError::None;
    // A missing file is a key with no values, so the result is true. TooLarge falls through and is
    // marked damaged. Any other read error returns false without marking damage, so that file is
    // not set aside.
    if (!ReadPrivateFile(folder + "/" + kValuesFile, bytes, kMaxFileSize, &error) && error != FileError::TooLarge)
        return error == FileError::Missing; // a key without values, or one that cannot be read now
    // Damaged tells the next SaveKey to set the old file aside before replacing it.
    if (error != FileError::None ||
        !ParseKeyFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), values)) {
        values.clear();
        damaged = true;
        return false;
    }
    return true;
}

bool RegistryStore::LoadExistingKey(RootKey root, const std::string& keyPath, std::string& folder,
                                    std::vector<RegistryValue>& values) const
{
    folder = KeyFolder(root, keyPath, nullptr);
    bool damaged = false;
    // A damaged or unreadable key counts as absent for readers.
    return !folder.empty() && LoadKey(folder, values, damaged);
}

WriteError RegistryStore::LastWriteError() const
{
    std::lock_guard<std::mutex> guard(mLastWriteLock);
    return mLastWriteError;
}

bool RegistryStore::SaveKey(const std::string& folder, const std::vector<RegistryValue>& values, bool damaged,
                            WriteError* error)
{
    std::string path = folder + "/" + kValuesFile;
    // What a writer killed before its rename left behind.
    RemoveAbandonedTemporaryFiles(folder);
    // The refused file is kept under a ".damaged" suffix instead of being overwritten.
    if (damaged)
        SetFileAside(path, ".damaged", 1);
    return WriteFileAtomically(path, SerializeKeyFile(values), nullptr, error);
}

bool RegistryStore::WriteValue(RootKey root, const std::string& keyPath, const std::string& name, uint32_t type,
                               const void* data, uint32_t size)
{
    // Null data is accepted only for an empty value.
    if (size > kMaxDataSize || name.size() > kMaxNameSize || (size > 0 && !data))
        return false;
    // A key that cannot be written leaves no trace: the folders made on the way go again.
    std::vector<std::string> made;
    // errno is cleared so that a failure which sets no errno, such as a refused folder check,
    // records an empty WriteError instead of a stale one.
    errno = 0;
    std::string folder = KeyFolder(root, keyPath, &made);
    if (folder.empty()) {
        const WriteError why = errno != 0 ? WriteError::FromErrno() : WriteError();
        std::lock_guard<std::mutex> guard(mLastWriteLock);
        mLastWriteError = why;
        RemoveMadeFolders(made);
        return false;
    }
    std::vector<RegistryValue> values;
    bool damaged = false;
    // The result is not needed: values is empty unless the file parsed in full, and damaged
    // decides whether the old file is set aside.
    LoadKey(folder, values, damaged);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    RegistryValue* slot = nullptr;
    // ParseKeyFile refuses duplicate names, so at most one value matches.
    for (RegistryValue& v : values)
        if (SameName(v.name, name))
            slot = &v;
    if (!slot) {
        // A new value keeps the caller's spelling. A matching value keeps its first spelling, and
        // only its type and data are replaced.
        values.push_back(RegistryValue{name, type, {}});
        slot = &values.back();
    } else if (!damaged && slot->type == type && slot->data.size() == size &&
               (size == 0 || std::memcmp(slot->data.data(), bytes, size) == 0)) {
        return true; // already stored: nothing to write, so nothing a full disk could refuse
    }
    slot->type = type;
    slot->data.assign(bytes, bytes + size);
    WriteError error;
    if (SaveKey(folder, values, damaged, &error))
        return true;
    {
        std::lock_guard<std::mutex> guard(mLastWriteLock);
        mLastWriteError = error;
    }
    // Only folders made by this call are listed, so keys that already existed are never removed.
    RemoveMadeFolders(made);
    return false;
}

bool RegistryStore::ReadValue(RootKey root, const std::string& keyPath, const std::string& name, uint32_t& type,
                              void* buffer, uint32_t& size) const
{
    std::string folder;
    std::vector<RegistryValue> values;
    if (!LoadExistingKey(root, keyPath, folder, values))
        return false;
    for (const RegistryValue& v : values) {
        if (!SameName(v.name, name))
            continue;
        // Example: a stored value of 8 bytes with size 4 returns false and leaves size at 4. A
        // null buffer is accepted only for an empty value.
        if (v.data.size() > size || (!v.data.empty() && !buffer))
            return false;
        if (!v.data.empty())
            std::memcpy(buffer, v.data.data(), v.data.size());
        type = v.type;
        size = uint32_t(v.data.size());
        return true;
    }
    return false;
}

bool RegistryStore::EraseValue(RootKey root, const std::string& keyPath, const std::string& name)
{
    std::string folder;
    std::vector<RegistryValue> values;
    if (!LoadExistingKey(root, keyPath, folder, values))
        return false;
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (SameName(it->name, name)) {
            values.erase(it);
            // The key parsed in full, so there is nothing to set aside. Erasing the last value
            // leaves a file with a count of 0; the file is not removed.
            return SaveKey(folder, values, false);
        }
    }
    return false;
}

} // namespace plat
