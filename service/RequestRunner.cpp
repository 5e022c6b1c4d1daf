#include "RequestRunner.h"

#include "BodyText.h"
#include "CurlMulti.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cerrno>

namespace {

// What one hop's answer brought in so far; filled from inside curl.
struct Intake {
    QByteArray body;
    qint64 headerBytes = 0;
    bool headEnded = false; // curl takes a close inside the head for its end
    QString cutReason; // set when a limit is reached: curl then ends the transfer
};

// Reasons stay English in the answer, for scripts; ShownReason translates
// them for a person.
QString Said(const char* reason)
{
    return QString::fromLatin1(reason);
}

ServiceAnswer Failure(const QString& reason)
{
    return ServiceAnswer{false, QString(), reason};
}

// Browsers give up after about as many.
constexpr int MaxRedirects = 20;

// Far beyond what any service sends; only a flood comes near.
constexpr qint64 MaxHeaderSize = 64 * 1024;

bool IsServiceAddress(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
        (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

int DefaultPort(const QUrl& url)
{
    return url.scheme() == QLatin1String("https") ? 443 : 80;
}

// The query carries the PIN: it must only ever go back to where it was sent.
bool SameOrigin(const QUrl& a, const QUrl& b)
{
    return a.scheme() == b.scheme() && a.host() == b.host() &&
        a.port(DefaultPort(a)) == b.port(DefaultPort(b));
}

bool IsRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr const char* SystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";

// Bits of GnuTLS's verdict on a certificate (gnutls_certificate_status_t),
// which curl reports as they are.
constexpr long Invalid = 1 << 1;
constexpr long NotYetValid = 1 << 9;
constexpr long Expired = 1 << 10;
constexpr long NotForThisHost = 1 << 14;

// curl's own messages can quote the whole address, query and all, so reasons
// are chosen here from the result code alone.
QString ReasonFor(CURLcode result, CURL* easy)
{
    switch (result) {
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
        if (osError == ENETUNREACH || osError == EHOSTUNREACH || osError == ENETDOWN)
            return Said(QT_TRANSLATE_NOOP("ServiceReason", "network unavailable"));
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "connection refused"));
    }
    case CURLE_COULDNT_RESOLVE_HOST:
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "host not found"));
    case CURLE_OPERATION_TIMEDOUT:
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "timed out"));
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "connection closed"));
    case CURLE_FILESIZE_EXCEEDED:
    // What curl says of a header line longer than it takes.
    case CURLE_OUT_OF_MEMORY:
#if LIBCURL_VERSION_NUM >= 0x080600
    case CURLE_TOO_LARGE:
#endif
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "answer too large"));
    case CURLE_PEER_FAILED_VERIFICATION: {
        // GnuTLS's verdict on the chain. curl checks the name after a chain
        // that passed, and leaves the verdict at 0 when the name is wrong.
        long verdict = 0;
        curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verdict);
        if (verdict == 0 || (verdict & NotForThisHost))
            return Said(QT_TRANSLATE_NOOP(
                "ServiceReason", "secure connection failed: the certificate is not for this host"));
        // Out of date only when the dates are all that is wrong: a chain
        // that also leads to no trusted authority is not trusted.
        const long dates = NotYetValid | Expired;
        if ((verdict & dates) && (verdict & ~(Invalid | dates)) == 0)
            return Said(QT_TRANSLATE_NOOP(
                "ServiceReason", "secure connection failed: the certificate is out of date"));
        return Said(QT_TRANSLATE_NOOP(
            "ServiceReason", "secure connection failed: the certificate is not trusted"));
    }
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "secure connection failed"));
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "invalid address"));
    default:
        return Said(QT_TRANSLATE_NOOP("ServiceReason", "network error"));
    }
}

// The two callbacks run inside curl: they only keep or refuse bytes. A
// refusal makes curl end the transfer, which is then reported as finished.

size_t KeepBody(char* data, size_t size, size_t count, void* intake)
{
    auto* in = static_cast<Intake*>(intake);
    const qsizetype bytes = qsizetype(size * count);
    if (in->body.size() + bytes > RequestRunner::MaxBodySize) {
        in->cutReason = Said(QT_TRANSLATE_NOOP("ServiceReason", "answer too large"));
        return 0;
    }
    in->body.append(data, bytes);
    return size * count;
}

