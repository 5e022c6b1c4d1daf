/*
 * Tests RequestRunner against real servers on loopback: its answers, failures, redirects,
 * decoding, cancelling and lifetime. Requests go through StartGet, which records each callback in
 * a shared Outcome, or AnswerOf, which waits in a nested event loop. The runner's callbacks run on
 * the test's thread, while HttpTestServer, TlsServer and FloodServer answer from other threads, so
 * results their handlers record are atomic or under a mutex. RawServer and SilentServer instead
 * live on the test's thread and respond only while an event loop runs. Tests with a _data slot run
 * once per row.
 */
#include "service/RequestRunner.h"
#include "FloodServer.h"
#include "support/HttpTestServer.h"
#include "support/TestMain.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Every request carries the PIN, so each reason can be checked for it.
const QString Query = QStringLiteral("?charger=7&pin=SECRETPIN");

// Generous: only reached when something is broken.
constexpr int WaitMs = 30000;

// The length is carried over, so zero bytes and bytes above 7F reach httplib unchanged.
std::string Text(const QByteArray& bytes)
{
    return bytes.toStdString();
}

// A port nothing listens on: taken from the system, then let go.
int ClosedPort()
{
    // Port 0 lets the system choose. The probe closes when it goes out of scope, after the number
    // has been read.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Test rows are written before the server has a port, so they hold placeholders that are filled in
// here. Addresses without one, such as the file URL, pass through unchanged.
QString Expand(QString pattern, const HttpTestServer& server)
{
    return pattern.replace(QLatin1String("{base}"), server.BaseUrl())
        .replace(QLatin1String("{port}"), QString::number(server.port()));
}

// The count tells an answer that never came from one delivered twice, which the answer alone could
// not show.
struct Outcome {
    int calls = 0;
    ServiceAnswer answer;
};

std::shared_ptr<Outcome> StartGet(RequestRunner& runner, const QString& url)
{
    // Shared with the callback by value, so a callback that runs after the test has returned still
    // writes to live memory.
    auto outcome = std::make_shared<Outcome>();
    runner.Get(url, [outcome](const ServiceAnswer& answer) {
        ++outcome->calls;
        outcome->answer = answer;
    });
    return outcome;
}

// Waits for the answer in a loop of the test's own.
ServiceAnswer AnswerOf(RequestRunner& runner, const QString& url)
{
    // Stays empty until the callback has run, which tells no answer yet from a failed one.
    std::optional<ServiceAnswer> answer;
    QEventLoop loop;
    runner.Get(url, [&](const ServiceAnswer& a) {
        answer = a;
        loop.quit();
    });
    // If the callback has already run, its quit() came before exec() and had no effect, so
    // entering the loop would wait for good.
    if (!answer)
        loop.exec();
    // Touches only locals after the loop, so the runner may be destroyed during the wait, provided
    // it still calls back.
    return *answer;
}

// Answers whatever bytes it is given to every request, then closes: for
// answers an HTTP server library would never send.
class RawServer : public QTcpServer {
public:
    explicit RawServer(QByteArray response)
        : response_(std::move(response))
    {
        connect(this, &QTcpServer::newConnection, this, &RawServer::Accept);
        listen(QHostAddress::LocalHost, 0);
    }
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    void Accept()
    {
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto request = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                // A request may arrive in pieces; the reply waits for the blank line that ends its
                // headers.
                if (!request->contains("\r\n\r\n"))
                    return;
                socket->write(response_);
                // Closes only after the written bytes have gone out, so the client sees the whole
                // response and then the end.
                socket->disconnectFromHost();
            });
        }
    }

    QByteArray response_;
};

// Takes connections and never answers; counts those still open.
class SilentServer : public QTcpServer {
public:
    SilentServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++open_;
                // Reading and dropping the request keeps the socket's buffer empty; nothing is
                // ever written back.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
                    --open_;
                    // The socket is still emitting the signal here, so it must not be deleted
                    // directly.
                    socket->deleteLater();
                });
            }
        });
        listen(QHostAddress::LocalHost, 0);
    }
    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }
    int Open() const { return open_; }

private:
    int open_ = 0;
};

// A certificate authority made for one test, and a certificate it signed for
// "localhost" alone, by the openssl command; an expired one ended yesterday.
class TestCertificates {
public:
    // Builds an authority, then a key and signing request for the server, then signs the request
    // with the authority's key. The && chain stops at the first command that fails, and false
    // means the files cannot be used.
    bool Make(bool expired = false)
    {
        if (!dir_.isValid())
            return false;
        const QString ext = Path("server.ext");
        QFile file(ext);
        if (!file.open(QIODevice::WriteOnly) ||
            file.write("subjectAltName=DNS:localhost\nbasicConstraints=CA:FALSE\n"
                       "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n") < 0)
            return false;
        // Flushes the buffered text to disk before openssl reads it.
        file.close();
        // Used for both the authority and the server key. Without -nodes openssl would ask for a
        // passphrase.
        const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"),
            QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
            QStringLiteral("-nodes")};
        // The last command's -days -1 puts the end one day before now, so an expired certificate
        // needs no waiting or clock change. Only the server's certificate expires; the authority
        // stays valid for two days.
        return Openssl(QStringList{"req", "-x509"} + ec +
                   QStringList{"-keyout", Path("ca.key"), "-out", CaFile(), "-days", "2", "-subj",
                       "/CN=Tolvane test authority", "-addext", "basicConstraints=critical,CA:TRUE",
                       "-addext", "keyUsage=critical,keyCertSign"}) &&
            Openssl(QStringList{"req"} + ec +
                QStringList{
                    "-keyout", KeyFile(), "-out", Path("server.csr"), "-subj", "/CN=localhost"}) &&
            Openssl({"x509", "-req", "-in", Path("server.csr"), "-CA", CaFile(), "-CAkey",
                Path("ca.key"), "-set_serial", "2", "-days", expired ? "-1" : "2", "-extfile", ext,
                "-out", CertificateFile()});
    }
    QString CaFile() const { return Path("ca.pem"); }
    QString CertificateFile() const { return Path("server.pem"); }
    QString KeyFile() const { return Path("server.key"); }

