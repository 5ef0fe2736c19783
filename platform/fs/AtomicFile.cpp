#include "platform/fs/AtomicFile.h"

#include "platform/fs/FileCalls.h"
#include "platform/fs/PathAt.h"
#include "platform/fs/PathMap.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace plat {
namespace {

constexpr int kNameAttempts = 16;
constexpr size_t kRandomLength = 12;
const char kTempEnd[] = ".tmp";

// Twelve characters a guesser cannot predict.
std::string RandomPart()
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[kRandomLength];
    if (::getrandom(raw, sizeof raw, 0) != ssize_t(sizeof raw)) {
        std::random_device device;
        for (unsigned char& b : raw)
            b = static_cast<unsigned char>(device());
    }
    std::string s;
    for (unsigned char b : raw)
        s += kAlphabet[b % (sizeof kAlphabet - 1)];
    return s;
}

// The temporary name of a target: hidden, and ending in ".tmp", so no listing of the folder's
// own files takes it for one of them.
std::string TempNameFor(const std::string& name)
{
    return "." + name + "." + RandomPart() + kTempEnd;
}

bool IsTempName(const std::string& name)
{
    const size_t end = sizeof kTempEnd - 1;
    if (name.size() < 2 + kRandomLength + 1 + end || name[0] != '.' ||
        name.compare(name.size() - end, end, kTempEnd) != 0)
        return false;
    const size_t start = name.size() - end - kRandomLength;
    if (name[start - 1] != '.')
        return false;
    for (size_t i = start; i < start + kRandomLength; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void CloseKeepingErrno(int fd)
{
    int saved = errno;
    ::close(fd);
    errno = saved;
}

// The errno of the call just refused; a call that failed without one counts as the disk's fault.
int Refusal()
{
    return errno != 0 ? errno : EIO;
}

// Opens a new file of a name made by makeName in the folder; -1 when none could be made. With
// lock, the file is locked before anyone can take it for abandoned.
int CreateUniqueAt(int folder, std::string (*makeName)(const std::string&), const std::string& base, bool lock,
                   std::string& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = makeName(base);
        int fd = fscall::OpenAt(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno != EEXIST)
                break;
            continue;
        }
        if (!lock || ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        // A sweep took it in the moment between creation and lock; it removes the file.
        ::close(fd);
    }
    name.clear();
    return -1;
}

std::string PrefixedName(const std::string& prefix)
{
    return prefix + RandomPart();
}

int OpenFolder(const std::string& folder)
{
    return PathAt(folder.empty() ? "." : folder).OpenAsFolder();
}

bool WriteAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t n = fscall::Write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= size_t(n);
    }
    return true;
}

bool IsPlainName(const std::string& part)
{
    return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos;
}

// A path made ready for a file written beside its name: the folder open, the name alone.
PathAt::Options Beside()
{
    PathAt::Options beside;
    beside.openFolder = true;
    return beside;
}

// stdio over a descriptor, its writes made by the file layer's own calls.
ssize_t StreamWrite(void* cookie, const char* bytes, size_t size)
{
    return WriteAll(int(intptr_t(cookie)), bytes, size) ? ssize_t(size) : 0;
}

int StreamClose(void* cookie)
{
    return ::close(int(intptr_t(cookie)));
}

std::FILE* StreamOver(int fd)
{
    cookie_io_functions_t calls = {nullptr, StreamWrite, nullptr, StreamClose};
    return ::fopencookie(reinterpret_cast<void*>(intptr_t(fd)), "wb", calls);
}

// ---------------------------------------------------------------------------------------------
// The note of a group's renames: one line for each file, its temporary name and its name, after
// a first line that says what the file is. It lies beside the files; its rename into place is
// the group's commit point, its removal the group's end.

const char kNoteName[] = ".pending-renames";
const char kNoteHead[] = "renames 1\n";
constexpr size_t kMaxNoteBytes = 64 * 1024;

struct Rename {
    std::string temp, name;
};

std::string NoteText(const std::vector<Rename>& renames)
{
    std::string text = kNoteHead;
    for (const Rename& r : renames)
        text += r.temp + "\t" + r.name + "\n";
    return text;
}

// False for anything but a note this writer wrote: a plain name for each file, and for each a
// temporary name that this writer makes for that name.
bool ParseNote(const std::string& text, std::vector<Rename>& renames)
{
    renames.clear();
    const size_t head = sizeof kNoteHead - 1;
    if (text.compare(0, head, kNoteHead) != 0)
        return false;
    size_t pos = head;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            return false;
        const size_t tab = text.find('\t', pos);
        if (tab == std::string::npos || tab > end)
            return false;
        Rename r{text.substr(pos, tab - pos), text.substr(tab + 1, end - tab - 1)};
        if (!IsPlainName(r.name) || r.name.find('\t') != std::string::npos || !IsTempName(r.temp) ||
            r.temp.compare(0, r.name.size() + 2, "." + r.name + ".") != 0)
            return false;
        renames.push_back(std::move(r));
        pos = end + 1;
    }
    return !renames.empty();
}

