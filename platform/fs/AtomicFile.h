#pragma once
// The one way a file is written: into a new temporary file beside the target (a random name,
// created exclusively, mode 0600, never through a link), flushed to the disk, renamed over the
// target and the folder flushed too. Readers see the old file or the whole new one, never a
// part; on any failure the temporary file is removed and the target is left as it was.
#include <cstddef>
#include <cstdio>
#include <string>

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
    void Discard();

    std::string mTarget;
    std::string mTemp;
    std::FILE* mFile = nullptr;
};

bool WriteFileAtomically(const std::string& programPath, const void* bytes, size_t size);
bool WriteFileAtomically(const std::string& programPath, const std::string& bytes);

// A new file of a random name beginning with prefix in the folder, created exclusively with
// mode 0600 and holding the bytes; path receives its name. For hand-over files that no other
// name may meet.
bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                         std::string& path);

} // namespace plat
