#include "OndrixCore/Foundation/URLSessionTransport.h"

#include "OndrixCore/Foundation/Mutex.h"
#include "OndrixCore/Foundation/Text.h"
#include "OndrixCore/Foundation/TransportError.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <curl/curl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace ondrix {

namespace detail {

struct Transfer;

struct Command
{
    enum class Kind { add, cancel, resume };
    Kind kind;
    std::shared_ptr<Transfer> transfer;
};

struct TransportLoop
{
    Mutex mutex;
    std::vector<Command> commands ONDRIX_GUARDED_BY(mutex);
    // Once set, `multi` is gone.
    bool closed ONDRIX_GUARDED_BY(mutex) = false;
    // The I/O thread's own; others only wake it, under the lock and while not `closed`.
    CURLM *multi = nullptr;

    // Queues a command for the I/O thread and wakes it. Returns false once the loop has stopped.
    bool post(Command command)
    {
        MutexLock lock(mutex);
        if (closed)
            return false;
        commands.push_back(std::move(command));
        // Under the lock so the multi handle cannot be cleaned up meanwhile; the wake-up is a
        // non-blocking write to curl's own socket pair.
        curl_multi_wakeup(multi);
        return true;
    }
};

// One request in flight. The callbacks' fields are touched only by the I/O thread; what the
// waiting caller reads is handed over under `mutex`.
struct Transfer
{
    enum class Mode { whole, lines };

    Mode mode = Mode::whole;
    std::weak_ptr<TransportLoop> loop;
    CURL *easy = nullptr;
    curl_slist *headerList = nullptr;
    std::string requestBody; // curl reads it in place
    std::optional<size_t> maxBodyBytes;
    std::optional<size_t> maxErrorBodyBytes; // lines mode
    std::atomic<bool> cancelRequested{false};
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // I/O thread only.
    std::vector<std::string> headLines; // raw lines of the latest response head
    bool headSeen = false;              // the final head has been handed over
    std::string body;                   // whole mode
    LineSplitter lines;                 // lines mode: bytes not yet handed to the reader
    bool paused = false;                // lines mode: held back until the reader catches up
    bool tooLarge = false;
    size_t errorBodyBytes = 0; // lines mode: bytes of an error answer's body taken so far
    bool errorBodyCut = false; // lines mode: the transfer was ended at maxErrorBodyBytes
    bool followsRedirects = true;
    std::optional<LineSender> sender; // lines mode

    Mutex mutex;
    std::condition_variable_any condition;
    bool headReady ONDRIX_GUARDED_BY(mutex) = false;
    bool finished ONDRIX_GUARDED_BY(mutex) = false;
    int64_t statusCode ONDRIX_GUARDED_BY(mutex) = 0;
    std::map<std::string, std::string> headers ONDRIX_GUARDED_BY(mutex);
    std::string resultBody ONDRIX_GUARDED_BY(mutex);
    // TransportError or Cancelled.
    std::exception_ptr error ONDRIX_GUARDED_BY(mutex);

    ~Transfer()
    {
        if (easy)
            curl_easy_cleanup(easy);
        curl_slist_free_all(headerList);
    }

    long responseCode() const
    {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }

    void markHead()
    {
        headSeen = true;
        auto map = URLSessionTransport::headers(headLines);
        const long code = responseCode();
        {
            MutexLock lock(mutex);
            headReady = true;
            statusCode = code;
            headers = std::move(map);
        }
        condition.notify_all();
    }

    // Hands the complete lines read so far to the reader, all in one batch.
    void publishLines()
    {
        if (!sender || !lines.hasLines())
            return;
        LineBatch batch = sender->spareBatch();
        lines.take(batch);
        sender->push(std::move(batch));
    }

    // Whether the reader has fallen so far behind that the network read must wait for it.
    bool mustHoldBack()
    {
        if (sender->bufferedBytesHint() + lines.byteCount() < LineChannel::kBufferedBytesLimit)
            return false;
        publishLines(); // what is complete goes to the reader first, so it has something to read
        return sender->holdBack();
    }