// Told of each whole line of the head, and of the blank line that ends it.
size_t CountHeader(char* data, size_t size, size_t count, void* intake)
{
    auto* in = static_cast<Intake*>(intake);
    const QByteArrayView line(data, qsizetype(size * count));
    in->headerBytes += line.size();
    if (in->headerBytes > MaxHeaderSize) {
        in->cutReason = Said(QT_TRANSLATE_NOOP("ServiceReason", "answer too large"));
        return 0;
    }
    if (line.startsWith("HTTP/")) // another head follows a 1xx one
        in->headEnded = false;
    else if (line == "\r\n" || line == "\n")
        in->headEnded = true;
    return line.size();
}

curl_slist* RequestHeaders()
{
    // Bodies as sent, so that their size can be held against Content-Length
    // and the size limit holds for what is kept, not for what was packed.
    static curl_slist* const headers = curl_slist_append(nullptr, "Accept-Encoding: identity");
    return headers;
}

// What every request sets alike, once for each handle.
void Configure(CURL* easy)
{
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // Never through a proxy named in the environment: the query holds the PIN.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    // The library's defaults, said out loud: the PIN goes only to a server
    // that proves it is the one named in the address.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // The system's authorities from the one file update-ca-certificates
    // keeps them in, not from their folder: GnuTLS reads the folder whole at
    // each new connection, where every authority lies three times (its own
    // file, its hashed link, that file): 3.7 MiB and 17 ms more.
    curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, RequestHeaders());
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(RequestRunner::MaxBodySize));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &KeepBody);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CountHeader);
    // A request cancelled while a name is being looked up must not wait for
    // the lookup to end.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
}

// What is this request's own. The authorities too: a kept handle may have
// been set up before SetCaFile.
void Address(CURL* easy, void* owner, Intake* intake, const QByteArray& caFile)
{
    curl_easy_setopt(easy, CURLOPT_PRIVATE, owner);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, intake);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, intake);
    curl_easy_setopt(
        easy, CURLOPT_CAINFO, caFile.isEmpty() ? SystemAuthorities : caFile.constData());
}

} // namespace

struct RequestRunner::Pending : std::enable_shared_from_this<Pending> {
    Callback done;
    CURL* easy = nullptr; // while under way
    QUrl origin; // redirects must stay on its scheme, host and port
    QDeadlineTimer deadline;
    int redirects = 0;
    Intake intake;
    bool complete = false;
    ServiceAnswer answer;
};

RequestRunner::RequestRunner(QObject* parent)
    : QObject(parent)
    , multi_(std::make_unique<CurlMulti>(
          [this](CURL* easy, CURLcode result) {
              Pending* pending = nullptr;
              curl_easy_getinfo(easy, CURLINFO_PRIVATE, &pending);
              AnswerFromTransfer(pending->shared_from_this(), result);
          },
          [this] { RunReadyCallbacks(); }))
{
    readyLater_.setSingleShot(true);
    readyLater_.setInterval(0);
    connect(&readyLater_, &QTimer::timeout, this, &RequestRunner::RunReadyCallbacks);
}

RequestRunner::~RequestRunner()
{
    destroying_ = true;
    for (const PendingPtr& pending : pending_) {
        if (pending->complete)
            continue;
        pending->complete = true;
        pending->answer = Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "cancelled")));
        CloseTransfer(*pending);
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
        pending->done(Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "cancelled"))));
        return pending;
    }
    pending_.push_back(pending);

    const QUrl target(url);
    if (!IsServiceAddress(target)) {
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "invalid address"))));
        return pending;
    }
    pending->origin = target;
    pending->deadline = QDeadlineTimer(timeLimit_);
    bool fresh = false;
    pending->easy = multi_->NewTransfer(&fresh);
    if (!pending->easy) {
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "network error"))));
        return pending;
    }
    if (fresh)
        Configure(pending->easy);
    Address(pending->easy, pending.get(), &pending->intake, caFile_);
    Send(pending, target.toEncoded());
    return pending;
}

// One hop: the first request, or a redirect followed.
void RequestRunner::Send(const PendingPtr& pending, const QByteArray& url)
{
    // The limit holds for the whole exchange, redirects included.
    const qint64 left = pending->deadline.remainingTime();
    if (left <= 0) {
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "timed out"))));
        return;
    }
    pending->intake = Intake();
    curl_easy_setopt(pending->easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(pending->easy, CURLOPT_TIMEOUT_MS, long(left));
    if (!multi_->Add(pending->easy))
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "network error"))));
}

