/*
 * Drives HTTPReplyParser directly with reply bytes. Each test checks when Feed reports the end,
 * what body is kept and what Result gives: -1 while a 2xx reply goes on, 3 for a 404, and 4 for
 * any other status or malformed input. The tests cover split feeding, header rules, body caps, and
 * the bounds on line length, header block size and header line count.
 */
#include "engine/net/HTTPReplyParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using Kivo::HTTPReplyParser;

TEST(HTTPReplyParser, ByteByByteEqualsWhole)
{
    const std::string replies[] = {
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\nA\r\n0123456789\r\n0\r\n\r\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nabcdefgXYZ",
        "HTTP/1.0 200 OK\r\nServer: x\r\n\r\nuntil close",
    };
    for (const std::string& reply : replies) {
        HTTPReplyParser whole;
        bool wholeEnded = whole.Feed(reply.data(), reply.size());
        HTTPReplyParser split;
        bool splitEnded = false;
        // Feeding one byte at a time must end at the same point, with the same body and result, as
        // feeding everything at once; the loop stops as soon as Feed reports the end.
        for (size_t i = 0; i < reply.size() && !splitEnded; ++i)
            splitEnded = split.Feed(&reply[i], 1);
        EXPECT_EQ(wholeEnded, splitEnded) << reply;
        EXPECT_EQ(whole.Content(), split.Content()) << reply;
        EXPECT_EQ(whole.Result(), split.Result()) << reply;
    }
}

TEST(HTTPReplyParser, HeaderRules)
{
    HTTPReplyParser p;
    std::string r = "HTTP/1.1 200 OK\r\ncontent-length: 3\r\nContent-Length: 4\r\n\r\nabcdef";
    EXPECT_TRUE(p.Feed(r.data(), r.size()));
    // The header is matched regardless of case; given twice, the later value wins, and the body is
    // cut to its 4 bytes.
    EXPECT_EQ(p.AnnouncedLength(), 4);
    EXPECT_EQ(p.Content(), "abcd");

    // Only a reply that begins with a status line "HTTP/1.x NNN" goes on, and only with 2xx.
    struct Status {
        const char* line;
        int result;
    } statuses[] = {
        {"HTTP/1.1 200 OK", -1},
        {"HTTP/1.0 204", -1},
        {"HTTP/1.1 299 Fine", -1},
        {"HTTP/1.1 404 Not Found", 3},
        {"HTTP/1.1 302 Found", 4},
        {"HTTP/1.1 199 Early", 4},
        {"HTTP/1.1 2000 OK", 4},
        {"HTTP/1.1  200 OK", 4},
        {"HTTP/2 200 OK", 4},
        {"HTTP/1.x 200 OK", 4},
        {"http/1.1 200 OK", 4},
        {"Content-Length: 2", 4},
        {"", 4},
    };
    for (const Status& st : statuses) {
        HTTPReplyParser parser;
        const std::string reply = std::string(st.line) + "\r\nX: y\r\n\r\nab";
        parser.Feed(reply.data(), reply.size());
        EXPECT_EQ(parser.Result(), st.result) << st.line;
        // The body is kept only when the status is accepted.
        EXPECT_EQ(parser.Content(), st.result < 0 ? "ab" : "") << st.line;
    }

    // A short status line counts as an error; a negative length means "until close".
    HTTPReplyParser q;
    std::string s = "HTTP/1.\r\n";
    EXPECT_TRUE(q.Feed(s.data(), s.size()));
    EXPECT_EQ(q.Result(), 4);
    HTTPReplyParser n;
    std::string t = "HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nabc";
    // A negative length is read as until close, so Feed does not report the end and keeps all
    // three bytes.
    EXPECT_FALSE(n.Feed(t.data(), t.size()));
    EXPECT_EQ(n.Content(), "abc");
    HTTPReplyParser big;
    std::string u = "HTTP/1.0 200 OK\r\nContent-Length: 99999999999999\r\n\r\nab";
    EXPECT_FALSE(big.Feed(u.data(), u.size()));
    // A length beyond the signed 32-bit range is clamped to 0x7FFFFFFF.
    EXPECT_EQ(big.AnnouncedLength(), 0x7FFFFFFF);
}

