#pragma once
// The bytes of one exchange with the score server: the request text, its scrambled and encoded
// form, and the reading of the server's reply (untrusted: capped, every count and field bounded).
#include "game/progression/CRecords.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace kx {

// The request text: the queued results with their age in minutes, then each unsent player's
// best unsent local row. Lines end with "\n"; names and levels go as ExchangeText makes them.
// Marks what it includes as in the request.
std::string BuildScoreRequest(std::list<CRecords::SendRecord>& pending, std::vector<CRecords::Record>& local,
                              uint64_t now);

// The byte every request byte is XORed with; a build setting, it must be the server's.
unsigned char ScoreScrambleByte();
// Scrambled, then base64 with "\r\n" after every 64 characters.
std::string EncodeScoreRequest(const std::string& text);

// Replies longer than this are not score tables.
constexpr size_t kMaxScoreReplyBytes = 256 * 1024;
// Names and levels of the reply, of the request and of the local table are cut to this many bytes.
constexpr size_t kMaxReplyTextBytes = 255;

// A name or level as it goes to or comes from the server: control bytes (below 32, and 127)
// taken out, cut to kMaxReplyTextBytes.
std::string ExchangeText(std::string text);

// Reads the global and then the daily rows of a reply into the tables, row by row from the top,
// at most as many rows as each table has; rows the reply does not give stay as they were.
// Names and levels are read through ExchangeText.
void ParseScoreReply(const std::string& reply, std::vector<CRecords::Record>& global,
                     std::vector<CRecords::Record>& daily);

// Exchange texts as the log shows them: every byte outside printable ASCII but the line feed
// written as \xNN (a backslash as \\), the text cut after maxBytes bytes with "..." added.
std::string PrintableText(const std::string& text, size_t maxBytes);
// The reply is logged (in debug builds only) up to this many bytes.
constexpr size_t kMaxLoggedReplyBytes = 4096;

// The stored form of a result's satisfaction: a tenth of it, halves rounded up.
int32_t StoredSatisfaction(float satisfaction);

} // namespace kx