private:
    QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
    static bool Openssl(const QStringList& arguments)
    {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"), arguments);
        // Also false when openssl could not be started, so a machine without it fails at Make with
        // the command logged.
        if (!openssl.waitForFinished(WaitMs) || openssl.exitCode() != 0) {
            qWarning() << "openssl" << arguments << openssl.readAllStandardError();
            return false;
        }
        return true;
    }
    // Removes the keys and certificates with this object, so it must outlive whatever still reads
    // the files.
    QTemporaryDir dir_;
};

// An HTTPS server on 127.0.0.1 in a thread of its own.
class TlsServer {
public:
    // The paths are temporaries that last until the SSLServer constructor returns, which loads
    // both files.
    TlsServer(const TestCertificates& certificates)
        : server_(certificates.CertificateFile().toLocal8Bit().constData(),
              certificates.KeyFile().toLocal8Bit().constData())
    {
        server_.Get("/api.php", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("230", "text/plain");
        });
    }
    ~TlsServer()
    {
        // Start may have failed before creating the thread; then there is nothing to stop or join.
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }
    int Start()
    {
        if (!server_.is_valid())
            return -1;
        const int port = server_.bind_to_any_port("127.0.0.1");
        if (port < 0)
            return -1;
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // The destructor's stop() acts on a running server, so Start returns only once it runs.
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return port;
    }

private:
    httplib::SSLServer server_;
    std::thread thread_;
};

} // namespace

class RequestRunnerTest : public QObject {
    Q_OBJECT
private slots:
    void answerReachesCaller_data();
    void answerReachesCaller();
    void secondRequestInsideWait_data();
    void secondRequestInsideWait();
    void failure_data();
    void failure();
    void closedMidAnswer_data();
    void closedMidAnswer();
    void charset_data();
    void charset();
    void redirect_data();
    void redirect();
    void nothingCached();
    void connectionKeptAlive();
    void busy();
    void destroyedRunner_data();
    void destroyedRunner();
    void destroyedByCallback();
    void waitInsideCallback();
    void chainedRequests_data();
    void chainedRequests();
    void cancelAll_data();
    void cancelAll();
    void hostileService_data();
    void hostileService();
    void secureConnection_data();
    void secureConnection();
};

void RequestRunnerTest::answerReachesCaller_data()
{
    QTest::addColumn<bool>("wait");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("wait, number") << true << QByteArray("230\n");
    QTest::newRow("callback, number") << false << QByteArray("230\n");
    // An empty body with status 200 is still a success.
    QTest::newRow("wait, empty answer") << true << QByteArray();
    // Exactly the limit must pass; failure() checks that one byte more does not.
    QTest::newRow("wait, largest allowed answer")
        << true << QByteArray(RequestRunner::MaxBodySize, '7');
}

void RequestRunnerTest::answerReachesCaller()
{
    QFETCH(bool, wait);
    QFETCH(QByteArray, body);

    HttpTestServer server;
    // The handler runs on a server thread while the test thread reads the lists at the end.
    std::mutex mutex;
    QStringList targets; // recorded before answering, unlike server.Targets()
    QStringList encodings;
    server.server().Get("/api.php", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        targets.append(QString::fromStdString(req.target));
        // Anything packed would escape the size limit and the length check.
        encodings.append(QString::fromStdString(req.get_header_value("Accept-Encoding")));
        res.set_content(Text(body), "text/html");
    });
    QVERIFY(server.Start() > 0);
    const QString url = server.BaseUrl() + "/api.php" + Query;

    RequestRunner runner;
    ServiceAnswer answer;
    if (wait) {
        answer = AnswerOf(runner, url);
    } else {
        const auto outcome = StartGet(runner, url);
        QCOMPARE(outcome->calls, 0); // never from inside Get
        QTRY_COMPARE_WITH_TIMEOUT(outcome->calls, 1, WaitMs);
        answer = outcome->answer;
    }
    QVERIFY2(answer.ok, qPrintable(answer.reason));
    QCOMPARE(answer.document, QString::fromLatin1(body));
    QCOMPARE(GetDocumentHtml(answer), answer.document);
    QVERIFY(answer.reason.isEmpty());
    // The query goes on the wire as given.
    std::lock_guard lock(mutex);
    // One entry also proves that the request was sent only once.
    QCOMPARE(targets, QStringList{"/api.php" + Query});
    QCOMPARE(encodings, QStringList{"identity"});
}

