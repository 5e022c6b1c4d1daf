#include "RequestRunner.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <optional>

struct RequestRunner::Pending {
    Callback done;
    QNetworkReply* reply = nullptr;
    QTimer* timer = nullptr;
    QByteArray body;
    QString cutReason; // set when the runner ends the exchange itself
    bool redirected = false;
    bool complete = false;
    ServiceAnswer answer;
};

namespace {

ServiceAnswer Failure(const QString& reason)
{
    return ServiceAnswer{false, QString(), reason};
}

// Browsers give up after about as many.
constexpr int MaxRedirects = 20;

// errorString() can quote the whole address, query and all, so reasons are
// chosen here from the error code alone.
QString ReasonFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("connection closed");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::TimeoutError:
        return QStringLiteral("timed out");
    case QNetworkReply::OperationCanceledError:
        return QStringLiteral("cancelled");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("secure connection failed");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("network unavailable");
    case QNetworkReply::TooManyRedirectsError:
        return QStringLiteral("too many redirects");
    // A redirect to another scheme (ftp:, file:) is refused with this.
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::ProtocolUnknownError:
        return QStringLiteral("redirected elsewhere");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("proxy error");
    default:
        return QStringLiteral("network error");
    }
}

// Browsers read these labels as windows-1252, whose 0x80-0x9F are printable.
QStringDecoder DecoderFor(QByteArray name)
{
    name = name.trimmed().toLower();
    static const char* const latin1Labels[] = {"ansi_x3.4-1968", "ascii", "cp819", "csisolatin1",
        "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1",
        "iso_8859-1:1987", "l1", "latin1", "us-ascii", "x-cp1252"};
    for (const char* label : latin1Labels) {
        if (name == label)
            return QStringDecoder("windows-1252");
    }
    return QStringDecoder(name.constData());
}

