#pragma once
// The stage size a Flash movie declares in its header. No player exists here, so a movie never
// plays, but templates that take a widget's size from its movie still lay out as authored. The
// header is outside input: the reader looks at a small prefix of the file and stays inside it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Kivo {

struct MovieFrameSize {
    int width = 0; // whole pixels
    int height = 0;
};

// How much of a file the reader takes: the frame size lies just after the 8-byte prefix, and a
// compressed movie's first block reaches it well within this.
constexpr size_t kMovieHeaderBytes = 4096;

// From the first bytes of a movie: the signature "FWS" (plain) or "CWS" (zlib from byte 8), the
// version, the file length, then the frame rectangle (bit fields, first bit highest: a 5-bit
// field width n, then xmin, xmax, ymin, ymax as signed n-bit numbers in twips, 1/20 pixel).
// False when the bytes hold no frame size: another format, cut short, a damaged stream or a
// rectangle of negative extent.
bool ParseMovieFrameSize(const void* bytes, size_t size, MovieFrameSize& out);

// The same from the start of the file at a program path; false when it cannot be read.
bool ReadMovieFrameSize(const std::string& programPath, MovieFrameSize& out);

} // namespace Kivo
