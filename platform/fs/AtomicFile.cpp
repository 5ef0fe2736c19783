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

using Kind = WriteError::Kind;

// The real path of name in the folder of the real path folder (empty when not known: the name).
std::string PathOf(const std::string& folder, const std::string& name)
{
    return folder.empty() ? name : folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string FolderOf(const std::string& realPath)
{
    const size_t slash = realPath.rfind('/');
    return slash == std::string::npos ? std::string() : realPath.substr(0, slash == 0 ? 1 : slash);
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

// Whether st is a file that the game may rename over a save or read as one of its own: a regular
// file of this user. A second name (the folder copied with hard links, as some backups do) makes
// no stranger of it: a save is never written into, only replaced by a new file renamed over it,
// so the other name keeps its bytes. A link, a folder, a fifo, a device or another user's file is
// never renamed over a save nor read as one.
bool IsOwnRegularFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

// Whether st is a leftover a sweep may remove: a file of this user's that no other name holds.
bool IsOwnPlainFile(const struct stat& st)
{
    return IsOwnRegularFile(st) && st.st_nlink == 1;
}

// Where what stands at the note's name and is none of the game's is set aside: out of the way of
// the next commit's note, kept for the player, never read as a note again. The first of these
// names that is free, then one with a random ending: nothing that stands at one is replaced.
const char kStrayNoteName[] = ".pending-renames.not-ours";

bool IsStrayNoteName(const std::string& name)
{
    const size_t size = sizeof kStrayNoteName - 1;
    return name.compare(0, size, kStrayNoteName) == 0 && (name.size() == size || name[size] == '.');
}

// One rule tells the game's note: a regular file of this user, never read through a link and only
// within its size cap, whose text is a note, every temporary file of which that is still there is
// a regular file of this user. Anything else at the note's name is a Stranger: a link, a folder,
// a fifo, a device, another user's file, other text, or a note that would rename a link, a
// folder, a fifo, a device or another user's file over a save.
enum class NoteRead { None, Ours, Stranger, Refused };

struct Note {
    Note() = default;
    ~Note()
    {
        if (fd >= 0)
            CloseKeepingErrno(fd);
    }
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

    int fd = -1;        // open for reading when it is a regular file of this user
    struct stat st { }; // what stands at the name, links not followed
    // Its renames, when its text is a note's: kept from every sweep even when it is set aside, as
    // they may be the only copies of a save.
    std::vector<Rename> renames;
};

// Reads what stands at name in the folder as a note: only a regular file of this user is opened
// (never a fifo or a device, never through a link) and read, within the size cap. None: nothing
// there; Refused: the disk refused a call; Ours: a note's text, whatever the files it names.
NoteRead ReadNoteAt(int folder, const char* name, Note& note)
{
    if (fscall::LookAt(folder, name, &note.st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? NoteRead::None : NoteRead::Refused;
    if (!IsOwnRegularFile(note.st))
        return NoteRead::Stranger;
    note.fd = fscall::OpenAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (note.fd < 0)
        return errno == ENOENT ? NoteRead::None : NoteRead::Refused;
    if (::fstat(note.fd, &note.st) != 0)
        return NoteRead::Refused;
    if (!IsOwnRegularFile(note.st) || uint64_t(note.st.st_size) > kMaxNoteBytes)
        return NoteRead::Stranger;
    std::string text(size_t(note.st.st_size), '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pread(note.fd, &text[done], text.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return NoteRead::Refused;
        if (n == 0)
            break;
        done += size_t(n);
    }
    text.resize(done);
    if (ParseNote(text, note.renames))
        return NoteRead::Ours;
    note.renames.clear();
    return NoteRead::Stranger;
}

// Whether every temporary file of the renames that is still there may be renamed over a save. A
// look the disk refuses says nothing against them.
bool NamesOnlyOwnFiles(int folder, const std::vector<Rename>& renames)
{
    for (const Rename& r : renames) {
        struct stat st;
        if (::fstatat(folder, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !IsOwnRegularFile(st))
            return false;
    }
    return true;
}

// The folder's note, judged by the one rule.
NoteRead ReadNote(int folder, Note& note)
{
    const NoteRead read = ReadNoteAt(folder, kNoteName, note);
    return read == NoteRead::Ours && !NamesOnlyOwnFiles(folder, note.renames) ? NoteRead::Stranger : read;
}

// Moves what stands at the note's name, a stranger as note tells it, to the first free set-aside
// name. Only what was judged goes: a file is locked first (a writer finishing a note holds its
// lock), and the name must still be the thing looked at. Why it stays, when it does (folder: the
// folder's real path, to name it).
WriteError SetNoteAside(int folder, const Note& note, const std::string& folderPath)
{
    if (note.fd >= 0 && ::flock(note.fd, LOCK_EX | LOCK_NB) != 0)
        return WriteError::FromErrno();
    struct stat now;
    if (fscall::LookAt(folder, kNoteName, &now, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? WriteError() : WriteError::FromErrno(); // gone: nothing in the way
    // Another program changed it since it was judged.
    if (now.st_ino != note.st.st_ino || now.st_dev != note.st.st_dev)
        return {Kind::Busy};
    // Something put at a free name between the look and the rename stays: the rename never
    // replaces (where the file system cannot promise that, the look alone guards the name).
    std::string aside = kStrayNoteName;
    for (int attempt = 0; attempt <= kNameAttempts; ++attempt) {
        if (attempt > 0)
            aside = std::string(kStrayNoteName) + "." + RandomPart();
        struct stat taken;
        if (fscall::LookAt(folder, aside.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0)
            continue;
        if (errno != ENOENT)
            return WriteError::FromErrno();
        if (fscall::RenameNoReplaceAt(folder, kNoteName, aside.c_str()) == 0)
            return {};
        if (errno != EEXIST)
            return WriteError::FromErrno();
    }
    // Every name taken: what stands at the note's name stays in the way.
    return {Kind::InTheWay, 0, PathOf(folderPath, kNoteName), S_ISDIR(note.st.st_mode)};
}

// Whether the folder's name for the note still is the file open at fd.
bool IsNoteInPlace(int folder, int fd)
{
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::fstatat(folder, kNoteName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        open.st_ino == named.st_ino && open.st_dev == named.st_dev;
}

// Renames each temporary file of the note (open at noteFd, locked by the caller) over its name,
// then removes the note. A temporary file that is gone was renamed before. False when a rename or
// the flush of the folder was refused (by the disk, or by a folder that stands at the name now):
// the note stays, and the files not yet renamed are read where they wait. why (if given) receives
// why, naming what stands in the way in the folder of the real path folderPath; done (if given)
// the number of renames gone through before the refused one.
bool FinishRenames(int folder, int noteFd, const std::vector<Rename>& renames, const std::string& folderPath = {},
                   WriteError* why = nullptr, size_t* done = nullptr)
{
    WriteError unused;
    WriteError& refused = why ? *why : unused;
    bool renamed = false;
    for (size_t i = 0; i < renames.size(); ++i) {
        const Rename& r = renames[i];
        if (done)
            *done = i;
        struct stat st;
        if (fscall::LookAt(folder, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                continue;
            refused = WriteError::FromErrno();
            return false;
        }
        // Put there after the note was read: the next look sets the note aside.
        if (!IsOwnRegularFile(st)) {
            refused = {Kind::InTheWay, 0, PathOf(folderPath, r.temp), S_ISDIR(st.st_mode)};
            return false;
        }
        if (fscall::RenameAt(folder, r.temp.c_str(), folder, r.name.c_str()) != 0) {
            refused = WriteError::FromErrno(PathOf(folderPath, r.name));
            refused.saveWaits = refused.kind == Kind::InTheWay;
            return false;
        }
        renamed = true;
    }
    if (done)
        *done = renames.size();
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

// Left and Busy: renames still owed, read where they wait. SetAside: what stood at the note's
// name was none of the game's and was set aside.
enum class Pending { None, Finished, Left, Busy, SetAside, Unknown };

// Finishes the renames of a group that committed in the folder and did not end; Left when a
// rename was refused, Busy when another process is at them now (it holds the note's lock).
// Anything else at the note's name is set aside (SetAside), or Unknown when it could not be; so
// is a note the disk refused to show. note receives what was read: the renames of the note, the
// game's or set aside, whose temporary files no sweep removes; the game's note stays locked while
// note lives. why (if given) receives why Left, Busy or Unknown, naming what stands in the way in
// the folder of the real path folderPath.
Pending FinishPending(int folder, Note& note, const std::string& folderPath = {}, WriteError* why = nullptr)
{
    WriteError unused;
    WriteError& refused = why ? *why : unused;
    switch (ReadNote(folder, note)) {
    case NoteRead::None: return Pending::None;
    case NoteRead::Refused: refused = WriteError::FromErrno(); return Pending::Unknown;
    case NoteRead::Stranger:
        refused = SetNoteAside(folder, note, folderPath);
        return refused.Refused() ? Pending::Unknown : Pending::SetAside;
    case NoteRead::Ours: break;
    }
    if (::flock(note.fd, LOCK_EX | LOCK_NB) != 0 || !IsNoteInPlace(folder, note.fd)) {
        refused = {Kind::Busy};
        return Pending::Busy;
    }
    return FinishRenames(folder, note.fd, note.renames, folderPath, &refused) ? Pending::Finished : Pending::Left;
}

// The temporary file that holds the new file of name, of the renames still owed; empty when none.
std::string WaitingTemp(int folder, const std::vector<Rename>& owed, const std::string& name)
{
    for (const Rename& r : owed) {
        struct stat st;
        if (r.name == name && ::fstatat(folder, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnRegularFile(st))
            return r.temp;
    }
    return {};
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& programPath, AtomicWriteGroup* group) : mGroup(group)
{
    const std::string real = MapPath(programPath);
    PathAt at(real, Beside());
    BeginBeside(at, at.Ok() ? WriteError() : WriteError::FromErrno(real), real);
}

void AtomicFileWriter::BeginBeside(PathAt& at, const WriteError& walked, const std::string& realPath)
{
    // A name that is no file's ("saves/", ".") was refused by no call.
    WriteError error = walked.Refused() ? walked : WriteError{Kind::Unknown};
    if (at.Ok() && IsPlainName(at.Name())) {
        int fd = at.ReleaseFolder();
        if (fd >= 0)
            Begin(fd, at.Name(), FolderOf(realPath));
        else
            error = WriteError::FromErrno();
    }
    if (!mFile)
        Refuse(mError.Refused() ? mError : error);
}

void AtomicFileWriter::Begin(int folderFd, const std::string& name, const std::string& folderPath)
{
    mFolder = folderFd;
    mFolderPath = folderPath;
    mName = name;
    errno = 0;
    mFd = CreateUniqueAt(mFolder, TempNameFor, name, true, mTemp);
    if (mFd < 0) {
        mError = WriteError::FromErrno();
        return;
    }
    errno = 0;
    mFile = StreamOver(mFd);
    if (!mFile) {
        mError = WriteError::FromErrno();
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

void AtomicFileWriter::Refuse(const WriteError& error)
{
    if (!mError.Refused())
        mError = error;
    if (mGroup) {
        mGroup->mFailed = true;
        if (!mGroup->mError.Refused())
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
    Refuse(mFile ? WriteError::FromErrno() : mError);
    return false;
}

bool AtomicFileWriter::Commit()
{
    errno = 0;
    bool ok = mFile && std::fflush(mFile) == 0 && !std::ferror(mFile) && fscall::Sync(mFd) == 0;
    if (!ok)
        Refuse(mFile ? WriteError::FromErrno() : mError);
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
    Note earlier;
    WriteError pendingWhy;
    if (const Pending pending = ok ? FinishPending(mFolder, earlier, mFolderPath, &pendingWhy) : Pending::None;
        pending == Pending::Left || pending == Pending::Busy) {
        for (const Rename& r : earlier.renames)
            if (ok && r.name == mName) {
                ok = false;
                Refuse(pendingWhy);
            }
    }
    // Renamed while the file is still open and locked.
    if (ok && fscall::RenameAt(mFolder, mTemp.c_str(), mFolder, mName.c_str()) != 0) {
        ok = false;
        Refuse(WriteError::FromErrno(PathOf(mFolderPath, mName)));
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
        mFolderPath = writer.mFolderPath;
        writer.mFolder = -1;
    } else if (::fstat(mFolder, &mine) != 0 || ::fstat(writer.mFolder, &theirs) != 0 || mine.st_ino != theirs.st_ino ||
               mine.st_dev != theirs.st_dev) {
        // A file of another folder: the caller's mistake, no refusal of the disk's.
        writer.Refuse({Kind::Unknown});
        writer.Discard();
        return;
    }
    // The temporary file stays open, and so locked, until its rename.
    mStaged.push_back({writer.mTemp, writer.mName, PathOf(mFolderPath, writer.mName), writer.mFile});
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

AtomicWriteGroup::Outcome AtomicWriteGroup::NotKept(const WriteError& error)
{
    if (!mError.Refused())
        mError = error.Refused() ? error : WriteError{Kind::Unknown};
    Discard();
    return Outcome::NotKept;
}

AtomicWriteGroup::Outcome AtomicWriteGroup::Commit()
{
    if (mFailed)
        return NotKept(mError);
    if (mStaged.empty()) {
        Close();
        return Outcome::Kept;
    }
    // An earlier group's renames left unfinished here come first: its note would be lost under
    // this one's. Its note stays locked until this one's is in place.
    Note earlier;
    WriteError why;
    const Pending pending = FinishPending(mFolder, earlier, mFolderPath, &why);
    if (pending == Pending::Busy || pending == Pending::Unknown)
        return NotKept(why);
    // What the earlier group still owes (its files wait) goes on in this group's note, after this
    // group's own renames: a save with nothing in its way is kept while the earlier one waits.
    std::vector<Rename> owed;
    if (pending == Pending::Left)
        for (const Rename& r : earlier.renames) {
            struct stat st;
            if (fscall::LookAt(mFolder, r.temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
                owed.push_back(r);
        }
    // A name that cannot take a file (a folder there) refuses the group now, not half way through
    // its renames; so does a name the earlier group owes a file to, which would later be put over
    // this group's.
    for (const Staged& s : mStaged) {
        bool isOwed = false;
        for (const Rename& r : owed)
            isOwed = isOwed || r.name == s.name;
        struct stat st;
        if (fscall::LookAt(mFolder, s.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT)
                return NotKept(WriteError::FromErrno(s.path));
        } else if (S_ISDIR(st.st_mode)) {
            return NotKept(WriteError::FolderAt(s.path, isOwed));
        }
        if (isOwed)
            return NotKept(why);
    }
    std::vector<Rename> renames;
    for (const Staged& s : mStaged)
        renames.push_back({s.temp, s.name});
    const size_t ours = renames.size();
    renames.insert(renames.end(), owed.begin(), owed.end());
    std::string noteTemp;
    const std::string text = NoteText(renames);
    WriteError refused;
    errno = 0;
    const int note = CreateUniqueAt(mFolder, TempNameFor, kNoteName, true, noteTemp);
    if (note < 0) {
        refused = WriteError::FromErrno();
    } else {
        errno = 0;
        if (!WriteAll(note, text.data(), text.size()) || fscall::Sync(note) != 0)
            refused = WriteError::FromErrno();
        else if (fscall::RenameAt(mFolder, noteTemp.c_str(), mFolder, kNoteName) != 0)
            refused = WriteError::FromErrno(PathOf(mFolderPath, kNoteName));
    }
    bool noted = !refused.Refused();
    if (noted && fscall::Sync(mFolder) != 0) {
        refused = WriteError::FromErrno();
        if (!owed.empty()) {
            // The note carries the earlier group's renames on, so it stays; this group's files go,
            // and what it names of them is then nothing to rename.
            ::close(note);
            return NotKept(refused);
        }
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
    size_t done = 0;
    WriteError left;
    const bool finished = FinishRenames(mFolder, note, renames, mFolderPath, &left, &done) ||
        (done < ours && FinishRenames(mFolder, note, renames, mFolderPath, &left, &done));
    // This group's own files in place, an earlier one still waiting: on the disk as they are.
    if (!finished && done >= ours)
        fscall::Sync(mFolder);
    ::close(note);
    Close();
    if (finished || done >= ours)
        return Outcome::Kept;
    mError = left;
    return Outcome::Unfinished;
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
                         WriteError* error)
{
    // A file that already holds these bytes is not written again: nothing to lose, and a full
    // disk has nothing to refuse.
    const std::string real = MapPath(programPath);
    PathAt at(real, Beside());
    const WriteError walked = at.Ok() ? WriteError() : WriteError::FromErrno(real);
    if (HoldsAlready(at, bytes, size))
        return true;
    AtomicFileWriter writer(group);
    writer.BeginBeside(at, walked, real);
    if (writer.Write(bytes, size) && writer.Commit())
        return true;
    if (error)
        *error = writer.Error().Refused() ? writer.Error()
            : group                       ? group->Error()
                                          : WriteError{WriteError::Kind::Unknown};
    return false;
}

bool WriteFileAtomically(const std::string& programPath, const std::string& bytes, AtomicWriteGroup* group,
                         WriteError* error)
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
    writer.Begin(fd, parts.back(), {});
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

int RemoveAbandonedTemporaryFiles(const std::string& folder, bool* unfinished, std::string* folderInTheWay)
{
    if (unfinished)
        *unfinished = false;
    if (folderInTheWay)
        folderInTheWay->clear();
    int folderFd = OpenFolder(MapPath(folder));
    if (folderFd < 0)
        return 0;
    // A group's temporary files that its note still names are the only copies of its files; so may
    // be those that a note set aside names (a kill between the renames, and then a file of the
    // group's replaced by something that is none of the game's).
    Note note;
    const Pending pending = FinishPending(folderFd, note);
    std::vector<Rename> kept = note.renames;
    if (pending == Pending::Unknown) {
        // Which temporary files a note there names is not known: none goes.
        ::close(folderFd);
        return 0;
    }
    if (pending == Pending::None || pending == Pending::Finished)
        kept.clear();
    if (unfinished && pending == Pending::Left)
        *unfinished = true;
    // What refused the renames: a folder at a name whose file still waits, else the disk.
    if (folderInTheWay && pending == Pending::Left)
        for (const Rename& r : kept) {
            struct stat temp, at;
            if (::fstatat(folderFd, r.temp.c_str(), &temp, AT_SYMLINK_NOFOLLOW) == 0 &&
                ::fstatat(folderFd, r.name.c_str(), &at, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(at.st_mode)) {
                *folderInTheWay = r.name;
                break;
            }
        }
    std::vector<std::string> names, setAside;
    if (DIR* dir = ::fdopendir(::dup(folderFd))) {
        while (dirent* e = ::readdir(dir)) {
            if (IsTempName(e->d_name))
                names.push_back(e->d_name);
            else if (IsStrayNoteName(e->d_name))
                setAside.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : setAside) {
        Note aside;
        const NoteRead read = ReadNoteAt(folderFd, name.c_str(), aside);
        if (read == NoteRead::Refused) {
            ::close(folderFd);
            return 0;
        }
        kept.insert(kept.end(), aside.renames.begin(), aside.renames.end());
    }
    int removed = 0;
    for (const std::string& name : names) {
        bool needed = false;
        for (const Rename& r : kept)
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
    Note note;
    if (const Pending pending = FinishPending(folderFd, note); pending != Pending::Left && pending != Pending::Busy)
        return name;
    const std::string temp = WaitingTemp(folderFd, note.renames, name);
    return temp.empty() ? name : temp;
}

std::string NameWaiting(int folderFd, const std::string& name)
{
    Note note;
    if (ReadNote(folderFd, note) != NoteRead::Ours)
        return name;
    const std::string temp = WaitingTemp(folderFd, note.renames, name);
    return temp.empty() ? name : temp;
}

} // namespace plat
