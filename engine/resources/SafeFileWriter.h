#pragma once
// A disk file that appears under its name only once it is complete: written to a
// temporary file beside it and renamed into place.
#include <cstdio>
#include <string>

class SafeFileWriter {
public:
    explicit SafeFileWriter(const std::string& fileName);
    ~SafeFileWriter(); // removes the temporary file unless committed
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    FILE* File() const { return mFile; }
    // Flushes, closes and renames; false when any step failed.
    bool Commit();

private:
    std::string mPath;
    std::string mTemp;
    FILE* mFile = nullptr;
};
