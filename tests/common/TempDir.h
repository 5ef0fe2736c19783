#pragma once
// A scratch folder for one test, removed with everything in it afterwards.
#include <string>

namespace qvtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return mPath; }
    // Path of a file inside the folder.
    std::string File(const std::string& name) const { return mPath + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;

private:
    std::string mPath;
};

} // namespace qvtest