// Whether st is a file that a writer here made: a regular file of this user with no other name.
// A note's renames move nothing else over a save: a link, a folder, a fifo, a device, a file of
// another user or one with a second name elsewhere was put there by someone else.
bool IsOwnPlainFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

// Whether a note read from the folder is one this writer left: the note and every temporary file
// it names that is still there are files of its own, and no name it renames over is a folder (a
// group never commits over one). A look the disk refuses says nothing against the note.
bool NamesOnlyOwnFiles(int folder, const struct stat& note, const std::vector<Rename>& renames)
{
    if (!IsOwnPlainFile(note))
        return false;
    for (const Rename& r : renames) {
        struct stat st;
        if (::fstatat(folder, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !IsOwnPlainFile(st))
            return false;
        if (::fstatat(folder, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            return false;
    }
    return true;
}

// Where a note that is none of this writer's is set aside: out of the way of the next commit's
// note, kept for the player to look at, and never read as a note again.
const char kStrayNoteName[] = ".pending-renames.not-ours";

// Stray: a note whose files are not this writer's, or a folder at the note's name; it is set
// aside (its fd stays open for that). NotOurs: anything else at the name that is no note (a link,
// other text): left alone, the next commit's note replaces that name and nothing it names.
enum class NoteRead { None, Read, Refused, NotOurs, Stray };

// The folder's note, open (fd) and read; Refused when the disk refused to show it.
NoteRead ReadNote(int folder, int& fd, std::vector<Rename>& renames)
{
    fd = fscall::OpenAt(folder, kNoteName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? NoteRead::None : errno == ELOOP ? NoteRead::NotOurs : NoteRead::Refused;
    struct stat st;
    std::string text;
    bool refused = ::fstat(fd, &st) != 0;
    if (!refused && S_ISDIR(st.st_mode))
        return NoteRead::Stray;
    if (!refused && S_ISREG(st.st_mode) && uint64_t(st.st_size) <= kMaxNoteBytes) {
        text.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::pread(fd, &text[done], text.size() - done, off_t(done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                refused = n < 0;
                break;
            }
            done += size_t(n);
        }
        text.resize(done);
    }
    if (!refused && ParseNote(text, renames)) {
        if (NamesOnlyOwnFiles(folder, st, renames))
            return NoteRead::Read;
        renames.clear();
        return NoteRead::Stray;
    }
    CloseKeepingErrno(fd);
    fd = -1;
    return refused ? NoteRead::Refused : NoteRead::NotOurs;
}

// Whether the folder's name for the note still is the file open at fd.
bool IsNoteInPlace(int folder, int fd)
{
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, kNoteName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

// Renames each temporary file of the note (open at noteFd, locked by the caller) over its name,
// then removes the note. A temporary file that is gone was renamed before. False when the disk
// refused a rename or the flush of the folder: the note stays for a later try.
bool FinishRenames(int folder, int noteFd, const std::vector<Rename>& renames)
{
    bool renamed = false;
    for (const Rename& r : renames) {
        struct stat st;
        if (fscall::LookAt(folder, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            return false;
        }
        // Put there after the note was read: the next look sets the note aside.
        if (!IsOwnPlainFile(st))
            return false;
        if (fscall::RenameAt(folder, r.temp.c_str(), folder, r.name.c_str()) != 0)
            return false;
        renamed = true;
    }
    // The renames are on the disk before the note that would finish them goes; when the disk
    // refuses to say so, the note stays (a later look finds nothing left to rename).
    if (renamed && fscall::Sync(folder) != 0)
        return true;
    // A note whose files are all in place is harmless: the next look finds nothing to rename.
    if (IsNoteInPlace(folder, noteFd))
        fscall::RemoveAt(folder, kNoteName, 0);
    fscall::Sync(folder);
    return true;
}

enum class Pending { None, Finished, Left, Busy, Unknown };

// Finishes the renames of a group that committed in the folder and did not end; Left when the
// disk refused them, Busy when another process is at them now (it holds the note's lock);
// renames then receives the note's renames. Unknown: the disk refused to show whether a note
// is there. A file at the note's name that is no note of ours counts as none; a stray one is
// set aside when no other process holds it (else left where it is, and still counts as none).
Pending FinishPending(int folder, std::vector<Rename>& renames)
{
    int fd = -1;
    switch (ReadNote(folder, fd, renames)) {
    case NoteRead::None:
    case NoteRead::NotOurs: return Pending::None;
    case NoteRead::Refused: return Pending::Unknown;
    case NoteRead::Stray:
        // Only the name goes: nothing the note names is moved or removed.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsNoteInPlace(folder, fd))
            fscall::RenameAt(folder, kNoteName, folder, kStrayNoteName);
        ::close(fd);
        return Pending::None;
    case NoteRead::Read: break;
    }
    Pending result = Pending::Busy;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsNoteInPlace(folder, fd))
        result = FinishRenames(folder, fd, renames) ? Pending::Finished : Pending::Left;
    ::close(fd);
    return result;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& programPath, AtomicWriteGroup* group) : mGroup(group)
{
    PathAt at(MapPath(programPath), Beside());
    BeginBeside(at, at.Ok() ? 0 : Refusal());
}

void AtomicFileWriter::BeginBeside(PathAt& at, int walked)
{
    int error = walked != 0 ? walked : EINVAL;
    if (at.Ok() && IsPlainName(at.Name())) {
        int fd = at.ReleaseFolder();
        if (fd >= 0)
            Begin(fd, at.Name());
        else
            error = Refusal();
    }
    if (!mFile)
        Refuse(mError != 0 ? mError : error);
}

void AtomicFileWriter::Begin(int folderFd, const std::string& name)
{
    mFolder = folderFd;
    mName = name;
    mFd = CreateUniqueAt(mFolder, TempNameFor, name, true, mTemp);
    if (mFd < 0) {
        mError = Refusal();
        return;
    }
    mFile = StreamOver(mFd);
    if (!mFile) {
        mError = Refusal();
        ::close(mFd);
        mFd = -1;
        fscall::RemoveAt(mFolder, mTemp.c_str(), 0);
        mTemp.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
    if (mFolder >= 0)
        ::close(mFolder);
}

void AtomicFileWriter::Discard()
{
    // Removed while still open, so the lock keeps a sweep from touching it meanwhile.
    if (!mTemp.empty()) {
        fscall::RemoveAt(mFolder, mTemp.c_str(), 0);
        mTemp.clear();
    }
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
        mFd = -1;
    }
}

void AtomicFileWriter::Refuse(int error)
{
    if (mError == 0)
        mError = error;
    if (mGroup) {
        mGroup->mFailed = true;
        if (mGroup->mError == 0)
            mGroup->mError = mError;
    }
}

bool AtomicFileWriter::Write(const void* bytes, size_t size)
{
    // Straight to the file, past the stream's buffer (which holds what an encoder wrote through
    // Stream() before): a file written whole takes one write, whatever its size.
    errno = 0;
    if (mFile && (size == 0 || (std::fflush(mFile) == 0 && WriteAll(mFd, static_cast<const char*>(bytes), size))))
        return true;
    // A caller gives up at a refused write, before any commit: its group fails here.
    Refuse(mFile ? Refusal() : EBADF);
    return false;
}

bool AtomicFileWriter::Commit()
{
    errno = 0;
    bool ok = mFile && std::fflush(mFile) == 0 && !std::ferror(mFile) && fscall::Sync(mFd) == 0;
    if (!ok)
        Refuse(mFile ? Refusal() : EBADF);
    if (mGroup) {
        if (!ok) {
            Discard();
            return false;
        }
        mGroup->Take(*this);
        return !mGroup->mFailed;
    }
    // A name that a group's unfinished renames still owe a file to gets it first, or is left
    // alone: this file would be renamed over by the group's later.
    std::vector<Rename> owed;
    if (const Pending pending = ok ? FinishPending(mFolder, owed) : Pending::None;
        pending == Pending::Left || pending == Pending::Busy) {
        const int pendingError = Refusal();
        for (const Rename& r : owed)
            if (ok && r.name == mName) {
                ok = false;
                Refuse(pendingError);
            }
    }
    // Renamed while the file is still open and locked.
    if (ok && fscall::RenameAt(mFolder, mTemp.c_str(), mFolder, mName.c_str()) != 0) {
        ok = false;
        Refuse(Refusal());
    }
    if (!ok) {
        Discard();
        return false;
    }
    mTemp.clear();
    std::fclose(mFile); // everything was flushed and synced above
    mFile = nullptr;
    mFd = -1;
    // The rename is durable only once the folder's own entry list is on the disk.
    fscall::Sync(mFolder);
    return true;
}

AtomicWriteGroup::~AtomicWriteGroup()
{
    Discard();
}

void AtomicWriteGroup::Take(AtomicFileWriter& writer)
{
    // The group's files lie in one folder, where its note lies too.
    struct stat mine, theirs;
    if (mFolder < 0) {
        mFolder = writer.mFolder;
        writer.mFolder = -1;
    } else if (::fstat(mFolder, &mine) != 0 || ::fstat(writer.mFolder, &theirs) != 0 || mine.st_ino != theirs.st_ino ||
               mine.st_dev != theirs.st_dev) {
        writer.Refuse(EXDEV);
        writer.Discard();
        return;
    }
    // The temporary file stays open, and so locked, until its rename.
    mStaged.push_back({writer.mTemp, writer.mName, writer.mFile});
    writer.mTemp.clear();
    writer.mFile = nullptr;
    writer.mFd = -1;
}

void AtomicWriteGroup::Discard()
{
    for (Staged& s : mStaged)
        fscall::RemoveAt(mFolder, s.temp.c_str(), 0);
    Close();
}

void AtomicWriteGroup::Close()
{
    for (Staged& s : mStaged)
        std::fclose(s.file);
    mStaged.clear();
    if (mFolder >= 0)
        ::close(mFolder);
    mFolder = -1;
}

AtomicWriteGroup::Outcome AtomicWriteGroup::NotKept(int error)
{
    if (mError == 0)
        mError = error;
    Discard();
    return Outcome::NotKept;
}

AtomicWriteGroup::Outcome AtomicWriteGroup::Commit()
{
    if (mFailed)
        return NotKept(EIO);
    if (mStaged.empty()) {
        Close();
        return Outcome::Kept;
    }
    // A name that cannot take a file (a folder there) refuses the group now, not half way
    // through its renames.
    for (const Staged& s : mStaged) {
        struct stat st;
        if (fscall::LookAt(mFolder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return NotKept(Refusal());
        } else if (S_ISDIR(st.st_mode)) {
            return NotKept(EISDIR);
        }
    }
    // An earlier group's renames left unfinished here come first: its note would be lost under
    // this one's.
    std::vector<Rename> renames;
    errno = 0;
    const Pending earlier = FinishPending(mFolder, renames);
    if (earlier == Pending::Left || earlier == Pending::Busy || earlier == Pending::Unknown)
        return NotKept(Refusal());
    renames.clear();
    for (const Staged& s : mStaged)
        renames.push_back({s.temp, s.name});
    std::string noteTemp;
    const std::string text = NoteText(renames);
    errno = 0;
    const int note = CreateUniqueAt(mFolder, TempNameFor, kNoteName, true, noteTemp);
    bool noted = note >= 0 && WriteAll(note, text.data(), text.size()) && fscall::Sync(note) == 0 &&
        fscall::RenameAt(mFolder, noteTemp.c_str(), mFolder, kNoteName) == 0;
    int refused = noted ? 0 : Refusal();
    if (noted && fscall::Sync(mFolder) != 0) {
        refused = Refusal();
        // Whether the note's rename reached the disk is not known: it goes again if it can.
        noted = fscall::RemoveAt(mFolder, kNoteName, 0) != 0;
        noteTemp.clear();
    }
    if (!noted) {
        if (note >= 0) {
            if (!noteTemp.empty())
                fscall::RemoveAt(mFolder, noteTemp.c_str(), 0);
            ::close(note);
        }
        return NotKept(refused);
    }
    // Committed: the files are the group's new ones from here on. A refusal may pass, so the
    // renames are tried a second time before they are left to the next look.
    const bool finished = FinishRenames(mFolder, note, renames) || FinishRenames(mFolder, note, renames);
    ::close(note);
    Close();
    return finished ? Outcome::Kept : Outcome::Unfinished;
}

namespace {

// Whether the file of the name beside at, as a reader finds it, is a regular file holding exactly
// these bytes.
bool HoldsAlready(const PathAt& at, const void* bytes, size_t size)
{
    if (!at.Ok() || !IsPlainName(at.Name()))
        return false;
    const std::string name = NameToRead(at.Folder(), at.Name());
    const int fd = fscall::OpenAt(at.Folder(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == size;
    const char* want = static_cast<const char*>(bytes);
    // Small: a crash report is written from the signal handler's own stack.
    char chunk[2048];
    for (size_t done = 0; same && done < size;) {
        const ssize_t n = ::pread(fd, chunk, std::min(sizeof chunk, size - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        same = n > 0 && std::memcmp(chunk, want + done, size_t(n)) == 0;
        done += n > 0 ? size_t(n) : 0;
    }
    ::close(fd);
    return same;
}

} // namespace

bool WriteFileAtomically(const std::string& programPath, const void* bytes, size_t size, AtomicWriteGroup* group,
                         int* error)
{
    // A file that already holds these bytes is not written again: nothing to lose, and a full
    // disk has nothing to refuse.
    PathAt at(MapPath(programPath), Beside());
    const int walked = at.Ok() ? 0 : Refusal();
    if (HoldsAlready(at, bytes, size))
        return true;
    AtomicFileWriter writer(group);
    writer.BeginBeside(at, walked);
    if (writer.Write(bytes, size) && writer.Commit())
        return true;
    if (error)
        *error = writer.Error() != 0 ? writer.Error() : EIO;
    return false;
}

bool WriteFileAtomically(const std::string& programPath, const std::string& bytes, AtomicWriteGroup* group, int* error)
{
    return WriteFileAtomically(programPath, bytes.data(), bytes.size(), group, error);
}

bool WriteFileBelow(const std::string& folder, const std::string& relative, const void* bytes, size_t size)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        size_t slash = relative.find('/', pos);
        parts.push_back(relative.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
        if (!IsPlainName(parts.back()))
            return false;
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    int fd = OpenFolder(MapPath(folder));
    for (size_t i = 0; fd >= 0 && i + 1 < parts.size(); ++i) {
        const char* part = parts[i].c_str();
        if (fscall::MakeFolderAt(fd, part, 0700) != 0 && errno != EEXIST) {
            CloseKeepingErrno(fd);
            return false;
        }
        int sub = fscall::OpenAt(fd, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        CloseKeepingErrno(fd);
        fd = sub;
    }
    if (fd < 0)
        return false;
    AtomicFileWriter writer;
    writer.Begin(fd, parts.back());
    return writer.Write(bytes, size) && writer.Commit();
}

bool WriteNewPrivateFile(const std::string& folder, const std::string& prefix, const std::string& bytes,
                         std::string& path)
{
    path.clear();
    std::string dir = MapPath(folder);
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    int folderFd = OpenFolder(dir);
    if (folderFd < 0)
        return false;
    std::string name;
    int fd = CreateUniqueAt(folderFd, PrefixedName, prefix, false, name);
    bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size()) && fscall::Sync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    if (fd >= 0 && !ok)
        fscall::RemoveAt(folderFd, name.c_str(), 0);
    ::close(folderFd);
    if (ok)
        path = dir + name;
    return ok;
}

int RemoveAbandonedTemporaryFiles(const std::string& folder, bool* unfinished)
{
    if (unfinished)
        *unfinished = false;
    int folderFd = OpenFolder(MapPath(folder));
    if (folderFd < 0)
        return 0;
    // A group's temporary files that its note still names are the only copies of its files.
    std::vector<Rename> owed;
    const Pending pending = FinishPending(folderFd, owed);
    if (pending == Pending::Unknown) {
        // Which temporary files a note there names is not known: none goes.
        ::close(folderFd);
        return 0;
    }
    if (pending != Pending::Left && pending != Pending::Busy)
        owed.clear();
    if (unfinished && pending == Pending::Left)
        *unfinished = true;
    std::vector<std::string> names;
    if (DIR* dir = ::fdopendir(::dup(folderFd))) {
        while (dirent* e = ::readdir(dir))
            if (IsTempName(e->d_name))
                names.push_back(e->d_name);
        ::closedir(dir);
    }
    int removed = 0;
    for (const std::string& name : names) {
        bool needed = false;
        for (const Rename& r : owed)
            needed = needed || r.temp == name;
        if (needed)
            continue;
        // Only what a writer here made is removed, and nothing else is even opened (a fifo, a
        // device): a link, a folder, a file of another user or with another name stays.
        struct stat open, named;
        if (::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 || !IsOwnPlainFile(named))
            continue;
        int fd = fscall::OpenAt(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A running writer holds the lock; the name must still be this very file.
        if (::fstat(fd, &open) == 0 && IsOwnPlainFile(open) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(folderFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == open.st_ino &&
            named.st_dev == open.st_dev && fscall::RemoveAt(folderFd, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::close(folderFd);
    return removed;
}

std::string NameToRead(int folderFd, const std::string& name)
{
    std::vector<Rename> owed;
    if (const Pending pending = FinishPending(folderFd, owed); pending != Pending::Left && pending != Pending::Busy)
        return name;
    for (const Rename& r : owed) {
        struct stat st;
        if (r.name == name && ::fstatat(folderFd, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnPlainFile(st))
            return r.temp;
    }
    return name;
}

} // namespace plat
