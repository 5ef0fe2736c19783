/*
 * Turns a program path into a path on this file system. It drops a drive letter, turns backslashes
 * into slashes and returns the result when that exists. Otherwise it rebuilds the path one
 * component at a time, replacing each missing component with a folder entry that matches it
 * without regard to case. From the first component with no match on, the rest is appended as
 * written. For example, "C:\Data\x.txt" with only "/data/X.TXT" present becomes "/data/X.TXT".
 */
#include "platform/fs/PathMap.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>

namespace plat {
namespace {

bool Exists(const std::string& p)
{
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Finds the entry of folder whose name equals name without regard to case.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found)
{
    // An empty folder means a relative path still at its first component, so the working folder is
    // searched.
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d)
        return false;
    bool ok = false;
    // When several entries differ only in case, the first one readdir returns wins.
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ok = true;
            break;
        }
    }
    ::closedir(d);
    return ok;
}

} // namespace

bool IsAbsolutePath(const std::string& path)
{
    if (path.empty())
        return false;
    if (path[0] == '/' || path[0] == '\\')
        return true;
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string MapPath(const std::string& programPath)
{
    std::string p = programPath;
    if (p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0])))
        p.erase(0, 2);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (p.empty() || Exists(p))
        return p;

    // Walk the components, keeping each that exists and matching the others by case.
    std::string out;
    size_t pos = 0;
    if (p[0] == '/') {
        out = "/";
        pos = 1;
    }
    bool missing = false;
    // Empty and "." components are skipped, so "a//./b" is rebuilt as "a/b".
    while (pos <= p.size()) {
        size_t next = p.find('/', pos);
        if (next == std::string::npos)
            next = p.size();
        std::string comp = p.substr(pos, next - pos);
        pos = next + 1;
        if (comp.empty() || comp == ".") {
            if (next == p.size())
                break;
            continue;
        }
        std::string cand = (out.empty() || out.back() == '/') ? out + comp : out + "/" + comp;
        // ".." is kept as written and never looked up. Once a component is missing, nothing below
        // it can be listed, so no further lookups are made.
        if (!missing && !Exists(cand) && comp != "..") {
            std::string found;
            if (FindNoCase(out, comp, found))
                cand = (out.empty() || out.back() == '/') ? out + found : out + "/" + found;
            else
                missing = true;
        }
        out = cand;
        if (next == p.size())
            break;
    }
    // A trailing slash of the input is kept, as the walk itself drops it.
    if (!p.empty() && p.back() == '/' && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}

} // namespace plat
