#include "game/progression/ScoreExchange.h"

#include "framework/gui/DataText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>

#ifndef QV_SCORE_SCRAMBLE_BYTE
#error "QV_SCORE_SCRAMBLE_BYTE is a build setting"
#endif

namespace kx {
namespace {

// 100 ns units in a minute.
constexpr uint64_t kMinute = 600000000ull;

void AddLine(std::string& text, const std::string& line)
{
    text += line;
    text += '\n';
}

void AddRow(std::string& text, const CRecords::Record& r)
{
    // A line feed in a name would add lines, and so rows, to the request.
    AddLine(text, ExchangeText(r.name));
    AddLine(text, std::to_string(r.score));
    AddLine(text, ExchangeText(r.level));
    AddLine(text, std::to_string(r.gems));
    AddLine(text, std::to_string(r.satisfaction));
}

// Lines of the reply: the bytes up to the next line feed; past the end, empty lines.
class ReplyLines {
public:
    explicit ReplyLines(const std::string& text) : mText(text) { }

    std::string Text()
    {
        std::string line = Next();
        if (!line.empty() && line.back() == '\r')
            line.pop_back(); // a server that ends its lines with CR LF
        return ExchangeText(std::move(line));
    }

    // Optional leading blanks and sign, then digits; no digits read as 0; saturated to 32 bits.
    int32_t Number()
    {
        const std::string line = Next();
        size_t i = 0;
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        bool negative = false;
        if (i < line.size() && (line[i] == '-' || line[i] == '+'))
            negative = line[i++] == '-';
        int64_t v = 0;
        for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
            if (v <= INT32_MAX)
                v = v * 10 + (line[i] - '0');
        if (negative)
            v = -v;
        return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    }

private:
    std::string Next()
    {
        if (mPos >= mText.size())
            return std::string();
        size_t end = mText.find('\n', mPos);
        if (end == std::string::npos)
            end = mText.size();
        std::string line = mText.substr(mPos, end - mPos);
        mPos = end + 1;
        return line;
    }

    const std::string& mText;
    size_t mPos = 0;
};

void ReadTable(ReplyLines& lines, std::vector<CRecords::Record>& table)
{
    // The count compares unsigned: a negative count means every row.
    const uint32_t count = static_cast<uint32_t>(lines.Number());
    for (uint32_t i = 0; i < count && i < table.size(); ++i) {
        CRecords::Record& r = table[i];
        r.name = lines.Text();
        r.score = lines.Number();
        r.level = lines.Text();
        r.gems = lines.Number();
        r.satisfaction = lines.Number();
        r.generated = false;
    }
}

} // namespace

std::string BuildScoreRequest(std::list<CRecords::SendRecord>& pending, std::vector<CRecords::Record>& local,
                              uint64_t now)
{
    std::string text;
    AddLine(text, std::to_string(pending.size()));
    for (CRecords::SendRecord& s : pending) {
        AddRow(text, s.record);
        const uint64_t age = now >= s.entryTime ? now - s.entryTime : s.entryTime - now;
        AddLine(text, std::to_string(age / kMinute));
        s.inRequest = true;
    }
    // Players as the server sees them: names that differ only in control bytes are one.
    std::set<std::string> names;
    for (CRecords::Record& r : local) {
        if (!r.sended) {
            names.insert(ExchangeText(r.name));
            r.inRequest = true;
        }
    }
    AddLine(text, std::to_string(names.size()));
    std::set<std::string> written;
    for (const CRecords::Record& r : local)
        if (!r.sended && written.insert(ExchangeText(r.name)).second)
            AddRow(text, r); // the table is ordered by score: each player's best unsent row
    return text;
}

std::string ExchangeText(std::string text)
{
    // Names go into tables, labels, the log and line-based exchange texts: no escape sequence,
    // line feed or NUL comes with them.
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }),
               text.end());
    if (text.size() > kMaxReplyTextBytes)
        text.resize(kMaxReplyTextBytes);
    return text;
}

unsigned char ScoreScrambleByte()
{
    return static_cast<unsigned char>(QV_SCORE_SCRAMBLE_BYTE);
}

std::string EncodeScoreRequest(const std::string& text)
{
    std::string scrambled = text;
    for (char& c : scrambled)
        c = static_cast<char>(static_cast<unsigned char>(c) ^ ScoreScrambleByte());
    return zr::gui::Base64Encode(scrambled);
}

void ParseScoreReply(const std::string& reply, std::vector<CRecords::Record>& global,
                     std::vector<CRecords::Record>& daily)
{
    ReplyLines lines(reply);
    ReadTable(lines, global);
    ReadTable(lines, daily);
}

std::string PrintableText(const std::string& text, size_t maxBytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    const size_t shown = std::min(text.size(), maxBytes);
    out.reserve(shown + 3);
    for (size_t i = 0; i < shown; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n' || (c >= 0x20 && c < 0x7f)) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    if (shown < text.size())
        out += "...";
    return out;
}

int32_t StoredSatisfaction(float satisfaction)
{
    const float v = satisfaction / 10.0f;
    const float f = std::floor(v);
    const float w = v - f >= 0.5f ? f + 1.01f : v;
    if (!(w > -2147483648.0f && w < 2147483648.0f))
        return w > 0 ? INT32_MAX : w < 0 ? INT32_MIN : 0; // out of range or NaN
    return static_cast<int32_t>(w);
}

} // namespace kx