void RequestRunnerTest::secondRequestInsideWait_data()
{
    QTest::addColumn<bool>("secondWaits");
    QTest::newRow("second waits too") << true;
    QTest::newRow("second calls back") << false;
}

void RequestRunnerTest::secondRequestInsideWait()
{
    QFETCH(bool, secondWaits);

    HttpTestServer server;
    server.server().Get("/first", [&](const httplib::Request&, httplib::Response& res) {
        // Blocks the server's thread for this request until the second answer releases it, so the
        // two requests must overlap.
        server.Hold("first");
        res.set_content("first", "text/plain");
    });
    server.server().Get("/second", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("second", "text/plain");
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    // The first cannot answer until the second has: its wait is under way
    // when the timer fires.
    auto second = std::make_shared<Outcome>();
    QTimer::singleShot(0, &runner, [&] {
        const QString url = server.BaseUrl() + "/second" + Query;
        // Here a second event loop runs inside the first one's. It returns before the first can,
        // and the release follows it.
        if (secondWaits) {
            second->answer = AnswerOf(runner, url);
            ++second->calls;
            server.Release("first");
        } else {
            // The timer's lambda returns before this callback runs; second is shared by value and
            // server belongs to the test, still waiting below.
            runner.Get(url, [&, second](const ServiceAnswer& answer) {
                ++second->calls;
                second->answer = answer;
                server.Release("first");
            });
        }
    });
    // Starts the event loop that fires the timer above.
    const ServiceAnswer first = AnswerOf(runner, server.BaseUrl() + "/first" + Query);

    QCOMPARE(second->calls, 1);
    QVERIFY2(second->answer.ok, qPrintable(second->answer.reason));
    QCOMPARE(second->answer.document, QStringLiteral("second"));
    QVERIFY2(first.ok, qPrintable(first.reason));
    QCOMPARE(first.document, QStringLiteral("first"));
}

// Each row gives an address, a time limit and the exact reason expected. Limits are short where
// time should run out or the failure comes at once, and long where another cause must win.
void RequestRunnerTest::failure_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("reason");

    const QString closed = QStringLiteral("http://127.0.0.1:%1/api.php").arg(ClosedPort());
    QTest::newRow("nothing listens") << closed << 500 << "connection refused";
    // Name resolution may be slow without a network; the limit must not win.
    QTest::newRow("unknown host") << "http://charger.invalid:8091/api.php" << 25000
                                  << "host not found";
    QTest::newRow("not found") << "{base}/missing" << 500 << "HTTP 404";
    QTest::newRow("server error") << "{base}/error" << 500 << "HTTP 500";
    QTest::newRow("answer never comes") << "{base}/hold" << 500 << "timed out";
    // At one byte per 50 ms this could send about ten bytes before the limit, so a limit on
    // silence alone would never trip.
    QTest::newRow("answer drips past the limit") << "{base}/drip" << 500 << "timed out";
    // Each hop alone is within the limit; both together are not.
    QTest::newRow("redirects share the limit") << "{base}/slow-hop" << 600 << "timed out";
    // Ten seconds leave room for the size check to act first; the length is one byte over the
    // limit.
    QTest::newRow("too large, length announced") << "{base}/big" << 10000 << "answer too large";
    QTest::newRow("too large, chunked") << "{base}/big-chunked" << 10000 << "answer too large";
    QTest::newRow("not an HTTP address") << "file:///etc/passwd" << 500 << "invalid address";
    QTest::newRow("no host") << "http:///api.php" << 500 << "invalid address";
}

void RequestRunnerTest::failure()
{
    QFETCH(QString, url);
    QFETCH(int, limitMs);
    QFETCH(QString, reason);

    HttpTestServer server;
    auto& http = server.server();
    http.Get("/error", [](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<h1>boom</h1>", "text/html");
    });
    http.Get("/hold", [&](const httplib::Request&, httplib::Response& res) {
        // Nothing in this test releases it, so the client's limit has to end the wait.
        server.Hold("never");
        res.set_content("late", "text/plain");
    });
    http.Get("/drip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            // A byte every 50 ms: never silent, never done.
            return !server.Hold("never", 50ms) && sink.write("1", 1);
        });
    });
    http.Get("/slow-hop", [&](const httplib::Request&, httplib::Response& res) {
        // This hop and the next take 400 ms each: either fits in 600 ms, but the total of 800 ms
        // does not.
        server.Hold("never", 400ms);
        res.set_redirect("/slow-target");
    });
    http.Get("/slow-target", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold("never", 400ms);
        res.set_content("late", "text/plain");
    });
    http.Get("/big", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(RequestRunner::MaxBodySize + 1, 'x'), "text/plain");
    });
    http.Get("/big-chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            // Ends the stream a little past four times the limit, so a runner that ignored the
            // size would see a complete answer and fail the test instead of reading on without
            // end.
            if (offset > 4 * RequestRunner::MaxBodySize || server.Hold("never", 0ms)) {
                sink.done();
                return true;
            }
            const std::string chunk(64 * 1024, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    runner.SetTimeLimit(std::chrono::milliseconds(limitMs));
    // The query is added to every address, so the PIN is part of each request whose reason is
    // checked below.
    const auto outcome = StartGet(runner, Expand(url, server) + Query);
    QTRY_VERIFY_WITH_TIMEOUT(outcome->calls > 0, WaitMs);
    // One more turn of the event loop gives a wrong second callback the chance to show in the
    // count.
    QCoreApplication::processEvents();

    QCOMPARE(outcome->calls, 1);
    const ServiceAnswer& answer = outcome->answer;
    QVERIFY(!answer.ok);
    QCOMPARE(answer.reason, reason);
    QVERIFY(!answer.reason.contains("SECRETPIN"));
    QVERIFY(answer.document.isEmpty());
    QVERIFY(GetDocumentHtml(answer).isEmpty());
    QVERIFY(!runner.Busy());
}

void RequestRunnerTest::closedMidAnswer_data()
{
    QTest::addColumn<QByteArray>("response");

    // Announces 100 bytes and sends 3, so the 230 looks usable but is incomplete.
    QTest::newRow("shorter than its length")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 100\r\n"
                      "\r\n230");
    // The one chunk is whole; only the closing chunk of size 0 is missing.
    QTest::newRow("chunked, cut between chunks")
        << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\n230\r\n");
    QTest::newRow("headers cut off") << QByteArray("HTTP/1.1 200 OK\r\nContent-Le");
    // RawServer writes nothing and closes as soon as it has read the request.
    QTest::newRow("nothing at all") << QByteArray();
}

