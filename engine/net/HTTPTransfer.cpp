/*
 * Fetches a URL over plain HTTP on a worker thread, one thread per transfer. The caller polls its
 * result from its own thread. A Send call parses the URL and starts the worker. The worker
 * resolves, connects, sends and receives through HTTPReplyParser on a non-blocking socket. It
 * stores the body first and then publishes the result through the atomic mResult. With a demo link
 * installed, RefreshStatus runs on each poll: it records every result change, or during playback
 * takes results and bodies from the demo instead of the network. Idle and deadline limits, the
 * demo link and the id counter are process-wide atomics.
 */
#include "engine/net/HTTPTransfer.h"

#include "engine/net/HTTPDemoLink.h"
#include "engine/net/HTTPReplyParser.h"
#include "platform/net/TcpSocket.h"
#include "platform/time/Clock.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Kivo {
namespace {

// Every transfer, and every Reset or new request, takes a fresh id from here. Demo records are
// matched to transfers by this id.
std::atomic<int32_t> gNextTransferId{1};
std::atomic<HTTPDemoLink*> gDemoLink{nullptr};
// The idle limit is reread on every wait timeout. The deadline is copied into a transfer only when
// its worker starts.
std::atomic<uint32_t> gIdleLimitMs{HTTPTransfer::kDefaultIdleLimitMs};
std::atomic<uint32_t> gDeadlineMs{HTTPTransfer::kDefaultDeadlineMs};
// Raised before a worker thread is created and lowered after RunTransfer returns. A starting
// worker is therefore counted from the moment StartWorker commits to it.
std::atomic<int> gWorkersRunning{0};

int32_t NextId()
{
    return gNextTransferId.fetch_add(1);
}

// Bounds how late a stop request, the deadline or the idle limit is noticed.
constexpr int kWaitStepMs = 100;
constexpr int kSleepStepMs = 20;
constexpr size_t kReceiveSize = 256;

int PortOf(const std::string& text)
{
    // atoi, but never past the port range (an out-of-range port then fails to connect).
    long v = 0;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        v = std::min(v * 10 + (text[i] - '0'), 100000L);
    return static_cast<int>(negative ? -v : v);
}

bool IsPlainHttp(const std::string& scheme)
{
    // A URL without "//" has no scheme and is treated as http. The check ignores case, so "HTTP"
    // passes, while "https" fails on its length.
    if (scheme.empty())
        return true;
    if (scheme.size() != 4)
        return false;
    static const char kHttp[] = "http";
    for (size_t i = 0; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(scheme[i])) != kHttp[i])
            return false;
    return true;
}

// Spaces and control bytes have no place in a URL; in a request line or header they would
// end it and start another.
bool IsCleanUrl(const std::string& url)
{
    for (char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f')
            return false;
    return true;
}

} // namespace

HTTPTransfer::HTTPTransfer() : mTransferId(NextId()) { }

// The worker uses this object, so it must finish before destruction. The destructor asks it to
// stop, polls until it clears mThreadRunning, then joins.
HTTPTransfer::~HTTPTransfer()
{
    RequestAbort();
    while (mThreadRunning.load(std::memory_order_acquire))
        plat::SleepMs(kSleepStepMs);
    JoinWorker();
}

void HTTPTransfer::SetDemoLink(HTTPDemoLink* link)
{
    // Shared by every transfer. Null turns demo recording and playback off.
    gDemoLink.store(link);
}

void HTTPTransfer::SetIdleLimitMs(uint32_t ms)
{
    // Zero restores the default rather than setting a zero limit.
    gIdleLimitMs.store(ms ? ms : kDefaultIdleLimitMs);
}

void HTTPTransfer::SetDeadlineMs(uint32_t ms)
{
    gDeadlineMs.store(ms ? ms : kDefaultDeadlineMs);
}

int HTTPTransfer::WorkersRunning()
{
    return gWorkersRunning.load();
}

void HTTPTransfer::JoinWorker()
{
    if (mThread.joinable())
        mThread.join();
}

// A running worker is aborted and waited for. The wait keeps demo records flowing, and the thread
// is joined before any member it uses is cleared.
void HTTPTransfer::Reset()
{
    if (mThreadRunning.load(std::memory_order_acquire)) {
        RequestAbort();
        WaitUntilDone();
    }
    JoinWorker();
    mTransferId = NextId();
    mResult.store(RESULT_NOT_STARTED, std::memory_order_release);
    mLastSharedResult = RESULT_NOT_STARTED;
    mContent.clear();
    mUrl.clear();
    mRequest.clear();
    mPath.clear();
    mStopRequested = false;
    mAbortRequested = false;
}

