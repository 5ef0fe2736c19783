#pragma once
// Files opened as streams for the layers above: a C library stream (for stdio readers and the
// archive interface built over stdio), a std::istream (for line-wise text), and the standard
// streams sent into files. Every path is a program path (mapped through MapPath). Only regular
// files are opened, and opening never waits: a FIFO or a device at the name is refused at once.
//
// The files the game keeps (saves, settings, reports) are not written through these streams but
// whole, through WriteFileAtomically (AtomicFile.h).
#include <cstdio>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>

namespace plat {

// The file opened as fopen's mode says ("r", "rb", "w", "a+", "r+b", "wx", ...), or null: a mode
// that is none of those, a name that is not a regular file, or an open that failed. A file a
// write mode creates gets 0666 less the umask, as with fopen.
std::FILE* OpenFileStream(const std::string& programPath, const char* mode);

// A regular file read through std::istream (std::getline, >>). Test it as a stream: it starts
// failed when the file could not be opened.
class FileInputStream : public std::istream {
public:
    explicit FileInputStream(const std::string& programPath);
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;

    bool IsOpen() const { return mBuffer.fd >= 0; }

private:
    struct Buffer : std::streambuf {
        int_type underflow() override;
        int fd = -1;
        // On the heap: the stream may stand on a small stack (a crash handler's).
        std::unique_ptr<char[]> bytes;
    };
    Buffer mBuffer;
};

// From now on what is written to stream (stdout, stderr) goes into the file, created or emptied
// as fopen's "w" does; what the stream held before is flushed to where it went. False, the
// stream left as it was, when the file cannot be opened or is not a regular file.
bool RedirectStream(std::FILE* stream, const std::string& programPath);

} // namespace plat