void RequestRunnerTest::closedMidAnswer()
{
    QFETCH(QByteArray, response);

    RawServer server(response);
    QVERIFY(server.isListening());
    RequestRunner runner;
    // The server shares this thread and answers from inside the event loop that AnswerOf runs.
    const ServiceAnswer answer = AnswerOf(runner, server.BaseUrl() + "/api.php" + Query);
    QVERIFY(!answer.ok);
    QCOMPARE(answer.reason, QStringLiteral("connection closed"));
    QVERIFY(answer.document.isEmpty());
}

void RequestRunnerTest::charset_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("document");

    // E9 alone is é in Latin-1 and not valid UTF-8, so a runner that ignored the header would give
    // U+FFFD.
    QTest::newRow("latin-1 in the header") << QByteArray("text/html; charset=iso-8859-1")
                                           << QByteArray("\xE9t\xE9") << QString::fromUtf8("été");
    QTest::newRow("quoted, upper case") << QByteArray("text/html;Charset=\"ISO-8859-1\"")
                                        << QByteArray("\xE9") << QString::fromUtf8("é");
    // Browsers read latin-1 labels as windows-1252.
    QTest::newRow("latin-1 label, windows-1252 byte")
        << QByteArray("text/plain; charset=latin1") << QByteArray("\x80") << QString::fromUtf8("€");
    QTest::newRow("other single-byte charset")
        << QByteArray("text/plain; charset=koi8-r") << QByteArray("\xD0\xD2\xC9")
        << QString::fromUtf8("при");
    QTest::newRow("meta charset") << QByteArray("text/html")
                                  << QByteArray("<meta charset=\"iso-8859-1\">\xE9")
                                  << QString::fromUtf8("<meta charset=\"iso-8859-1\">é");
    QTest::newRow("meta http-equiv")
        << QByteArray("text/html")
        << QByteArray("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                      "charset=windows-1252\">\x80")
        << QString::fromUtf8("<meta http-equiv=\"Content-Type\" content=\"text/html; "
                             "charset=windows-1252\">€");
    // C3 A9 is é in UTF-8 but two characters in Latin-1, so the result shows which declaration
    // won.
    QTest::newRow("header beats meta") << QByteArray("text/html; charset=utf-8")
                                       << QByteArray("<meta charset=\"iso-8859-1\">\xC3\xA9")
                                       << QString::fromUtf8("<meta charset=\"iso-8859-1\">é");
    // The mark overrides the header and is itself left out of the document.
    QTest::newRow("byte order mark beats header")
        << QByteArray("text/html; charset=iso-8859-1") << QByteArray("\xEF\xBB\xBF\xC3\xA9")
        << QString::fromUtf8("é");
    // The length is given because the data holds zero bytes, where the constructor would otherwise
    // stop. FF FE means little-endian, so 32 00 is the digit 2.
    QTest::newRow("UTF-16 with byte order mark")
        << QByteArray("text/html") << QByteArray("\xFF\xFE\x32\x00\x33\x00\x30\x00", 8)
        << QStringLiteral("230");
    QTest::newRow("nothing declared is UTF-8")
        << QByteArray("text/html") << QByteArray("\xC3\xA9") << QString::fromUtf8("é");
    // The fallback is UTF-8, as when nothing is declared, and the request still succeeds.
    QTest::newRow("unknown charset falls back") << QByteArray("text/html; charset=no-such-charset")
                                                << QByteArray("\xC3\xA9") << QString::fromUtf8("é");
    // FF cannot occur in UTF-8; it becomes U+FFFD and does not fail the request.
    QTest::newRow("broken UTF-8") << QByteArray("text/html; charset=utf-8") << QByteArray("2\xFF")
                                  << QString::fromUtf8("2\uFFFD");
}

void RequestRunnerTest::charset()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, document);

    HttpTestServer server;
    server.server().Get("/api.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(Text(body), Text(contentType));
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    const ServiceAnswer answer = AnswerOf(runner, server.BaseUrl() + "/api.php" + Query);
    QVERIFY2(answer.ok, qPrintable(answer.reason));
    QCOMPARE(answer.document, document);
}

