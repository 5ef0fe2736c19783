#pragma once
// A disk file that appears under its name only once it is complete, for the encoders that
// write through stdio: the platform's atomic write behind a FILE*.
#include "platform/fs/AtomicFile.h"

#include <cstdio>
#include <string>

class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& fileName) : mWriter(fileName) { }
    // The temporary file goes unless committed.
    ~SafeFileWriter() = default;
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Null when the temporary file could not be made.
    FILE* File() const { return mWriter.Stream(); }
    // Flushes and renames into place; false when any step failed.
    bool Commit() { return mWriter.Commit(); }

private:
    plat::AtomicFileWriter mWriter;
};