    // Hands the outcome to the waiting caller and, once the head was out, to the line stream.
    void finish(std::exception_ptr failure)
    {
        if (!failure && !headSeen)
            markHead(); // a response without a blank line after its head, or without a head
        if (mode == Mode::lines && headSeen && sender) {
            // Complete lines always reach the reader; an unfinished last line only when the
            // body ended normally (a last line without LF), not when the read broke off.
            LineBatch batch = sender->spareBatch();
            if (failure)
                lines.take(batch);
            else
                lines.finish(batch);
            sender->push(std::move(batch));
            sender->finish(std::exchange(failure, nullptr)); // the consumer's alone from now on
        }
        sender.reset();
        auto map = URLSessionTransport::headers(headLines);
        const long code = responseCode();
        {
            MutexLock lock(mutex);
            finished = true;
            error = std::move(failure);
            if (mode == Mode::whole) {
                statusCode = code;
                headers = std::move(map);
                resultBody = std::move(body);
            }
        }
        condition.notify_all();
    }
};

} // namespace detail

namespace {

using detail::Command;
using detail::Transfer;
using detail::TransportLoop;

void requestCancel(const std::weak_ptr<Transfer> &weak)
{
    auto transfer = weak.lock();
    if (!transfer)
        return;
    transfer->cancelRequested = true;
    // A loop that has closed has already ended every transfer as cancelled.
    if (auto loop = transfer->loop.lock())
        loop->post({Command::Kind::cancel, transfer});
}

void requestResume(const std::weak_ptr<Transfer> &weak)
{
    if (auto transfer = weak.lock()) {
        if (auto loop = transfer->loop.lock())
            loop->post({Command::Kind::resume, transfer});
    }
}

std::string sizeText(size_t bytes)
{
    constexpr size_t kMiB = 1024 * 1024;
    if (bytes >= kMiB && bytes % kMiB == 0)
        return std::to_string(bytes / kMiB) + " MiB (" + std::to_string(bytes) + " bytes)";
    return std::to_string(bytes) + " bytes";
}

TransportError errorFor(CURLcode code, const char *errorBuffer)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return TransportError(TransportErrorCode::timedOut);
    case CURLE_COULDNT_CONNECT:
        return TransportError(TransportErrorCode::cannotConnectToHost);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return TransportError(TransportErrorCode::cannotFindHost);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return TransportError(TransportErrorCode::secureConnectionFailed);
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return TransportError(TransportErrorCode::networkConnectionLost);
    case CURLE_ABORTED_BY_CALLBACK:
        return TransportError(TransportErrorCode::cancelled);
    default:
        break;
    }
    const std::string detail =
        errorBuffer && errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return TransportError(TransportErrorCode::other, "The request failed: " + detail);
}

bool isTokenCharacter(unsigned char c)
{
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

bool isToken(const std::string &text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return isTokenCharacter(static_cast<unsigned char>(c));
    });
}