void RequestRunnerTest::redirect_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reason"); // empty: followed

    QTest::newRow("relative") << "/target"
                              << "";
    QTest::newRow("absolute, same origin") << "{base}/target"
                                           << "";
    // /api.php leads to /hop and that one to /target, so the second redirect starts from a
    // redirected address.
    QTest::newRow("two hops") << "/hop"
                              << "";
    QTest::newRow("another port") << "{other}/target"
                                  << "redirected elsewhere";
    // Hosts are compared by name: localhost may well reach the same server, but the redirect must
    // still be refused.
    QTest::newRow("another host name") << "http://localhost:{port}/target"
                                       << "redirected elsewhere";
    QTest::newRow("another scheme") << "https://127.0.0.1:{port}/target"
                                    << "redirected elsewhere";
    QTest::newRow("not HTTP") << "ftp://127.0.0.1:{port}/target"
                              << "redirected elsewhere";
    // The address redirects to itself, so only a cap on the number of hops ends it.
    QTest::newRow("endless") << "/api.php"
                             << "too many redirects";
}

void RequestRunnerTest::redirect()
{
    QFETCH(QString, location);
    QFETCH(QString, reason);

    HttpTestServer server;
    HttpTestServer other;
    // Counted in the handlers: a followed redirect finishes only after them.
    std::atomic<int> arrived{0};
    std::atomic<int> arrivedElsewhere{0};
    server.server().Get("/target", [&](const httplib::Request&, httplib::Response& res) {
        ++arrived;
        res.set_content("arrived", "text/plain");
    });
    // Matches any path, so whatever request reached the second server would be counted.
    other.server().Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++arrivedElsewhere;
        res.set_content("arrived", "text/plain");
    });
    server.server().Get("/hop",
        [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/target", 301); });
    QVERIFY(server.Start() > 0);
    QVERIFY(other.Start() > 0);
    location.replace(QLatin1String("{other}"), other.BaseUrl());
    location = Expand(location, server);
    // Registered after Start because the location may need the port, which is known only then. No
    // request has been sent yet.
    server.server().Get("/api.php", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(location.toStdString());
    });

    RequestRunner runner;
    const ServiceAnswer answer = AnswerOf(runner, server.BaseUrl() + "/api.php" + Query);
    if (reason.isEmpty()) {
        QVERIFY2(answer.ok, qPrintable(answer.reason));
        QCOMPARE(answer.document, QStringLiteral("arrived"));
        QVERIFY(arrived.load() > 0);
    } else {
        QVERIFY(!answer.ok);
        QCOMPARE(answer.reason, reason);
        QVERIFY(answer.document.isEmpty());
        QCOMPARE(arrived.load(), 0);
        // Zero on both servers: the redirect was refused before any request went to its target,
        // not after the answer came back.
        QCOMPARE(arrivedElsewhere.load(), 0);
    }
}

void RequestRunnerTest::nothingCached()
{
    HttpTestServer server;
    std::atomic<int> served{0};
    server.server().Get("/api.php", [&](const httplib::Request&, httplib::Response& res) {
        // Both headers invite caching: an hour of freshness, and a tag for asking again
        // conditionally.
        res.set_header("Cache-Control", "public, max-age=3600");
        res.set_header("ETag", "\"same\"");
        res.set_content(std::to_string(++served), "text/plain");
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    const QString url = server.BaseUrl() + "/api.php" + Query;
    QCOMPARE(AnswerOf(runner, url).document, QStringLiteral("1"));
    // The body counts calls of the handler, so 2 means the server was asked again; a cached copy
    // would say 1.
    QCOMPARE(AnswerOf(runner, url).document, QStringLiteral("2"));
}

void RequestRunnerTest::connectionKeptAlive()
{
    HttpTestServer server;
    std::mutex mutex;
    std::vector<int> clientPorts;
    server.server().Get("/api.php", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        // The client's port identifies its TCP connection: a new connection would normally come
        // from another port.
        clientPorts.push_back(req.remote_port);
        res.set_content("1", "text/plain");
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    const QString url = server.BaseUrl() + "/api.php" + Query;
    for (int i = 0; i < 3; ++i)
        QVERIFY(AnswerOf(runner, url).ok);
    std::lock_guard lock(mutex);
    QCOMPARE(clientPorts.size(), size_t(3));
    QCOMPARE(clientPorts[1], clientPorts[0]);
    QCOMPARE(clientPorts[2], clientPorts[0]);
}

void RequestRunnerTest::busy()
{
    HttpTestServer server;
    server.server().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold("held");
        res.set_content("held", "text/plain");
    });
    server.server().Get("/quick", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("quick", "text/plain");
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    QVERIFY(!runner.Busy());

    const auto held = StartGet(runner, server.BaseUrl() + "/held" + Query);
    // Busy from the moment Get returns, before any event loop has run.
    QVERIFY(runner.Busy());

    bool busyWhileWaiting = false;
    // Fires from the event loop inside AnswerOf below, so it samples Busy() in the middle of a
    // wait.
    QTimer::singleShot(0, &runner, [&] { busyWhileWaiting = runner.Busy(); });
    QVERIFY(AnswerOf(runner, server.BaseUrl() + "/quick" + Query).ok);
    QVERIFY(busyWhileWaiting);
    // The held request is still under way: not idle yet.
    QVERIFY(runner.Busy());
    // A turn of the event loop lets any clean-up after the quick request run; it must not clear
    // the state while held is open.
    QCoreApplication::processEvents();
    QVERIFY(runner.Busy());

    server.Release("held");
    QTRY_COMPARE_WITH_TIMEOUT(held->calls, 1, WaitMs);
    QVERIFY(!runner.Busy());

    // A request on its own: not busy afterwards.
    QVERIFY(AnswerOf(runner, server.BaseUrl() + "/quick" + Query).ok);
    QVERIFY(!runner.Busy());
}

void RequestRunnerTest::destroyedRunner_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("callback pending") << false;
    QTest::newRow("waiting") << true;
}

void RequestRunnerTest::destroyedRunner()
{
    QFETCH(bool, waiting);

    HttpTestServer server;
    server.server().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        // Never released in this test: only the runner's destruction can bring the answer.
        server.Hold("held");
        res.set_content("held", "text/plain");
    });
    QVERIFY(server.Start() > 0);
    const QString url = server.BaseUrl() + "/held" + Query;

    auto* runner = new RequestRunner;
    ServiceAnswer answer;
    if (waiting) {
        // As when the window closes from a click handled inside the wait.
        QTimer::singleShot(0, [runner] { delete runner; });
        // The timer deletes the runner while this waits. The pending callback then gets its answer
        // from the destructor, which is what ends the loop.
        answer = AnswerOf(*runner, url);
    } else {
        const auto outcome = StartGet(*runner, url);
        delete runner;
        // Checked with no event loop in between: the destructor itself delivers the answer, unlike
        // CancelAll, which leaves it to the loop.
        QCOMPARE(outcome->calls, 1);
        answer = outcome->answer;
    }
    QVERIFY(!answer.ok);
    QCOMPARE(answer.reason, QStringLiteral("cancelled"));
}

