#pragma once
// One HTTP/1.0-style request at a time, on its own worker thread: a form POST or a request text
// the caller built, then the reply's result code and body. Callers poll; nothing blocks.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace plat {
class TcpSocket;
}

namespace Kivo {

class HTTPDemoLink;

class HTTPTransfer {
public:
    enum Result : int {
        RESULT_DONE = 0,
        RESULT_NOT_STARTED = 1,
        RESULT_PENDING = 2,
        RESULT_NOT_FOUND = 3,
        RESULT_HTTP_ERROR = 4,
        RESULT_ABORTED = 5,
        RESULT_SOCKET_ERROR = 6,
        RESULT_HOST_NOT_FOUND = 7,
        RESULT_CONNECT_FAILED = 8,
        RESULT_SEND_FAILED = 9,
    };

    // A transfer that makes no progress for this long ends as aborted.
    static constexpr uint32_t kDefaultIdleLimitMs = 60000;
    // A transfer not finished this long after it started ends as aborted, however steadily the
    // server sends; far beyond what any real request takes.
    static constexpr uint32_t kDefaultDeadlineMs = 300000;

    HTTPTransfer();
    virtual ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    void Reset();
    // A URL with a space or a control byte, or of a scheme other than http, is refused: the
    // transfer ends with RESULT_CONNECT_FAILED and nothing is sent.
    // Posts an already URL-encoded form body.
    void PostToUrl(const std::string& url, const std::string& formBody);
    void SendPostRequest(const std::string& url, const std::string& formBody);
    // Sends a complete request text as it is; the URL gives only host and port.
    void SendRawRequest(const std::string& url, const std::string& request);
    void RequestAbort();
    void WaitUntilDone();
    int PollResultCode();
    std::string GetResponseContent();

    int32_t GetTransferId() const { return mTransferId; }
    const std::string& GetHost() const { return mHost; }
    int GetPort() const { return mPort; }
    const std::string& GetPath() const { return mPath; }
    const std::string& GetScheme() const { return mScheme; }

    // The demo recorder; null (the default) when no demo is recorded or played.
    static void SetDemoLink(HTTPDemoLink* link);
    // Tests shorten these; 0 restores the default. A transfer takes its deadline when it starts.
    static void SetIdleLimitMs(uint32_t ms);
    static void SetDeadlineMs(uint32_t ms);
    // Workers of the process still at work (a clock of game time lets their wall time pass).
    static int WorkersRunning();

private:
    void BeginTransfer(const std::string& url);
    void StartWorker();
    void RunTransfer();
    void Receive();
    bool WaitForSocket(bool readable, bool writable);
    void SetResult(int result);
    void RefreshStatus();
    void JoinWorker();

    int32_t mTransferId;
    plat::TcpSocket* mSocket = nullptr; // the worker's, while it runs
    std::string mRequest;
    std::string mUrl;
    std::string mScheme;
    std::string mHost;
    int mPort = 80;
    std::string mPath;
    int32_t mAnnouncedLength = 0;
    std::string mContent;
    std::atomic<bool> mActive{false};
    std::atomic<bool> mThreadRunning{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<bool> mAbortRequested{false};
    std::atomic<int> mResult{RESULT_NOT_STARTED};
    int mLastSharedResult = RESULT_NOT_STARTED;
    int mWorkerResult = -1;
    uint32_t mLastProgressMs = 0;
    uint32_t mStartMs = 0;
    uint32_t mDeadlineMs = kDefaultDeadlineMs;
    std::thread mThread;
};

} // namespace Kivo
