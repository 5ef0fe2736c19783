#pragma once
// Reads an HTTP reply as it arrives: the status line and the few headers the client cares about,
// then a plain, length-limited or chunked body. Input comes from the network, so every size is
// bounded and nothing the server sends can make the parser read past its buffer.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Kivo {

class HTTPReplyParser {
public:
    enum class Step { Consumed, NeedMore, End };

    // Largest body kept; a reply that carries more ends with the HTTP-error result.
    static constexpr size_t kMaxContent = 8u << 20;
    // Bounds on what comes before the body; a reply over any of them ends with the HTTP-error
    // result as soon as it is over.
    static constexpr size_t kMaxLine = 8u << 10;         // one header or chunk-size line
    static constexpr size_t kMaxHeaderBlock = 64u << 10; // all header lines together
    static constexpr int kMaxHeaderLines = 256;

    explicit HTTPReplyParser(size_t maxContent = kMaxContent) : mMaxContent(maxContent) { }

    // Adds received bytes to the buffer.
    void Append(const char* data, size_t size);
    // One parsing pass over the buffer: NeedMore when it consumed nothing, End when the
    // receive loop must stop (the body is complete or a result code was set).
    Step Pass();
    // Appends the bytes and runs passes until one needs more input; true when the reply ended.
    bool Feed(const char* data, size_t size);

    // The reply must start with a status line "HTTP/1.x NNN": 2xx goes on, 404 ends it with the
    // not-found result, anything else (another status, no status line) with the HTTP error.
    // A result code the reply decided (3 not found, 4 HTTP error), or -1 while none.
    int Result() const { return mResult; }
    const std::string& Content() const { return mContent; }
    std::string TakeContent() { return std::move(mContent); }
    int32_t AnnouncedLength() const { return mAnnounced; }
    // True once the blank line after the headers came: a reply that ends before it is no reply.
    bool HeadersDone() const { return mState != State::Headers; }
    bool Chunked() const { return mState == State::Chunked; }

private:
    enum class State { Headers, Plain, Chunked };

    Step HeaderPass();
    Step ChunkPass();
    Step PlainPass();
    size_t Buffered() const { return mBuffer.size() > mPos ? mBuffer.size() - mPos : 0; }
    // The end of the line starting at mPos; npos while it has not arrived, or when it is
    // longer than kMaxLine (then with the HTTP-error result set).
    size_t LineEnd();
    bool AppendContent(size_t n);
    void Compact();

    size_t mMaxContent;
    std::string mBuffer;
    size_t mPos = 0;
    size_t mScan = 0; // where the search for the end of the current line goes on
    size_t mHeaderBytes = 0;
    int mHeaderLines = 0;
    std::string mContent;
    State mState = State::Headers;
    bool mChunkedHeader = false;
    int32_t mAnnounced = 0;
    int64_t mRemaining = 0;
    int mResult = -1;
};

} // namespace Kivo