// Answers go out as soon as curl is left, at the turn that read them: a
// callback that destroys the runner then still leaves every other request
// answered once.
void RequestRunnerTest::destroyedByCallback()
{
    HttpTestServer server;
    server.server().Get("/api.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("230", "text/plain");
    });
    QVERIFY(server.Start() > 0);
    const QString url = server.BaseUrl() + "/api.php" + Query;

    auto* runner = new RequestRunner;
    std::vector<ServiceAnswer> answers;
    const auto destroy = [&](const ServiceAnswer& answer) {
        answers.push_back(answer);
        // The pointer is cleared before the delete runs, so a callback made from inside the
        // destructor finds it null and takes keep, not a second delete.
        delete std::exchange(runner, nullptr);
    };
    const auto keep = [&](const ServiceAnswer& answer) { answers.push_back(answer); };
    // Either request may finish first; whichever does destroys the runner.
    runner->Get(url, [&](const ServiceAnswer& answer) { runner ? destroy(answer) : keep(answer); });
    runner->Get(url, [&](const ServiceAnswer& answer) { runner ? destroy(answer) : keep(answer); });
    QTRY_COMPARE_WITH_TIMEOUT(answers.size(), size_t(2), WaitMs);
    QVERIFY(!runner);
    // The first answer comes from the server, as nothing has cancelled anything yet.
    QVERIFY2(answers[0].ok, qPrintable(answers[0].reason));
    // The other was answered or cut off with its runner.
    QVERIFY(answers[1].ok || answers[1].reason == QStringLiteral("cancelled"));
    // Gives a duplicate callback the chance to appear.
    QCoreApplication::processEvents();
    QCOMPARE(answers.size(), size_t(2));
}

// A callback run at the end of the turn that read its answer is still
// inside the socket's notification: a wait of its own must hear the next
// answer all the same, not only its time limit.
void RequestRunnerTest::waitInsideCallback()
{
    HttpTestServer server;
    server.server().Get("/api.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("230", "text/plain");
    });
    // Answers only once the wait is under way, so that the answer comes
    // through the socket's notification, not along with the request.
    server.server().Get("/held", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold("held");
        res.set_content("held", "text/plain");
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    runner.SetTimeLimit(std::chrono::milliseconds(WaitMs));
    std::optional<ServiceAnswer> inner;
    const auto outer = std::make_shared<Outcome>();
    runner.Get(server.BaseUrl() + "/api.php" + Query, [&, outer](const ServiceAnswer& answer) {
        outer->answer = answer;
        // The timer can fire only once AnswerOf below runs its loop, so the release comes after
        // the wait has begun.
        QTimer::singleShot(0, [&] { server.Release("held"); });
        QElapsedTimer waited;
        waited.start();
        inner = AnswerOf(runner, server.BaseUrl() + "/held" + Query);
        // Far below the time limit: the answer came, not the limit.
        QVERIFY(waited.elapsed() < WaitMs / 2);
        // Counted last, so the outer check cannot pass before the inner wait has ended. A failed
        // QVERIFY above returns from the lambda early and leaves the count at 0.
        ++outer->calls;
    });
    // Twice the limit, which leaves time for an inner wait that runs to its own limit to end and
    // report its failure.
    QTRY_COMPARE_WITH_TIMEOUT(outer->calls, 1, 2 * WaitMs);
    QVERIFY2(outer->answer.ok, qPrintable(outer->answer.reason));
    QVERIFY(inner);
    QVERIFY2(inner->ok, qPrintable(inner->reason));
    QCOMPARE(inner->document, QStringLiteral("held"));
}

