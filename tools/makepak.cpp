// Builds an archive from a folder: every regular file below it, named by its path relative
// to the folder with backslash separators, in sorted order.
//   makepak <folder> <archive>
#include "engine/resources/PakWriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// Exits with 2 on a wrong argument count, with 1 on the first read, add or write failure, and with
// 0 after printing the packed count.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <folder> <archive>\n", argv[0]);
        return 2;
    }
    fs::path root = argv[1];
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "makepak: not a folder: %s\n", argv[1]);
        return 1;
    }
    // The absolute output path lets the walk skip the archive itself when it is written inside the
    // folder being packed.
    fs::path out = fs::absolute(argv[2], ec);
    std::vector<fs::path> files;
    // Any iterator or entry error stored in ec ends the loop, and the check below then aborts
    // instead of packing a partial list.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec) && fs::absolute(it->path(), ec) != out)
            files.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "makepak: cannot read %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    // Sorting the paths makes the entry order independent of directory iteration order.
    std::sort(files.begin(), files.end());

    PakWriter writer;
    for (const fs::path& f : files) {
        // For example, root "data" and file "data/img/a.png" give the name "img\a.png".
        std::string name = f.lexically_relative(root).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        std::ifstream in(f, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        if (!in) {
            std::fprintf(stderr, "makepak: cannot read %s\n", f.c_str());
            return 1;
        }
        struct stat st;
        // If stat fails, the entry keeps time 0 and packing continues; mtime 1 gives (1 +
        // 11644473600) * 10000000 = 116444736010000000.
        uint64_t time = 0;
        if (::stat(f.c_str(), &st) == 0)
            time = (uint64_t(st.st_mtime) + 11644473600ull) * 10000000ull;
        if (!writer.Add(name, bytes.str(), time)) {
            std::fprintf(stderr, "makepak: %s\n", writer.GetError().c_str());
            return 1;
        }
    }
    // Nothing is written until every file is added, so an earlier failure leaves no archive.
    if (!writer.Write(argv[2])) {
        std::fprintf(stderr, "makepak: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu files packed into %s\n", files.size(), argv[2]);
    return 0;
}
