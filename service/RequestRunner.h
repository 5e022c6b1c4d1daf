#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class CurlMulti;

// What one request brought back. A failed request never carries a body
// as if it were an answer.
struct ServiceAnswer {
    bool ok = false;
    QString document; // decoded body, when ok
    QString reason; // why it failed, in English; never holds the query
    int status = 0; // the HTTP status (2xx) of an answer that is ok: 204 has no body
};

// A failed answer's reason as a person reads it, in the user's language.
QString ShownReason(const QString& reason);

// Carries out GET requests to the charging service with libcurl, driven by
// the event loop of the runner's thread. Connections stay open for the next
// request; every request has a limit on the whole exchange and on the size
// of its answer, and one cut short closes its connection, so a server that
// floods or hangs costs nothing once its limit is reached. Several requests
// may be under way at once.
class RequestRunner : public QObject {
    Q_OBJECT
public:
    explicit RequestRunner(QObject* parent = nullptr);
    ~RequestRunner() override;

    using Callback = std::function<void(const ServiceAnswer&)>;

    // Starts a request; the callback runs once, from the event loop, when it
    // has finished, failed or run out of time. A runner destroyed first runs
    // it at once with the reason "cancelled".
    void Get(const QString& url, Callback done);

    // Ends every request under way at once with the reason "cancelled" and
    // closes its connection; the callbacks run from the event loop as usual.
    void CancelAll();

    // True while a request is under way.
    bool Busy() const;

    // For requests started from now on.
    void SetTimeLimit(std::chrono::milliseconds limit) { timeLimit_ = limit; }

    // Trusts the certificate authorities in this PEM file instead of the
    // system's, for https:// requests started from now on. For tests with a
    // certificate of their own; the program never sets it.
    void SetCaFile(const QString& path) { caFile_ = path.toLocal8Bit(); }

    static constexpr qint64 MaxBodySize = 1024 * 1024;

private:
    struct Pending;
    using PendingPtr = std::shared_ptr<Pending>;

    PendingPtr Start(const QString& url, Callback done);
    void Send(const PendingPtr& pending, const QByteArray& url);
    // Turns what curl did with a transfer into the request's answer.
    void AnswerFromTransfer(const PendingPtr& pending, int curlResult);
    void FollowRedirect(const PendingPtr& pending, long status);
    // Ends a request with its answer, whether curl finished it or it is cut
    // short here; the callback follows from the event loop.
    void Finish(const PendingPtr& pending, ServiceAnswer answer);
    void CloseTransfer(Pending& pending);
    void RunCallback(const PendingPtr& pending);
    void RunReadyCallbacks();

    std::unique_ptr<CurlMulti> multi_;
    std::chrono::milliseconds timeLimit_{10000};
    QByteArray caFile_;
    std::vector<PendingPtr> pending_;
    // Finished, their callbacks waiting until curl is left: at the end of
    // this turn of the event loop, or at the next by readyLater_.
    std::vector<PendingPtr> ready_;
    QTimer readyLater_;
    bool destroying_ = false;
};

// The document a completed request loaded.
QString GetDocumentHtml(const ServiceAnswer& answer);