QByteArray CharsetOf(const QByteArray& contentType)
{
    // After a redirect Qt may hand over both responses' values, joined by
    // commas; the last is the answer's own.
    const QByteArray own = contentType.mid(contentType.lastIndexOf(',') + 1);
    for (const QByteArray& parameter : own.split(';')) {
        const QByteArray trimmed = parameter.trimmed();
        if (!trimmed.toLower().startsWith("charset="))
            continue;
        QByteArray value = trimmed.mid(8).trimmed();
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

// A byte order mark wins, as in a browser; then the header's charset; then
// what the page declares; UTF-8 when nothing says.
QString Decode(const QByteArray& body, const QByteArray& contentType)
{
    if (const std::optional<QStringConverter::Encoding> bom =
            QStringConverter::encodingForData(body)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(body);
    }
    const QByteArray charset = CharsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder decoder = DecoderFor(charset);
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder declared = QStringDecoder::decoderForHtml(body);
    if (declared.isValid()) {
        QStringDecoder decoder = DecoderFor(QByteArray(declared.name()));
        if (decoder.isValid())
            return decoder.decode(body);
    }
    QStringDecoder utf8(QStringConverter::Utf8);
    return utf8.decode(body);
}

} // namespace

RequestRunner::RequestRunner(QObject* parent)
    : QObject(parent)
    , manager_(new QNetworkAccessManager(this))
{
    manager_->setCache(nullptr);
}

RequestRunner::~RequestRunner()
{
    destroying_ = true;
    for (const PendingPtr& pending : pending_) {
        if (pending->complete)
            continue;
        pending->complete = true;
        pending->answer = Failure(QStringLiteral("cancelled"));
        if (pending->reply) {
            pending->reply->disconnect(this);
            pending->reply->abort();
            pending->reply->deleteLater();
        }
    }
    // Queued deliveries die with this object, so every callback runs here.
    const std::vector<PendingPtr> remaining = std::move(pending_);
    pending_.clear();
    for (const PendingPtr& pending : remaining)
        pending->done(pending->answer);
}

void RequestRunner::Get(const QString& url, Callback done)
{
    Start(url, std::move(done));
}

RequestRunner::PendingPtr RequestRunner::Start(const QString& url, Callback done)
{
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    if (destroying_) {
        pending->complete = true;
        pending->done(Failure(QStringLiteral("cancelled")));
        return pending;
    }
    pending_.push_back(pending);

    const QUrl target(url);
    const QString scheme = target.scheme();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        Complete(pending, Failure(QStringLiteral("invalid address")));
        return pending;
    }

    QNetworkRequest request(target);
    request.setAttribute(
        QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // The query carries the PIN: it must only ever go back to where it was
    // sent. Qt checks before it follows; the user-verified policy would do
    // too, but in Qt 6.4 it breaks down on the second hop of a chain.
    request.setAttribute(
        QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(MaxRedirects);
    // Bodies as sent, so that their size can be held against Content-Length
    // and the size limit holds for what is kept, not for what was packed.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager_->get(request);
    pending->reply = reply;

    // The transfer timeout of QNetworkRequest only measures silence, so a
    // server dripping bytes would never run out of it.
    pending->timer = new QTimer(reply);
    pending->timer->setSingleShot(true);
    pending->timer->setInterval(timeLimit_);
    connect(pending->timer, &QTimer::timeout, this,
        [this, pending] { Cut(pending, QStringLiteral("timed out")); });

    connect(reply, &QNetworkReply::redirected, this, [pending] { pending->redirected = true; });
    connect(reply, &QNetworkReply::downloadProgress, this,
        [this, pending](qint64 received, qint64 total) {
            if (received > MaxBodySize || total > MaxBodySize)
                Cut(pending, QStringLiteral("answer too large"));
        });
    // Reading as it comes keeps the reply's own buffer small.
    connect(reply, &QNetworkReply::readyRead, this, [this, pending] {
        if (pending->complete)
            return;
        pending->body += pending->reply->read(MaxBodySize + 1 - pending->body.size());
        if (pending->body.size() > MaxBodySize)
            Cut(pending, QStringLiteral("answer too large"));
    });
    connect(reply, &QNetworkReply::finished, this, [this, pending] {
        QNetworkReply* reply = pending->reply;
        if (!pending->cutReason.isEmpty()) {
            Complete(pending, Failure(pending->cutReason));
            return;
        }
        const QNetworkReply::NetworkError error = reply->error();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const int code = status.toInt();
        // These come with the redirect's own status, which is beside the point.
        if (error == QNetworkReply::TooManyRedirectsError ||
            error == QNetworkReply::InsecureRedirectError ||
            error == QNetworkReply::ProtocolUnknownError ||
            error == QNetworkReply::OperationCanceledError) {
            Complete(pending, Failure(ReasonFor(error)));
        } else if (status.isValid() && (code < 200 || code > 299)) {
            Complete(pending, Failure(QStringLiteral("HTTP %1").arg(code)));
        } else if (error != QNetworkReply::NoError) {
            Complete(pending, Failure(ReasonFor(error)));
        } else if (!status.isValid()) {
            Complete(pending, Failure(QStringLiteral("network error")));
        } else {
            pending->body += reply->read(MaxBodySize + 1 - pending->body.size());
            if (pending->body.size() > MaxBodySize) {
                Complete(pending, Failure(QStringLiteral("answer too large")));
                return;
            }
            // Depending on timing Qt can take a close mid-body for the end.
            // After a redirect it may mix in the redirect's own Content-Length,
            // so there only its own check counts.
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            if (!pending->redirected && length.isValid() && code != 204 &&
                length.toLongLong() != pending->body.size()) {
                Complete(pending, Failure(QStringLiteral("connection closed")));
                return;
            }
            const QByteArray contentType = reply->rawHeader("Content-Type");
            Complete(pending, ServiceAnswer{true, Decode(pending->body, contentType), QString()});
        }
    });
    pending->timer->start();
    return pending;
}

void RequestRunner::Cut(const PendingPtr& pending, const QString& reason)
{
    if (pending->complete || !pending->cutReason.isEmpty() || !pending->reply)
        return;
    pending->cutReason = reason;
    // Emits finished() before it returns, which completes the request.
    pending->reply->abort();
}

void RequestRunner::Complete(const PendingPtr& pending, ServiceAnswer answer)
{
    if (pending->complete)
        return;
    pending->complete = true;
    pending->answer = std::move(answer);
    pending->body.clear();
    if (pending->reply) {
        pending->timer->stop();
        pending->reply->disconnect(this);
        // Possibly inside one of its own signals: let the event loop free it.
        pending->reply->deleteLater();
        pending->reply = nullptr;
        pending->timer = nullptr;
    }
    // Callers' code runs from the event loop, never inside a reply's signal.
    QMetaObject::invokeMethod(
        this, [this, pending] { Deliver(pending); }, Qt::QueuedConnection);
}

void RequestRunner::Deliver(const PendingPtr& pending)
{
    pending_.erase(std::remove(pending_.begin(), pending_.end(), pending), pending_.end());
    const QPointer<RequestRunner> self(this);
    pending->done(pending->answer);
    if (self)
        CheckIdle();
}

ServiceAnswer RequestRunner::NavigateAndWait(const QString& url)
{
    // On the heap: a wait cut short leaves the request to finish later.
    struct Wait {
        bool done = false;
        ServiceAnswer answer;
        QEventLoop loop;
    };
    auto wait = std::make_shared<Wait>();
    const QPointer<RequestRunner> self(this);
    ++waiting_;
    const PendingPtr pending = Start(url, [wait](const ServiceAnswer& answer) {
        wait->answer = answer;
        wait->done = true;
        wait->loop.quit();
    });
    if (!wait->done)
        wait->loop.exec();
    if (!wait->done) {
        // The application is quitting: its event loops no longer run.
        if (self)
            Cut(pending, QStringLiteral("cancelled"));
        wait->answer = Failure(QStringLiteral("cancelled"));
    }
    if (self) {
        --waiting_;
        CheckIdle();
    }
    return wait->answer;
}

void RequestRunner::CancelAll()
{
    // Cutting one may complete others through nested signals: work on a copy.
    const std::vector<PendingPtr> pending = pending_;
    for (const PendingPtr& each : pending)
        Cut(each, QStringLiteral("cancelled"));
    // A request aborted before it was written leaves its connection idle
    // but open.
    manager_->clearConnectionCache();
}

bool RequestRunner::Busy() const
{
    return !pending_.empty() || waiting_ > 0;
}

void RequestRunner::CheckIdle()
{
    if (Busy() || idlePosted_)
        return;
    idlePosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            idlePosted_ = false;
            if (!Busy())
                emit Idle();
        },
        Qt::QueuedConnection);
}

QString GetDocumentHtml(const ServiceAnswer& answer)
{
    return answer.ok ? answer.document : QString();
}