bool hasLineBreakOrNul(const std::string &text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t total = size * count;
    if (transfer->headSeen)
        return total; // trailers after the body
    std::string_view line(data, total);
    if (line.starts_with("HTTP/")) {
        transfer->headLines.clear(); // a new response: an interim or redirect head came before
        transfer->headLines.emplace_back(line);
        return total;
    }
    if (line != "\r\n" && line != "\n") {
        transfer->headLines.emplace_back(line);
        return total;
    }
    const long code = transfer->responseCode();
    if (code >= 100 && code < 200)
        return total; // interim response; the real head follows
    if (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) {
        const bool hasLocation = std::any_of(
            transfer->headLines.begin(), transfer->headLines.end(),
            [](const std::string &l) { return lowerASCII(l.substr(0, 9)) == "location:"; });
        if (hasLocation && transfer->followsRedirects)
            return total; // curl follows it; the head that counts is the next one
    }
    transfer->markHead();
    return total;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t total = size * count;
    if (!transfer->headSeen)
        transfer->markHead();
    if (transfer->mode == Transfer::Mode::whole) {
        if (transfer->maxBodyBytes && transfer->body.size() + total > *transfer->maxBodyBytes) {
            transfer->tooLarge = true;
            return 0; // aborts the transfer
        }
        transfer->body.append(data, total);
        return total;
    }
    // A reader that has fallen behind holds the read back: curl keeps these bytes and hands
    // them over again once the transfer is resumed.
    if (transfer->sender && transfer->mustHoldBack()) {
        transfer->paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    std::string_view rest(data, total);
    bool cut = false;
    if (transfer->maxErrorBodyBytes) {
        const long status = transfer->responseCode();
        if (status < 200 || status > 299) {
            const size_t left = *transfer->maxErrorBodyBytes - transfer->errorBodyBytes;
            if (rest.size() >= left) {
                rest = rest.substr(0, left);
                cut = true;
            }
            transfer->errorBodyBytes += rest.size();
        }
    }
    // The lines collect here and go to the reader together after curl's read (runLoop), or
    // as soon as a batch's worth has come in.
    transfer->lines.append(rest);
    if (transfer->lines.byteCount() >= LineChannel::kBatchBytes)
        transfer->publishLines();
    if (cut) {
        // Ends the transfer here; it is reported as a body that ended, not as a failure.
        transfer->errorBodyCut = true;
        return CURL_WRITEFUNC_ERROR;
    }
    return total;
}

// curl's no-proxy list for every request: the environment's own (no_proxy, else NO_PROXY, as
// curl reads them) with this computer's addresses added. A request to a local server never goes
// through a proxy: a key meant for it would reach the proxy in clear, and a proxy on another
// computer cannot reach this one's servers at all. Read per request, like curl's own proxy
// variables.
std::string noProxyList()
{
    constexpr std::string_view kLoopback = "localhost,127.0.0.0/8,::1";
    const char *own = std::getenv("no_proxy");
    if (!own)
        own = std::getenv("NO_PROXY");
    const std::string list = own ? trimmingWhitespaceAndNewlines(own) : std::string();
    // "*" stands alone: it already keeps every request off the proxy.
    if (list.empty() || list == "*")
        return list.empty() ? std::string(kLoopback) : list;
    return list + "," + std::string(kLoopback);
}

std::shared_ptr<Transfer> makeTransfer(const HTTPRequest &request, Transfer::Mode mode,
                                       const std::shared_ptr<TransportLoop> &loop)
{
    if (!isToken(request.method))
        throw TransportError(TransportErrorCode::other, "The request method is not valid.");
    auto transfer = std::make_shared<Transfer>();
    transfer->mode = mode;
    transfer->loop = loop;
    transfer->maxBodyBytes = request.maxBodyBytes;
    transfer->maxErrorBodyBytes = request.maxErrorBodyBytes;
    transfer->requestBody = request.body;
    transfer->easy = curl_easy_init();
    if (!transfer->easy)
        throw std::bad_alloc();

    bool hasExpect = false;
    bool carriesCredentials = false;
    for (const auto &[name, value] : request.headers) {
        // A line break here would let the caller's data write extra header lines.
        if (!isToken(name) || hasLineBreakOrNul(value))
            throw TransportError(TransportErrorCode::other,
                                 "The request has an invalid header field.");
        const auto lowerName = lowerASCII(name);
        hasExpect = hasExpect || lowerName == "expect";
        carriesCredentials = carriesCredentials || lowerName == "authorization" ||
                             lowerName == "x-api-key" || lowerName == "proxy-authorization" ||
                             lowerName == "cookie";
        // curl drops "Name:" with nothing after it; "Name;" sends the empty value.
        const std::string line = value.empty() ? name + ";" : name + ": " + value;
        transfer->headerList = curl_slist_append(transfer->headerList, line.c_str());
    }
    if (!hasExpect) // no 100-continue round trip before large bodies
        transfer->headerList = curl_slist_append(transfer->headerList, "Expect:");

    CURL *easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.string().c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxyList().c_str()); // curl keeps a copy
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl would repeat a key header such as x-api-key to whatever host a redirect names.
    // Services that take a key answer directly, so their requests get the 3xx itself.
    transfer->followsRedirects = !carriesCredentials;
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, transfer->followsRedirects ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headerList);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorBuffer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    // A streamed body is paused whenever its reader falls behind. Over HTTP/1.1 a pause simply
    // stops reading the socket and TCP holds the sender back; pausing and resuming one stream of
    // an HTTP/2 connection has left transfers stalled in more than one libcurl release, and a
    // stalled reply would never end (a paused transfer has no idle time-out).
    if (mode == Transfer::Mode::lines)
        curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        if (request.method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.method == "POST" || !request.body.empty()) {
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(transfer->requestBody.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, transfer->requestBody.data());
        }
    }

    // An idle time-out: connecting may take this long, and the exchange may stall this long
    // (less than one byte a second), but a reply that keeps flowing is never cut.
    const double timeout = request.timeoutSeconds;
    if (std::isfinite(timeout) && timeout > 0) {
        const double clamped = std::min(timeout, 1e6);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                         static_cast<long>(std::ceil(clamped * 1000)));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                         std::max(1L, static_cast<long>(std::ceil(clamped))));
    }
    return transfer;
}