void HTTPTransfer::BeginTransfer(const std::string& url)
{
    Reset();
    mTransferId = NextId();
    mUrl = url;
    mStopRequested = false;
    mAbortRequested = false;
    mResult.store(RESULT_PENDING, std::memory_order_release);
    mContent.clear();
    mAnnouncedLength = 0;
    mPort = 80;

    size_t hostStart = 0;
    mScheme.clear();
    size_t p = url.find("//");
    if (p != std::string::npos) {
        mScheme = p > 0 ? url.substr(0, p - 1) : std::string();
        hostStart = p + 2;
    }
    size_t q = url.find('/', hostStart);
    if (q == std::string::npos) {
        mHost = url.substr(hostStart);
        mPath = "/";
    } else {
        mHost = url.substr(hostStart, q - hostStart);
        mPath = url.substr(q);
    }
    size_t colon = mHost.find(':');
    if (colon != std::string::npos) {
        mPort = PortOf(mHost.substr(colon + 1));
        mHost.erase(colon);
    }
}

void HTTPTransfer::PostToUrl(const std::string& url, const std::string& formBody)
{
    SendPostRequest(url, formBody);
}

void HTTPTransfer::SendPostRequest(const std::string& url, const std::string& formBody)
{
    BeginTransfer(url);
    // HTTP/1.0 with Connection: close asks the server to close after replying. A body without
    // Content-Length then ends at the close.
    mRequest = "POST " + mPath + " HTTP/1.0\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    mRequest += "User-Agent: Mozilla/4.0 (compatible; tembra)\r\nHost: " + mHost;
    mRequest += "\r\nContent-Length: " + std::to_string(formBody.size()) + "\r\n";
    mRequest += "Connection: close\r\n";
    mRequest += "\r\n" + formBody;
    StartWorker();
}

void HTTPTransfer::SendRawRequest(const std::string& url, const std::string& request)
{
    // The request goes out exactly as given. The URL supplies only host, port and the scheme and
    // character checks.
    BeginTransfer(url);
    mRequest = request;
    StartWorker();
}

void HTTPTransfer::StartWorker()
{
    // Set before the playback check. In playback no thread starts, and results come only from demo
    // records in RefreshStatus.
    mActive.store(true, std::memory_order_release);
    HTTPDemoLink* link = gDemoLink.load();
    if (link && link->IsPlayingDemo())
        return;
    mWorkerResult = -1;
    mDeadlineMs = gDeadlineMs.load();
    mThreadRunning.store(true, std::memory_order_release);
    ++gWorkersRunning;
    mThread = std::thread([this] {
        RunTransfer();
        --gWorkersRunning;
    });
}

void HTTPTransfer::RequestAbort()
{
    // Abort decides the published result, which becomes RESULT_ABORTED. Stop makes every worker
    // loop exit at its next check.
    mAbortRequested.store(true, std::memory_order_release);
    mStopRequested.store(true, std::memory_order_release);
}

void HTTPTransfer::SetResult(int result)
{
    // Kept by the worker and published at its end, after the body: a caller that sees a
    // finished result may read the content at once.
    mWorkerResult = result;
    // A later call overwrites an earlier result.
    mStopRequested.store(true, std::memory_order_release);
}

// Returns true when ready, and also when a stop ends the wait, so callers recheck mStopRequested.
// False only on a socket error, with its result set. The deadline runs from the start of the
// transfer; the idle limit runs from the last byte sent or received.
bool HTTPTransfer::WaitForSocket(bool readable, bool writable)
{
    while (!mStopRequested.load(std::memory_order_acquire)) {
        if (plat::TickMs() - mStartMs >= mDeadlineMs) {
            RequestAbort();
            break;
        }
        switch (mSocket->WaitFor(readable, writable, kWaitStepMs)) {
        case plat::TcpSocket::Wait::Ready: return true;
        case plat::TcpSocket::Wait::Error: SetResult(RESULT_SOCKET_ERROR); return false;
        case plat::TcpSocket::Wait::Timeout:
            // A server that neither answers nor closes must not keep the transfer forever.
            if (plat::TickMs() - mLastProgressMs >= gIdleLimitMs.load())
                RequestAbort();
            break;
        }
    }
    return true;
}

