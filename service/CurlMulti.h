#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

// One libcurl multi handle driven by the Qt event loop of its thread: a
// socket notifier for each socket curl watches, one timer for its timeouts.
// Connections that end cleanly stay open for the next transfer, so polling
// the same host costs no new connection and no name lookup.
class CurlMulti : public QObject {
    Q_OBJECT
public:
    // Told of every transfer that has ended, from the event loop; it may
    // add or remove transfers, but must not run a nested event loop.
    using Finished = std::function<void(CURL* easy, CURLcode result)>;
    // Told at the end of each turn of the event loop that ran curl, once
    // curl has been left; what it runs may wait in an event loop of its own
    // or destroy this multi.
    using Left = std::function<void()>;

    CurlMulti(Finished finished, Left left, QObject* parent = nullptr);
    ~CurlMulti() override;

    // A handle released earlier, its options as they were left; or, with
    // `fresh` set, a new one with no options set.
    CURL* NewTransfer(bool* fresh);
    // Starts the transfer at once; it must not be under way already.
    bool Add(CURL* easy);
    // Stops a transfer at once. One that had not ended closes its
    // connection rather than returning it for reuse.
    void Remove(CURL* easy);
    // Removes the transfer and keeps its handle, options and all, for the
    // next one.
    void Release(CURL* easy);

    // True while transfers are told of at a turn of the event loop, not
    // from inside Add: their callers' code may then wait for Left rather
    // than for a turn of its own.
    bool ReportingFromLoop() const { return fromLoop_; }

private:
    struct Watch;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMs, void* self);
    static curl_socket_t OnOpen(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int OnClose(void* self, curl_socket_t socket);

    Watch& WatchFor(curl_socket_t socket);
    void WatchSocket(curl_socket_t socket, int what);
    void Readable(curl_socket_t socket);
    void Act(curl_socket_t socket, int events, bool fromLoop);
    void ReportFinished();

    void Open();

    CURLM* multi_ = nullptr; // made at the first transfer
    // As many as were ever under way at once, up to a few.
    std::vector<CURL*> spares_;
    Finished finished_;
    Left left_;
    bool fromLoop_ = false;
    QTimer timer_;
    // Kept while the socket number may come back; disabled when unwatched.
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> watches_;
};