void RequestRunner::AnswerFromTransfer(const PendingPtr& pending, int curlResult)
{
    const auto result = CURLcode(curlResult);
    if (!pending->intake.cutReason.isEmpty()) {
        Finish(pending, Failure(pending->intake.cutReason));
        return;
    }
    if (result != CURLE_OK) {
        Finish(pending, Failure(ReasonFor(result, pending->easy)));
        return;
    }
    if (!pending->intake.headEnded) {
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "connection closed"))));
        return;
    }
    long status = 0;
    curl_easy_getinfo(pending->easy, CURLINFO_RESPONSE_CODE, &status);
    if (IsRedirect(status)) {
        FollowRedirect(pending, status);
    } else if (status < 200 || status > 299) {
        Finish(pending, Failure(QStringLiteral("HTTP %1").arg(status)));
    } else {
        const char* contentType = nullptr;
        curl_easy_getinfo(pending->easy, CURLINFO_CONTENT_TYPE, &contentType);
        Finish(pending,
            ServiceAnswer{
                true, DecodeBody(pending->intake.body, contentType), QString(), int(status)});
    }
}

void RequestRunner::FollowRedirect(const PendingPtr& pending, long status)
{
    const char* location = nullptr;
    curl_easy_getinfo(pending->easy, CURLINFO_REDIRECT_URL, &location);
    if (!location) {
        Finish(pending, Failure(QStringLiteral("HTTP %1").arg(status)));
        return;
    }
    const QByteArray next(location);
    if (++pending->redirects > MaxRedirects) {
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "too many redirects"))));
        return;
    }
    if (!SameOrigin(QUrl::fromEncoded(next), pending->origin)) {
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "redirected elsewhere"))));
        return;
    }
    // The answer was read whole: its connection carries the next hop.
    multi_->Remove(pending->easy);
    Send(pending, next);
}

// Ends a request, whether curl finished it or it is cut short here.
void RequestRunner::Finish(const PendingPtr& pending, ServiceAnswer answer)
{
    if (pending->complete)
        return;
    pending->complete = true;
    pending->answer = std::move(answer);
    pending->intake = Intake();
    CloseTransfer(*pending);
    // Callers' code runs from the event loop, never inside curl's: when curl
    // is left at the end of this turn, or else at the next turn, by a timer
    // that needs no wake-up of the loop. A request that a callback started,
    // and a quick server answered before Get returned, is answered right
    // after that callback, in the same turn; the timer is then stopped.
    ready_.push_back(pending);
    if (!multi_->ReportingFromLoop())
        readyLater_.start();
}

void RequestRunner::RunReadyCallbacks()
{
    const QPointer<RequestRunner> self(this);
    while (!ready_.empty()) {
        const std::vector<PendingPtr> ready = std::move(ready_);
        ready_.clear();
        for (const PendingPtr& pending : ready) {
            RunCallback(pending);
            // A runner destroyed by a callback ran the rest as it went.
            if (!self)
                return;
        }
    }
    readyLater_.stop();
}

// A transfer still under way closes its connection here, so nothing more
// is read from a server that was cut off.
void RequestRunner::CloseTransfer(Pending& pending)
{
    if (!pending.easy)
        return;
    multi_->Release(pending.easy);
    pending.easy = nullptr;
}

void RequestRunner::RunCallback(const PendingPtr& pending)
{
    pending_.erase(std::remove(pending_.begin(), pending_.end(), pending), pending_.end());
    pending->done(pending->answer);
}

void RequestRunner::CancelAll()
{
    // Callbacks are only queued, so the list stays as it is meanwhile.
    for (const PendingPtr& pending : pending_)
        Finish(pending, Failure(Said(QT_TRANSLATE_NOOP("ServiceReason", "cancelled"))));
}

bool RequestRunner::Busy() const
{
    return !pending_.empty();
}

QString GetDocumentHtml(const ServiceAnswer& answer)
{
    return answer.ok ? answer.document : QString();
}

QString ShownReason(const QString& reason)
{
    return QCoreApplication::translate("ServiceReason", reason.toUtf8().constData());
}
