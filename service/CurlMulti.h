#pragma once

#include <curl/curl.h>

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <unordered_map>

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

    explicit CurlMulti(Finished finished, QObject* parent = nullptr);
    ~CurlMulti() override;

    // A handle with no options set; the one last released when there is.
    CURL* NewTransfer();
    // Starts the transfer at once; it must not be under way already.
    bool Add(CURL* easy);
    // Stops a transfer at once. One that had not ended closes its
    // connection rather than returning it for reuse.
    void Remove(CURL* easy);
    // Removes the transfer and keeps its handle for the next one.
    void Release(CURL* easy);

private:
    struct Watch;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int OnTimer(CURLM* multi, long timeoutMs, void* self);
    static curl_socket_t OnOpen(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int OnClose(void* self, curl_socket_t socket);

    Watch& WatchFor(curl_socket_t socket);
    void WatchSocket(curl_socket_t socket, int what);
    void Readable(curl_socket_t socket);
    void Act(curl_socket_t socket, int events);
    void ReportFinished();

    void Open();

    CURLM* multi_ = nullptr; // made at the first transfer
    CURL* spare_ = nullptr;
    Finished finished_;
    QTimer timer_;
    // Kept while the socket number may come back; disabled when unwatched.
    std::unordered_map<curl_socket_t, std::unique_ptr<Watch>> watches_;
};