std::exception_ptr cancelledError()
{
    return std::make_exception_ptr(Cancelled());
}

void runLoop(std::stop_token stop, std::shared_ptr<TransportLoop> loop)
{
    std::unordered_map<CURL *, std::shared_ptr<Transfer>> active;
    while (!stop.stop_requested()) {
        std::vector<Command> commands;
        {
            MutexLock lock(loop->mutex);
            commands.swap(loop->commands);
        }
        for (Command &command : commands) {
            Transfer &transfer = *command.transfer;
            if (command.kind == Command::Kind::add) {
                if (transfer.cancelRequested) {
                    transfer.finish(cancelledError());
                } else if (curl_multi_add_handle(loop->multi, transfer.easy) != CURLM_OK) {
                    transfer.finish(std::make_exception_ptr(TransportError(
                        TransportErrorCode::other, "The request failed: could not start it.")));
                } else {
                    active.emplace(transfer.easy, command.transfer);
                }
            } else if (auto it = active.find(transfer.easy); it == active.end()) {
                continue; // already over
            } else if (command.kind == Command::Kind::resume) {
                if (transfer.paused) {
                    transfer.paused = false;
                    // May hand over the bytes curl kept at once, through onBody.
                    curl_easy_pause(transfer.easy, CURLPAUSE_CONT);
                }
            } else {
                // Removing an unfinished transfer closes its connection, paused or not: the
                // server sees the reader go away at once.
                curl_multi_remove_handle(loop->multi, transfer.easy);
                active.erase(it);
                transfer.finish(cancelledError());
            }
        }

        int running = 0;
        curl_multi_perform(loop->multi, &running);
        // Every line of this round of reads goes to its reader in one batch per transfer.
        for (auto &[easy, transfer] : active)
            transfer->publishLines();
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(loop->multi, &queued)) {
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL *easy = message->easy_handle;
            const CURLcode result = message->data.result;
            auto it = active.find(easy);
            if (it == active.end())
                continue;
            std::shared_ptr<Transfer> transfer = std::move(it->second);
            active.erase(it);
            curl_multi_remove_handle(loop->multi, easy);
            std::exception_ptr failure;
            if (transfer->tooLarge)
                failure = std::make_exception_ptr(
                    TransportError(TransportErrorCode::responseTooLarge,
                                   "The response is larger than the limit of " +
                                       sizeText(*transfer->maxBodyBytes) + "."));
            else if (result != CURLE_OK && !transfer->errorBodyCut)
                failure = std::make_exception_ptr(errorFor(result, transfer->errorBuffer));
            transfer->finish(std::move(failure));
        }

        // Sleeps until a socket is ready, a curl timer is due or a command wakes it.
        curl_multi_poll(loop->multi, nullptr, 0, 1000, nullptr);
    }

    std::vector<Command> leftover;
    {
        MutexLock lock(loop->mutex);
        loop->closed = true;
        leftover.swap(loop->commands);
    }
    for (Command &command : leftover) {
        if (command.kind == Command::Kind::add)
            command.transfer->finish(cancelledError());
    }
    for (auto &[easy, transfer] : active) {
        curl_multi_remove_handle(loop->multi, easy);
        transfer->finish(cancelledError());
    }
    active.clear();
    curl_multi_cleanup(loop->multi);
    loop->multi = nullptr;
}

} // namespace

