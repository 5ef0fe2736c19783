#include "engine/net/HTTPReplyParser.h"

#include "engine/core/Numbers.h"

#include <algorithm>
#include <cstring>

namespace Kivo {
namespace {

bool StartsWith(const std::string& s, const char* prefix)
{
    return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The runtime's atoi, minus its undefined overflow: digits after optional blanks and a sign,
// clamped to 32 bits.
int32_t ToInt(const std::string& s, size_t from)
{
    size_t i = from;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 0x80000000LL)
            v = 0x80000000LL;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFF)
        v = 0x7FFFFFFF;
    return static_cast<int32_t>(v);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The status of a line "HTTP/1.x NNN" (a reason may follow after a blank); -1 for any other.
int StatusCode(const std::string& line)
{
    if (line.size() < 12 || !StartsWith(line, "HTTP/1.") || !IsDigit(line[7]) || line[8] != ' ' || !IsDigit(line[9]) ||
        !IsDigit(line[10]) || !IsDigit(line[11]) || (line.size() > 12 && line[12] != ' '))
        return -1;
    return (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
}

} // namespace

void HTTPReplyParser::Append(const char* data, size_t size)
{
    mBuffer.append(data, size);
}

bool HTTPReplyParser::Feed(const char* data, size_t size)
{
    Append(data, size);
    for (;;) {
        Step s = Pass();
        if (s == Step::End)
            return true;
        if (s == Step::NeedMore)
            return false;
    }
}

HTTPReplyParser::Step HTTPReplyParser::Pass()
{
    Step s;
    switch (mState) {
    case State::Headers: s = HeaderPass(); break;
    case State::Chunked: s = ChunkPass(); break;
    default: s = PlainPass(); break;
    }
    if (mResult >= 0)
        return Step::End;
    Compact();
    return s;
}

size_t HTTPReplyParser::LineEnd()
{
    if (mPos > mBuffer.size())
        return std::string::npos;
    // Each byte is looked at once however the line arrives: the search goes on from where the
    // last one stopped (one byte back, for a "\r" that ended the buffer).
    const size_t eol = mBuffer.find("\r\n", std::max(mScan, mPos));
    const size_t length = (eol == std::string::npos ? mBuffer.size() : eol) - mPos;
    if (length > kMaxLine) {
        // Header and chunk-size lines are short; a server that sends endless ones is not
        // answering HTTP.
        mResult = 4;
        return std::string::npos;
    }
    if (eol == std::string::npos)
        mScan = mBuffer.empty() ? 0 : mBuffer.size() - 1;
    return eol;
}

HTTPReplyParser::Step HTTPReplyParser::HeaderPass()
{
    const size_t eol = LineEnd();
    if (eol == std::string::npos)
        return Step::NeedMore;
    mHeaderBytes += eol + 2 - mPos;
    if (mHeaderBytes > kMaxHeaderBlock || ++mHeaderLines > kMaxHeaderLines) {
        mResult = 4;
        return Step::End;
    }
    std::string line = mBuffer.substr(mPos, eol - mPos);
    mPos = eol + 2;
    if (mHeaderLines == 1) {
        // Only a reply that starts with a status line is an HTTP reply.
        const int status = StatusCode(line);
        if (status == 404)
            mResult = 3;
        else if (status < 200 || status > 299)
            mResult = 4;
        if (mResult >= 0)
            return Step::End;
    }
    static const char kEncoding[] = "Transfer-Encoding: ";
    if (StartsWith(line, kEncoding) && line.compare(sizeof kEncoding - 1, std::string::npos, "identity") != 0)
        mChunkedHeader = true;
    static const char kLength[] = "Content-Length: ";
    if (StartsWith(line, kLength)) {
        mAnnounced = ToInt(line, sizeof kLength - 1);
        mRemaining = mAnnounced;
    }
    if (line.empty())
        mState = mChunkedHeader ? State::Chunked : State::Plain;
    return Step::Consumed;
}

HTTPReplyParser::Step HTTPReplyParser::ChunkPass()
{
    bool consumed = false;
    if (mRemaining <= 0) {
        const size_t eol = LineEnd();
        if (eol == std::string::npos)
            return Step::NeedMore;
        size_t a = mPos, b = eol;
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
        while (a < b && blank(mBuffer[a]))
            ++a;
        while (b > a && blank(mBuffer[b - 1]))
            --b;
        // Only a pure hexadecimal size counts; anything else (an extension, say) ends the body.
        if (a == b)
            return Step::End;
        uint64_t size = 0;
        for (size_t i = a; i < b; ++i) {
            int h = HexDigitValue(mBuffer[i]);
            if (h < 0)
                return Step::End;
            size = size * 16 + static_cast<unsigned>(h);
            if (size >= 0x80000000u) {
                mResult = 4;
                return Step::End;
            }
        }
        if (size == 0)
            return Step::End;
        mPos = eol + 2;
        mRemaining = static_cast<int64_t>(size);
        consumed = true;
    }
    size_t n = static_cast<size_t>(std::min<int64_t>(mRemaining, static_cast<int64_t>(Buffered())));
    if (n > 0) {
        if (!AppendContent(n))
            return Step::End;
        mRemaining -= static_cast<int64_t>(n);
        if (mRemaining == 0)
            mPos += 2;
        consumed = true;
    }
    return consumed ? Step::Consumed : Step::NeedMore;
}

HTTPReplyParser::Step HTTPReplyParser::PlainPass()
{
    size_t avail = Buffered();
    if (mAnnounced > 0) {
        size_t n = static_cast<size_t>(std::min<int64_t>(mRemaining, static_cast<int64_t>(avail)));
        if (n == 0)
            return Step::NeedMore;
        if (!AppendContent(n))
            return Step::End;
        mRemaining -= static_cast<int64_t>(n);
        return mRemaining <= 0 ? Step::End : Step::Consumed;
    }
    if (avail == 0)
        return Step::NeedMore;
    return AppendContent(avail) ? Step::Consumed : Step::End;
}

bool HTTPReplyParser::AppendContent(size_t n)
{
    if (mContent.size() + n > mMaxContent) {
        mResult = 4;
        return false;
    }
    mContent.append(mBuffer, mPos, n);
    mPos += n;
    return true;
}

void HTTPReplyParser::Compact()
{
    // Drop what was read so a long reply does not keep its whole text twice; only once it is
    // at least half the buffer, so that each byte is moved a bounded number of times.
    if (mPos >= 4096 && mPos >= mBuffer.size() / 2) {
        size_t cut = std::min(mPos, mBuffer.size());
        mBuffer.erase(0, cut);
        mPos -= cut;
        mScan = mScan > cut ? mScan - cut : 0;
    }
}

} // namespace Kivo