// A quick server may answer a request before its Get has returned. Each
// callback below starts the next request: none runs inside a Get, and one
// that waits in an event loop of its own for a request it started still
// hears the answer, not only its time limit.
void RequestRunnerTest::chainedRequests_data()
{
    QTest::addColumn<bool>("waitInside");
    QTest::newRow("each callback starts the next") << false;
    QTest::newRow("and waits for another meanwhile") << true;
}

void RequestRunnerTest::chainedRequests()
{
    QFETCH(bool, waitInside);
    HttpTestServer server;
    server.server().Get("/api.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("230", "text/plain");
    });
    QVERIFY(server.Start() > 0);
    const QString url = server.BaseUrl() + "/api.php" + Query;

    RequestRunner runner;
    runner.SetTimeLimit(std::chrono::milliseconds(WaitMs));
    constexpr int Links = 40;
    int answered = 0;
    bool insideGet = false;
    // Collected and checked at the end, since a QVERIFY inside a callback would only leave that
    // callback.
    QStringList faults;
    // A std::function because the callback starts the next link by calling it again by name.
    std::function<void()> next = [&] {
        const int link = answered;
        // True only while Get is on the stack; a callback that sees it set was run from inside
        // Get.
        insideGet = true;
        runner.Get(url, [&, link](const ServiceAnswer& answer) {
            if (insideGet)
                faults.append(QStringLiteral("%1: answered inside Get").arg(link));
            if (!answer.ok)
                faults.append(QStringLiteral("%1: %2").arg(link).arg(answer.reason));
            ++answered;
            if (waitInside) {
                QElapsedTimer waited;
                waited.start();
                const ServiceAnswer other = AnswerOf(runner, url);
                // The time limit is WaitMs, so an answer after more than half of it would point to
                // the limit and not to the socket.
                if (!other.ok || waited.elapsed() > WaitMs / 2)
                    faults.append(QStringLiteral("%1: the wait inside heard nothing").arg(link));
            }
            // The callback for link 39 brings the count to 40 and starts nothing more.
            if (answered < Links)
                next();
        });
        insideGet = false;
    };
    next();
    QTRY_COMPARE_WITH_TIMEOUT(answered, Links, 2 * WaitMs);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    QVERIFY(!runner.Busy());
}

void RequestRunnerTest::cancelAll_data()
{
    QTest::addColumn<bool>("waiting");
    QTest::newRow("callbacks pending") << false;
    QTest::newRow("inside a wait") << true;
}

void RequestRunnerTest::cancelAll()
{
    QFETCH(bool, waiting);

    SilentServer silent;
    QVERIFY(silent.isListening());
    HttpTestServer server;
    server.server().Get("/api.php", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("230", "text/plain");
    });
    QVERIFY(server.Start() > 0);

    RequestRunner runner;
    // Far beyond the waits below: only CancelAll may close the connections.
    runner.SetTimeLimit(std::chrono::milliseconds(4 * WaitMs));
    const QString url = silent.BaseUrl() + "/api.php" + Query;
    const auto first = StartGet(runner, url);
    const auto second = StartGet(runner, url);
    // Both connections must be open first, or the check for zero further down would pass without
    // any having been closed.
    QTRY_COMPARE_WITH_TIMEOUT(silent.Open(), 2, WaitMs);

    if (waiting) {
        // Cancels from inside the wait, with three requests under way: the two above and the one
        // being waited for.
        QTimer::singleShot(0, &runner, [&] { runner.CancelAll(); });
        const ServiceAnswer answer = AnswerOf(runner, url);
        QCOMPARE(answer.reason, QStringLiteral("cancelled"));
    } else {
        runner.CancelAll();
        QCOMPARE(first->calls, 0); // from the event loop, as always
    }
    QTRY_COMPARE_WITH_TIMEOUT(first->calls + second->calls, 2, WaitMs);
    for (const auto& outcome : {first, second}) {
        QVERIFY(!outcome->answer.ok);
        QCOMPARE(outcome->answer.reason, QStringLiteral("cancelled"));
    }
    // Seen from the server's side: cancelling closes the connections, not only the requests.
    QTRY_COMPARE_WITH_TIMEOUT(silent.Open(), 0, WaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!runner.Busy(), WaitMs);

    // Nothing is left behind that would spoil the next request.
    const ServiceAnswer next = AnswerOf(runner, server.BaseUrl() + "/api.php" + Query);
    QVERIFY2(next.ok, qPrintable(next.reason));
    QCOMPARE(next.document, QStringLiteral("230"));
}

