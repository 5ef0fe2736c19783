#pragma once
// Before the engine starts, the game makes sure the data files under "properties\" are the ones
// it was shipped with: each must have the CRC the checksum list names for it. The string table
// is not checked (it is translated after shipping).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace kx {

// Reflected polynomial 0xEDB88320, start value 0, no final inversion ("abc" gives 0xCA6598D0).
uint32_t DataCrc32(size_t length, const void* bytes);

// Whether the file's CRC equals the expected value; prints which way it failed on standard output.
bool FileCrcMatches(const std::string& path, uint32_t expected);

// The keys of section "crc" of the checksum list text (an INI file), lower-cased, with their
// CRCs; the first of two equal keys counts. A value may be written unsigned or as the negative
// 32-bit number: the 32-bit patterns count. A file the list does not name is expected to have 0.
std::map<std::string, uint32_t> ParseChecksumList(const std::string& listText);

// Checks every file of "properties\" in the working folder, except "strings.xml" and
// sub-folders, against the checksum list of that name in the working folder. True when all
// match or there is no "properties" folder. On the first mismatch it shows the "Error!" box and
// returns false: the caller then shuts the engine down before its window opens.
bool CheckDataFiles(const std::string& listName);

// The text of that box.
extern const char kDataFilesModifiedMessage[];

} // namespace kx