TEST(HTTPReplyParser, BodyIsCapped)
{
    HTTPReplyParser p(10);
    std::string r = "HTTP/1.0 200 OK\r\n\r\n0123456789";
    // Exactly the cap of 10 bytes is still accepted; one more byte ends the reply with result 4.
    EXPECT_FALSE(p.Feed(r.data(), r.size()));
    EXPECT_EQ(p.Result(), -1);
    EXPECT_TRUE(p.Feed("x", 1));
    EXPECT_EQ(p.Result(), 4);

    HTTPReplyParser chunked(10);
    std::string c = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffff\r\n0123456789A";
    // A chunk size above the cap ends the reply at once, before any of its data is kept.
    EXPECT_TRUE(chunked.Feed(c.data(), c.size()));
    EXPECT_EQ(chunked.Result(), 4);
}

// Replies that never finish what comes before the body end with the HTTP-error result as soon
// as they are over a bound, after a bounded number of bytes, fed as the network would.
TEST(HTTPReplyParser, HeaderAndChunkLinesAreBounded)
{
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    auto lines = [](int n, const std::string& line) {
        std::string out;
        for (int i = 0; i < n; ++i)
            out += line;
        return out;
    };
    struct Case {
        const char* name;
        std::string head;   // sent once
        std::string repeat; // then up to 4 MiB of this
        int result;         // once the repeats end, or earlier
        // In the line-count case each repeat of a, CR, LF is 3 bytes, so 3 * kMaxHeaderLines bytes
        // hold that many lines.
        size_t endsWithin;  // bytes fed before the parser ends; 0: it never ends early
    } cases[] = {
        {"endless header line of CRs", "HTTP/1.0 200 OK\r\nX-Long: ", std::string(1, '\r'), 4,
         HTTPReplyParser::kMaxLine + 512},
        {"endless status line", "", "H", 4, HTTPReplyParser::kMaxLine + 512},
        {"endless header lines", "HTTP/1.0 200 OK\r\n", "X-Again: and again\r\n", 4,
         HTTPReplyParser::kMaxHeaderBlock + 512},
        {"more header lines than allowed", "HTTP/1.0 200 OK\r\n", "a\r\n", 4,
         3 * HTTPReplyParser::kMaxHeaderLines + 512},
        {"endless chunk-size line", chunked, "0", 4, chunked.size() + HTTPReplyParser::kMaxLine + 512},
        {"longest header line and most lines are fine",
         "HTTP/1.0 200 OK\r\nX: " + std::string(HTTPReplyParser::kMaxLine - 3, 'v') + "\r\n" +
             lines(HTTPReplyParser::kMaxHeaderLines - 3, "a\r\n") + "\r\n",
         "body", -1, 0},
    };
    // The last case sits right at the limits: X, colon and space plus kMaxLine - 3 bytes make a
    // header line of exactly kMaxLine bytes before its CRLF, followed by kMaxHeaderLines - 3 short
    // lines, and the parser must still reach the body.
    for (const Case& c : cases) {
        std::string reply = c.head;
        // 4u << 20 is 4 MiB; the reply is fed in 256-byte pieces, so a bound can be passed by up
        // to one piece, which the 512 bytes of slack in endsWithin cover.
        while (reply.size() < (4u << 20))
            reply += c.repeat;
        HTTPReplyParser p;
        size_t fed = 0;
        bool ended = false;
        while (fed < reply.size() && !ended) {
            const size_t n = std::min<size_t>(256, reply.size() - fed);
            ended = p.Feed(reply.data() + fed, n);
            fed += n;
        }
        EXPECT_EQ(p.Result(), c.result) << c.name;
        if (c.endsWithin)
            EXPECT_LE(fed, c.endsWithin) << c.name;
        else
            EXPECT_EQ(p.Content().substr(0, 4), "body") << c.name;
    }
}