void RequestRunnerTest::hostileService_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("unit"); // sent again and again after the head
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("reason");

    // Limits far beyond the waits below: a flood must be cut by its size.
    const int longLimit = 4 * WaitMs;
    // Has no blank line at its end, so each row decides whether the headers ever finish.
    const QByteArray ok("HTTP/1.1 200 OK\r\n");
    // With neither a length nor chunks the body lasts until the connection closes, so only the
    // size can end it early.
    QTest::newRow("endless body") << ok + "Content-Type: text/plain\r\n\r\n"
                                  << QByteArray(64 * 1024, 'x') << longLimit << "answer too large";
    // Hexadecimal 10000 is 65536, the size of the body that follows, so every unit is a valid
    // chunk and the stream never breaks the protocol.
    QTest::newRow("endless chunks") << ok + "Transfer-Encoding: chunked\r\n\r\n"
                                    << "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n"
                                    << longLimit << "answer too large";
    // The headers never end, so a limit on the body alone would not stop this.
    QTest::newRow("endless header lines") << ok << "X-Filler: " + QByteArray(1000, 'x') + "\r\n"
                                          << longLimit << "answer too large";
    // No line break is ever sent, so the limit must also hold while a single line is still
    // growing.
    QTest::newRow("one endless header line")
        << ok + "X-Filler: " << QByteArray(64 * 1024, 'x') << longLimit << "answer too large";
    // Ten bytes are announced and none sent; the empty unit makes the server hold the connection,
    // so only time can end it.
    QTest::newRow("hangs after the headers") << ok + "Content-Length: 10\r\n\r\n"
                                             << QByteArray() << 500 << "timed out";
}

// A service that floods or hangs costs one request its limit and nothing
// more: the connection is closed at once, nothing more is read, and another
// runner's request goes through meanwhile.
void RequestRunnerTest::hostileService()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, unit);
    QFETCH(int, limitMs);
    QFETCH(QString, reason);

    FloodServer flood(head.toStdString(), unit.toStdString());
    QVERIFY(flood.Listening());
    HttpTestServer server;
    server.server().Get("/api.php", [&](const httplib::Request&, httplib::Response& res) {
        server.Hold("flooding");
        res.set_content("230", "text/plain");
    });
    QVERIFY(server.Start() > 0);
    // The other request is answered only once the flood is under way.
    flood.OnFlooding([&] { server.Release("flooding"); });

    // Two runners, as one flooded request must not delay the other's.
    RequestRunner readings;
    readings.SetTimeLimit(std::chrono::milliseconds(limitMs));
    RequestRunner commands;
    // Sent only after OnFlooding, because the flood's thread reads that callback without a lock.
    const auto flooded = StartGet(readings, flood.BaseUrl() + "/api.php" + Query);
    const auto command = StartGet(commands, server.BaseUrl() + "/api.php" + Query);

    QTRY_COMPARE_WITH_TIMEOUT(command->calls, 1, WaitMs);
    QVERIFY2(command->answer.ok, qPrintable(command->answer.reason));
    QCOMPARE(command->answer.document, QStringLiteral("230"));

    QTRY_COMPARE_WITH_TIMEOUT(flooded->calls, 1, WaitMs);
    QVERIFY(!flooded->answer.ok);
    QCOMPARE(flooded->answer.reason, reason);
    // Set by the flood's thread, so it may lag behind the runner's answer.
    QTRY_VERIFY_WITH_TIMEOUT(flood.ClientClosed(), WaitMs);
    // What was read, plus what the two sockets' buffers could hold.
    QVERIFY2(flood.BytesSent() < 8 * 1024 * 1024, qPrintable(QString::number(flood.BytesSent())));
}

void RequestRunnerTest::secureConnection_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("trustTestAuthority");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<QString>("reason"); // empty: answered

    QTest::newRow("certificate for the host") << "localhost" << true << false << "";
    // The same server, asked by its address: the certificate names only "localhost".
    QTest::newRow("wrong host name")
        << "127.0.0.1" << true << false
        << "secure connection failed: the certificate is not for this host";
    QTest::newRow("authority not trusted")
        << "localhost" << false << false
        << "secure connection failed: the certificate is not trusted";
    // A trusted authority signed it, so the dates are the only thing wrong.
    QTest::newRow("expired") << "localhost" << true << true
                             << "secure connection failed: the certificate is out of date";
    // Untrusted and expired: the missing trust is what matters.
    QTest::newRow("expired, authority not trusted")
        << "localhost" << false << true
        << "secure connection failed: the certificate is not trusted";
}

void RequestRunnerTest::secureConnection()
{
    QFETCH(QString, host);
    QFETCH(bool, trustTestAuthority);
    QFETCH(bool, expired);
    QFETCH(QString, reason);

    // Declared first so that its files are removed last, after the server and runner that use
    // them.
    TestCertificates certificates;
    QVERIFY(certificates.Make(expired));
    TlsServer server(certificates);
    const int port = server.Start();
    QVERIFY(port > 0);

    RequestRunner runner;
    // Without this the runner does not know the authority, which was made only moments ago.
    if (trustTestAuthority)
        runner.SetCaFile(certificates.CaFile());
    const ServiceAnswer answer =
        AnswerOf(runner, QStringLiteral("https://%1:%2/api.php").arg(host).arg(port) + Query);
    if (reason.isEmpty()) {
        QVERIFY2(answer.ok, qPrintable(answer.reason));
        QCOMPARE(answer.document, QStringLiteral("230"));
        return;
    }
    QVERIFY(!answer.ok);
    QCOMPARE(answer.reason, reason);
    QVERIFY(answer.document.isEmpty());
}

TOLVANE_CORE_TEST_MAIN(RequestRunnerTest)
#include "RequestRunnerTest.moc"
