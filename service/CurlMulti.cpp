#include "CurlMulti.h"

#include <QSocketNotifier>

#include <libssh2.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <utility>

// Turning a notifier on or off wakes the event loop, so a connection
// resting between two requests stays watched for reading: should the
// server close it meanwhile, watching stops then. curl tells of every
// connection socket it opens and closes, so none is watched after its close.
struct CurlMulti::Watch {
    explicit Watch(curl_socket_t socket)
    {
        read.setSocket(socket);
        write.setSocket(socket);
    }
    QSocketNotifier read{QSocketNotifier::Read};
    QSocketNotifier write{QSocketNotifier::Write};
    bool connection = false; // opened by curl for a connection, not yet closed
    bool wanted = false; // curl waits for it to become readable
};

namespace {
// Readings of a few chargers go out at once; beyond that a handle is made.
constexpr std::size_t MaxSpares = 4;
} // namespace

CurlMulti::CurlMulti(Finished finished, Left left, QObject* parent)
    : QObject(parent)
    , finished_(std::move(finished))
    , left_(std::move(left))
{
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { Act(CURL_SOCKET_TIMEOUT, 0, true); });
}

void CurlMulti::Open()
{
    // Once per process, before the first handle; never undone, as other
    // parts of the process may still use the library. Not before the first
    // request: the library's set-up costs tens of milliseconds that the
    // window's first showing should not wait for.
    static const CURLcode initialised = [] {
        // libcurl starts libssh2, which starts OpenSSL at once: 1.5 MiB for
        // SSH, which requests here never speak. Started first without its
        // crypto library, libssh2 leaves OpenSSL alone (it starts itself
        // when first used).
        libssh2_init(LIBSSH2_INIT_NO_CRYPTO);
        return curl_global_init(CURL_GLOBAL_DEFAULT);
    }();
    Q_UNUSED(initialised);

    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &CurlMulti::OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multi_, CURLMOPT_TIMERFUNCTION, &CurlMulti::OnTimer);
    curl_multi_setopt(multi_, CURLMOPT_TIMERDATA, this);
}

CurlMulti::~CurlMulti()
{
    // Closes the connections kept for reuse, through OnClose.
    if (multi_)
        curl_multi_cleanup(multi_);
    for (CURL* easy : spares_)
        curl_easy_cleanup(easy);
    watches_.clear();
}

CURL* CurlMulti::NewTransfer(bool* fresh)
{
    if (!multi_)
        Open();
    // Sequential requests then cost no allocation of a handle, and no
    // setting of the options they share.
    *fresh = spares_.empty();
    if (!*fresh) {
        CURL* easy = spares_.back();
        spares_.pop_back();
        return easy;
    }
    CURL* easy = curl_easy_init();
    if (easy) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &CurlMulti::OnOpen);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &CurlMulti::OnClose);
        curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    }
    return easy;
}

bool CurlMulti::Add(CURL* easy)
{
    if (curl_multi_add_handle(multi_, easy) != CURLM_OK)
        return false;
    // curl would start the transfer when its timer fires on the next turn
    // of the event loop; starting it now saves that turn.
    Act(CURL_SOCKET_TIMEOUT, 0, false);
    return true;
}

void CurlMulti::Remove(CURL* easy)
{
    curl_multi_remove_handle(multi_, easy);
}

void CurlMulti::Release(CURL* easy)
{
    curl_multi_remove_handle(multi_, easy);
    if (spares_.size() >= MaxSpares) {
        curl_easy_cleanup(easy);
        return;
    }
    spares_.push_back(easy);
}

int CurlMulti::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    static_cast<CurlMulti*>(self)->WatchSocket(socket, what);
    return 0;
}

int CurlMulti::OnTimer(CURLM*, long timeoutMs, void* self)
{
    // Called from inside curl, which must not be entered again from here:
    // even a timeout of 0 goes through the event loop.
    QTimer& timer = static_cast<CurlMulti*>(self)->timer_;
    if (timeoutMs < 0)
        timer.stop();
    else
        timer.start(int(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

curl_socket_t CurlMulti::OnOpen(void* self, curlsocktype, curl_sockaddr* address)
{
    const int socket =
        ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket < 0)
        return CURL_SOCKET_BAD;
    static_cast<CurlMulti*>(self)->WatchFor(socket).connection = true;
    return socket;
}

int CurlMulti::OnClose(void* self, curl_socket_t socket)
{
    auto& watches = static_cast<CurlMulti*>(self)->watches_;
    if (const auto found = watches.find(socket); found != watches.end()) {
        Watch& watch = *found->second;
        watch.read.setEnabled(false);
        watch.write.setEnabled(false);
        watch.connection = false;
        watch.wanted = false;
    }
    return ::close(socket);
}

CurlMulti::Watch& CurlMulti::WatchFor(curl_socket_t socket)
{
    auto found = watches_.find(socket);
    if (found == watches_.end()) {
        auto watch = std::make_unique<Watch>(socket);
        connect(
            &watch->read, &QSocketNotifier::activated, this, [this, socket] { Readable(socket); });
        connect(&watch->write, &QSocketNotifier::activated, this,
            [this, socket] { Act(socket, CURL_CSELECT_OUT, true); });
        found = watches_.emplace(socket, std::move(watch)).first;
    }
    return *found->second;
}

void CurlMulti::WatchSocket(curl_socket_t socket, int what)
{
    // Notifiers are only ever disabled here: this may run inside one of
    // their own signals.
    Watch& watch = WatchFor(socket);
    if (what == CURL_POLL_REMOVE) {
        watch.wanted = false;
        watch.write.setEnabled(false);
        if (!watch.connection)
            watch.read.setEnabled(false);
        return;
    }
    watch.wanted = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    watch.read.setEnabled(watch.wanted || (watch.read.isEnabled() && watch.connection));
    watch.write.setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void CurlMulti::Readable(curl_socket_t socket)
{
    Watch& watch = WatchFor(socket);
    if (!watch.wanted) {
        // A resting connection closed by the server, or sent something
        // unasked: curl finds out when it next tries to use it.
        watch.read.setEnabled(false);
        return;
    }
    Act(socket, CURL_CSELECT_IN, true);
}

void CurlMulti::Act(curl_socket_t socket, int events, bool fromLoop)
{
    int running = 0;
    curl_multi_socket_action(multi_, socket, events, &running);
    const bool outer = std::exchange(fromLoop_, fromLoop);
    ReportFinished();
    fromLoop_ = outer;
    // Last: what Left runs may destroy this.
    if (fromLoop && left_)
        left_();
}

void CurlMulti::ReportFinished()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg == CURLMSG_DONE)
            finished_(message->easy_handle, message->data.result);
    }
}