URLSessionTransport::URLSessionTransport() : m_loop(std::make_shared<TransportLoop>())
{
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    m_loop->multi = curl_multi_init();
    if (!m_loop->multi)
        throw std::bad_alloc();
    m_threads.start([loop = m_loop](std::stop_token stop) { runLoop(stop, loop); }, m_stop);
}

URLSessionTransport::~URLSessionTransport()
{
    shutdown();
}

void URLSessionTransport::shutdown()
{
    std::call_once(m_shutdown, [this] {
        // The stop first, then the wake-up, so the woken thread sees the stop.
        m_stop.request_stop();
        {
            MutexLock lock(m_loop->mutex);
            if (!m_loop->closed)
                curl_multi_wakeup(m_loop->multi);
        }
        m_threads.stopAll();
    });
}

HTTPResponse URLSessionTransport::send(const HTTPRequest &request, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    auto transfer = makeTransfer(request, Transfer::Mode::whole, m_loop);
    if (!m_loop->post({Command::Kind::add, transfer}))
        throw Cancelled(); // the transport has shut down; nothing would ever answer

    std::weak_ptr<Transfer> weak = transfer;
    // Registered after the add, so a cancel it posts always comes after the add.
    std::stop_callback onStop(stop, [weak] { requestCancel(weak); });

    MutexLock lock(transfer->mutex);
    transfer->condition.wait(lock,
                             [&]() ONDRIX_REQUIRES(transfer->mutex) { return transfer->finished; });
    // Moved out, so the error object is never shared with the I/O thread.
    if (auto error = std::exchange(transfer->error, nullptr))
        std::rethrow_exception(error);
    return HTTPResponse{transfer->statusCode, std::move(transfer->headers),
                        std::move(transfer->resultBody)};
}

HTTPLineStream URLSessionTransport::streamLines(const HTTPRequest &request, std::stop_token stop)
{
    if (stop.stop_requested())
        throw Cancelled();
    auto transfer = makeTransfer(request, Transfer::Mode::lines, m_loop);
    std::weak_ptr<Transfer> weak = transfer;
    LineChannel lines;
    // The hooks are set before the I/O thread sees the transfer, whose sender is its alone
    // from then on. A stop requested meanwhile marks the transfer cancelled, which the I/O
    // thread honours when it adds it.
    const LineSender sender = lines.sender();
    // The stop callback must live as long as the stream, so the stream's termination hook
    // owns it; the hook also ends the read when the consumer stops or drops the stream.
    auto onStop = std::make_shared<std::stop_callback<std::function<void()>>>(
        stop, std::function<void()>([weak] { requestCancel(weak); }));
    sender.onTermination([weak, onStop](ChannelTermination why) {
        if (why == ChannelTermination::cancelled)
            requestCancel(weak);
    });
    sender.onResume([weak] { requestResume(weak); });
    transfer->sender = sender;
    if (!m_loop->post({Command::Kind::add, transfer}))
        throw Cancelled(); // the transport has shut down; nothing would ever answer

    MutexLock lock(transfer->mutex);
    transfer->condition.wait(lock, [&]() ONDRIX_REQUIRES(transfer->mutex) {
        return transfer->headReady || transfer->finished;
    });
    if (!transfer->headReady)
        std::rethrow_exception(std::exchange(transfer->error, nullptr));
    HTTPLineStream stream{transfer->statusCode, transfer->headers, std::move(lines)};
    return stream;
}

std::map<std::string, std::string>
URLSessionTransport::headers(const std::vector<std::string> &rawLines)
{
    std::map<std::string, std::string> result;
    auto trim = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                                 text.back() == '\n'))
            text.remove_suffix(1);
        return text;
    };
    std::string *last = nullptr;
    for (const std::string &raw : rawLines) {
        std::string_view line(raw);
        if (line.starts_with("HTTP/"))
            continue;
        if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            // A folded continuation of the previous field.
            auto more = trim(line);
            if (last && !more.empty())
                *last += " " + std::string(more);
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            last = nullptr;
            continue;
        }
        std::string name = lowerASCII(std::string(trim(line.substr(0, colon))));
        std::string &slot = result[name];
        slot = std::string(trim(line.substr(colon + 1)));
        last = &slot;
    }
    return result;
}

} // namespace ondrix
