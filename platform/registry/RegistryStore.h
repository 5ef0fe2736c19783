#pragma once
// The registry: typed values in nested keys, kept as one file per key below a root folder
// ($XDG_CONFIG_HOME/quorvanta/registry by default). Key paths use '\' between key names; key and
// value names match without regard to ASCII case. Every write replaces the key's file through a
// temporary file and a rename, so a key is never left half written; the temporary files of a
// writer that was killed are swept when the key is next written.
//
// The store's folder ($XDG_CONFIG_HOME/quorvanta by default) is a private folder as the per-user
// data folder is (HoldPrivateFolder): checked and made private at the first use, then held open.
// A link at its name is used only when it is the player's own and leads to a private folder of
// the player's own. One that belongs to someone else, any other link at its name, one that holds
// a link to a folder, or one that cannot be made private, is refused: nothing is read from it or
// written to it for the life of the store.
//
// Key file format (all numbers little-endian): "QVRK", version 1 (u32), value count (u32), then
// per value: name length (u16), name bytes, type (u32), data length (u32), data bytes. A file that
// does not follow it exactly is refused as a whole (and set aside as "<file>.damaged" when the
// key is next written).
#include "platform/fs/FileSystem.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum : uint32_t { REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4 };

// Root keys, with the values the Windows predefined handles carry.
enum RootKey : uint32_t { HKEY_CURRENT_USER = 0x80000001u, HKEY_LOCAL_MACHINE = 0x80000002u };

struct RegistryValue {
    std::string name; // as first written
    uint32_t type = REG_NONE;
    std::vector<uint8_t> data;
};

class RegistryStore {
public:
    // Largest value and name the store accepts.
    static constexpr uint32_t kMaxDataSize = 1u << 20;
    static constexpr uint32_t kMaxNameSize = 16383;

    // The default root in the default folder.
    RegistryStore();
    // privateFolder: the folder checked and held, rootFolder itself or a folder above it (empty:
    // rootFolder).
    explicit RegistryStore(std::string rootFolder, std::string privateFolder = std::string());
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // $XDG_CONFIG_HOME (else ~/.config) + "/quorvanta".
    static std::string DefaultFolder();
    // DefaultFolder() + "/registry".
    static std::string DefaultRoot();

    // The check of the store's folder (made at the first use, and then only remembered): Ready or
    // MadePrivate when the store works; otherwise problem names what was refused.
    PrivateFolder FolderCheck(std::string* problem = nullptr) const;

    // Creates the key (and the keys above it) when missing; false when it cannot.
    bool CreateKey(RootKey root, const std::string& keyPath);
    bool KeyExists(RootKey root, const std::string& keyPath) const;
    // Stores exactly size bytes of the given type; creates the key. True only when the key's file
    // was written and renamed into place.
    bool WriteValue(RootKey root, const std::string& keyPath, const std::string& name, uint32_t type, const void* data,
                    uint32_t size);
    // Reads into a buffer of capacity size: true with the stored type and length when the value
    // exists and fits; otherwise false and the out arguments untouched.
    bool ReadValue(RootKey root, const std::string& keyPath, const std::string& name, uint32_t& type, void* buffer,
                   uint32_t& size) const;
    bool EraseValue(RootKey root, const std::string& keyPath, const std::string& name);

    const std::string& RootFolder() const { return mRoot; }
    // Why the last write not kept was refused; None when it is not known.
    WriteError LastWriteError() const;

    // The key file format, exposed for tests and the fuzzer.
    static bool ParseKeyFile(const uint8_t* bytes, size_t length, std::vector<RegistryValue>& out);
    static std::string SerializeKeyFile(const std::vector<RegistryValue>& values);

private:
    // The key's folder; with made, missing folders are created and listed there in order.
    std::string KeyFolder(RootKey root, const std::string& keyPath, std::vector<std::string>* made) const;
    static void RemoveMadeFolders(const std::vector<std::string>& made);
    bool LoadKey(const std::string& folder, std::vector<RegistryValue>& values, bool& damaged) const;
    // An existing, readable key's folder and values.
    bool LoadExistingKey(RootKey root, const std::string& keyPath, std::string& folder,
                         std::vector<RegistryValue>& values) const;
    // When false, error (if given) receives why.
    bool SaveKey(const std::string& folder, const std::vector<RegistryValue>& values, bool damaged,
                 WriteError* error = nullptr);

    std::string mRoot;
    std::string mFolder;
    mutable std::once_flag mChecked;
    mutable PrivateFolder mCheck = PrivateFolder::Failed;
    mutable std::string mProblem;
    mutable std::mutex mLastWriteLock;
    WriteError mLastWriteError;
};

} // namespace plat
