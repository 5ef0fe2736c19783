#pragma once
// The fuzzer's bytes as a file with a path, for readers that open files by name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// A file of the given name (readers that go by the extension need one) in a temporary folder of
// this process's own, removed at exit; each input is written over it.
class FuzzScratchFile {
public:
    explicit FuzzScratchFile(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-fuzz-XXXXXX";
        if (::mkdtemp(&folder[0])) {
            mFolder = folder;
            mPath = folder + "/" + name;
        }
    }
    ~FuzzScratchFile()
    {
        if (!mFolder.empty()) {
            ::unlink(mPath.c_str());
            ::rmdir(mFolder.c_str());
        }
    }
    FuzzScratchFile(const FuzzScratchFile&) = delete;
    FuzzScratchFile& operator=(const FuzzScratchFile&) = delete;

    // Replaces the file's bytes; false when it cannot be written.
    bool Write(const uint8_t* data, size_t size) const
    {
        if (mFolder.empty())
            return false;
        std::FILE* f = std::fopen(mPath.c_str(), "wb");
        if (!f)
            return false;
        bool ok = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && ok;
    }
    const std::string& Path() const { return mPath; }

private:
    std::string mFolder;
    std::string mPath;
};

// The input as a plain regular file. Readers of per-user files refuse links (a /proc/self/fd
// path is one), so every input is written over the same file of this process's own.
class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size) : mOk(Scratch().Write(data, size)) { }
    bool Ok() const { return mOk; }
    const std::string& Path() const { return Scratch().Path(); }

private:
    static const FuzzScratchFile& Scratch()
    {
        static const FuzzScratchFile scratch("input");
        return scratch;
    }
    bool mOk;
};