void HTTPTransfer::RunTransfer()
{
    plat::TcpSocket socket;
    // The socket lives on the worker's stack. mSocket points to it only while RunTransfer runs.
    mSocket = &socket;
    mLastProgressMs = mStartMs = plat::TickMs();
    uint32_t address = 0;
    if (!socket.Create()) {
        SetResult(RESULT_SOCKET_ERROR);
    } else if (!mStopRequested.load(std::memory_order_acquire)) {
        if (!IsPlainHttp(mScheme) || !IsCleanUrl(mUrl)) {
            // Only plain http is spoken; anything else would go out unprotected or garbled.
            SetResult(RESULT_CONNECT_FAILED);
        } else if (plat::TcpSocket::ResolveIPv4(mHost, address) != plat::TcpSocket::Resolve::Ok) {
            SetResult(RESULT_HOST_NOT_FOUND);
        } else {
            // The connect completes in the background. Writability in the following wait shows it
            // has finished. A failed start sets stop, which skips that wait.
            if (!socket.StartConnect(address, mPort))
                SetResult(RESULT_CONNECT_FAILED);
            // A refused connection shows as a socket error while waiting: it is a failed connect.
            if (!mStopRequested.load() && !WaitForSocket(false, true))
                SetResult(RESULT_CONNECT_FAILED);
            // Partial sends remove what went out from the front, so the loop resends only the
            // rest. A would-block waits again.
            while (!mRequest.empty() && !mStopRequested.load(std::memory_order_acquire)) {
                if (!WaitForSocket(false, true))
                    break;
                if (mStopRequested.load(std::memory_order_acquire))
                    break;
                long sent = socket.Send(mRequest.data(), mRequest.size());
                if (sent == plat::TcpSocket::kWouldBlock)
                    continue;
                if (sent <= 0) {
                    SetResult(RESULT_SEND_FAILED);
                    break;
                }
                mRequest.erase(0, static_cast<size_t>(sent));
                mLastProgressMs = plat::TickMs();
            }
            if (!mStopRequested.load(std::memory_order_acquire))
                Receive();
        }
    }
    socket.Close();
    mSocket = nullptr;
    // Published once, after the body and the socket are done. An abort overrides any result the
    // worker set. mThreadRunning clears before mActive, and both clear after the result.
    if (mAbortRequested.load(std::memory_order_acquire))
        mResult.store(RESULT_ABORTED, std::memory_order_release);
    else
        mResult.store(mWorkerResult >= 0 ? mWorkerResult : RESULT_DONE, std::memory_order_release);
    mThreadRunning.store(false, std::memory_order_release);
    mActive.store(false, std::memory_order_release);
}

void HTTPTransfer::Receive()
{
    HTTPReplyParser parser;
    char chunk[kReceiveSize];
    bool consumed = false;
    for (;;) {
        // After a pass that consumed input, the next pass runs on the buffered bytes before
        // reading more, since one read can hold many lines.
        if (!consumed) {
            if (!WaitForSocket(true, false) || mStopRequested.load(std::memory_order_acquire))
                break;
            long got = mSocket->Receive(chunk, sizeof chunk);
            if (got == plat::TcpSocket::kWouldBlock)
                continue;
            // Zero is the server's close and ends a body without a length. The outcome is then
            // left to the parser's state below.
            if (got <= 0)
                break;
            parser.Append(chunk, static_cast<size_t>(got));
            mLastProgressMs = plat::TickMs();
        }
        HTTPReplyParser::Step step = parser.Pass();
        mAnnouncedLength = parser.AnnouncedLength();
        if (step == HTTPReplyParser::Step::End)
            break;
        consumed = step == HTTPReplyParser::Step::Consumed;
        if (mStopRequested.load(std::memory_order_acquire))
            break;
    }
    // The body is complete before any result is published (the caller reads it after).
    mContent = parser.TakeContent();
    if (parser.Result() >= 0)
        SetResult(parser.Result());
    else if (!parser.HeadersDone() && mWorkerResult < 0)
        SetResult(RESULT_HTTP_ERROR); // closed before a whole status line and headers came
}

void HTTPTransfer::RefreshStatus()
{
    HTTPDemoLink* link = gDemoLink.load();
    if (!link)
        return;
    // Playback replaces both result and body whenever this id's record is pending.
    if (link->IsPlayingDemo()) {
        int result = 0;
        std::string content;
        if (link->ReadTransferRecord(mTransferId, result, content)) {
            mContent = std::move(content);
            mResult.store(result, std::memory_order_release);
            mLastSharedResult = result;
        }
    } else if (link->IsRecordingDemo()) {
        int result = mResult.load(std::memory_order_acquire);
        // One record per change of the published result. Example: the first poll after a send
        // writes PENDING with an empty body. A later poll writes DONE with at most
        // kMaxRecordedContent bytes of the body.
        if (result != mLastSharedResult) {
            std::string content;
            if (result != RESULT_PENDING)
                content = mContent.substr(0, HTTPDemoLink::kMaxRecordedContent);
            link->WriteTransferRecord(mTransferId, result, content);
            mLastSharedResult = result;
        }
    }
}

void HTTPTransfer::WaitUntilDone()
{
    // Polls RefreshStatus while waiting, so a recorded or replayed result is not skipped.
    while (mActive.load(std::memory_order_acquire)) {
        RefreshStatus();
        plat::SleepMs(kSleepStepMs);
    }
}

int HTTPTransfer::PollResultCode()
{
    RefreshStatus();
    return mResult.load(std::memory_order_acquire);
}

std::string HTTPTransfer::GetResponseContent()
{
    // While pending the body may still be growing, so nothing is returned. The acquire load pairs
    // with the worker's release store, which makes the finished body visible.
    if (mResult.load(std::memory_order_acquire) == RESULT_PENDING)
        return std::string();
    RefreshStatus();
    return mContent;
}

} // namespace Kivo
