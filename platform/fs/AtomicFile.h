#pragma once
// The one way a file is written: into a new temporary file beside the target (a random name,
// created exclusively, mode 0600, never through a link), flushed to the disk, renamed over the
// target and the folder flushed too. Readers see the old file or the whole new one, never a
// part; on any failure the temporary file is removed and the target is left as it was.
//
// A writer holds a lock on its temporary file until the rename, so the temporary file of a
// writer that was killed can be told from one still being written (see
// RemoveAbandonedTemporaryFiles).
#include "platform/ending/Ending.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace plat {

class AtomicFileWriter {
public:
    // Creates the temporary file; IsOpen() tells whether that worked.
    explicit AtomicFileWriter(const std::string& programPath);
    // Removes the temporary file unless Commit succeeded.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool IsOpen() const { return mFile != nullptr; }
    bool Write(const void* bytes, size_t size);
    // For libraries that write through stdio (image encoders); null when not open.
    std::FILE* Stream() const { return mFile; }
    // Flushes, renames into place and flushes the folder; false (target untouched) when any
    // step failed, including an earlier write.
    bool Commit();

private:
    friend bool WriteFileBelow(const std::string&, const std::string&, const void*, size_t);
    friend class AtomicWriteGroup;
    AtomicFileWriter() = default;
    // Takes over the open folder folderFd and creates the temporary file for name in it.
    void Begin(int folderFd, const std::string& name);
    void Discard();

    // A file being written is finished before the process ends (see EndProcessWithin).
    ProcessEndHold mHold;
    int mFolder = -1;
    std::string mName;
    std::string mTemp; // name inside the folder
    std::FILE* mFile = nullptr;
};

// Files that belong together (a game save and the files beside it). While a group is open on a
// thread, every atomic write of that thread (AtomicFileWriter::Commit, and so every writer
// above it) writes and flushes its temporary file and leaves the rename to the group; Commit
// then renames them all, in the order written, or none when any write of the group failed. A
// group that is not committed removes its temporary files, leaving every target as it was. A
// group opened while another is open on the thread adds nothing: the outer one decides.
class AtomicWriteGroup {
public:
    AtomicWriteGroup();
    ~AtomicWriteGroup();
    AtomicWriteGroup(const AtomicWriteGroup&) = delete;
    AtomicWriteGroup& operator=(const AtomicWriteGroup&) = delete;

    // A write of the group was refused (no room, no right, a folder that went).
    bool Failed() const;
    // True when every file was renamed into place; false when a write failed or a rename was
    // refused, every target then as it was (the files renamed before are put back through a
    // second name each old file had meanwhile) and no temporary file left.
    bool Commit();

private:
    friend class AtomicFileWriter;
    struct Staged {
        int folder;
        std::string temp, name;
        std::FILE* file;
    };
    // The group writes of this thread go to; null when none is open.
    static AtomicWriteGroup* Open();
    void Take(AtomicFileWriter& writer);
    void Discard();

    AtomicWriteGroup* mOuter; // the group open when this one was made
    bool mFailed = false;
    std::vector<Staged> mStaged;
};

bool WriteFileAtomically(const std::string& programPath, const void* bytes, size_t size);
bool WriteFileAtomically(const std::string& programPath, const std::string& bytes);

// Writes relative (a '/'-separated path of plain names) below the folder, making the folders on
// the way (0700). Below the folder nothing is reached through a link: a link planted in place of
// one of those folders makes the write fail, one planted at the file's name is replaced. The
// folder itself may be named through a link (the user's own choice).
bool WriteFileBelow(const std::string& folder, const std::string& relative, const void* bytes, size_t size);

// A new file of a random name beginning with prefix in the folder, created exclusively with
// mode 0600 and holding the bytes; path receives its name. For hand-over files that no other
// name may meet.
bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                         std::string& path);

// Removes the temporary files of this writer that a killed process left in the folder (never
// one whose writer still runs); the number removed.
int RemoveAbandonedTemporaryFiles(const std::string& folder);

} // namespace plat
