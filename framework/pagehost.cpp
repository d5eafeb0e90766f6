#include "pagehost.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace fw {

namespace {

// Compares without stopping at the first difference.
bool same_token(const std::string& given, const std::string& expected) {
  if (given.size() != expected.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < given.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return diff == 0;
}

std::string json_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The service page scripts go first into <head>, so they run before the page's code.
std::string with_page_scripts(std::string html) {
  static const std::regex head("<head(\\s[^>]*)?>", std::regex::icase);
  const std::string tag = std::string("<script src=\"") + kPageScriptsPath + "\"></script>";
  std::smatch m;
  if (std::regex_search(html, m, head)) {
    html.insert(static_cast<std::size_t>(m.position(0) + m.length(0)), tag);
  } else {
    html.insert(0, tag);
  }
  return html;
}

// Limits that keep a slow, endless or oversized request from holding the host.
constexpr std::size_t kMaxBodyBytes = 64u << 20;
constexpr std::size_t kMaxConnections = 256;   // each has its own thread; more wait their turn
constexpr std::size_t kMaxEventStreams = 64;   // so streams leave connections to the calls
constexpr std::size_t kMaxPages = 4096;        // pages open at once (each /page until its /closed)
constexpr int kReadTimeoutSeconds = 5;         // for each read
constexpr auto kRequestReadLimit = std::chrono::seconds(30);  // for a request's head and body together
constexpr std::size_t kKeepAliveRequests = 100;
constexpr int kKeepAliveSeconds = 5;
constexpr std::size_t kGatheredAnswerBytes = 64u << 10;  // an answer up to this goes out in one send

// One thread per connection, up to kMaxConnections at once: a connection that trickles
// or an open event stream holds only its own thread, never one another call needs.
class ConnectionThreads : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(state_->mutex);
    if (state_->running >= kMaxConnections) {
      state_->waiting.push_back(std::move(fn));
      return;
    }
    ++state_->running;
    std::thread([state = state_, fn = std::move(fn)]() mutable { run(state, std::move(fn)); }).detach();
  }

  void shutdown() override {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [&] { return state_->running == 0; });
  }

 private:
  // Shared with the threads, which may still be unwinding when the queue goes.
  struct State {
    std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
    std::deque<std::function<void()>> waiting;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();

  static void run(const std::shared_ptr<State>& state, std::function<void()> fn) {
    for (;;) {
      fn();
      std::lock_guard lock(state->mutex);
      if (state->waiting.empty()) {
        --state->running;
        state->idle.notify_all();
        return;
      }
      fn = std::move(state->waiting.front());
      state->waiting.pop_front();
    }
  }
};

// The whole length (head and body) of the answer whose head `text` is, when the head gives
// its body's length; nothing for a body sent in chunks.
std::optional<std::size_t> answer_length(std::string_view text) {
  if (!text.starts_with("HTTP/1.1 ") || !text.ends_with("\r\n\r\n")) return std::nullopt;
  std::string head(text);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  constexpr std::string_view kLength = "\r\ncontent-length:";
  const std::size_t at = head.find(kLength);
  if (at == std::string::npos || head.find("\r\ntransfer-encoding:") != std::string::npos) return std::nullopt;
  std::string_view digits = std::string_view(head).substr(at + kLength.size());
  while (digits.starts_with(' ')) digits.remove_prefix(1);
  std::size_t body = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), body);
  if (error != std::errc() || *end != '\r') return std::nullopt;
  return text.size() + body;
}

// A connection's socket with a time limit on reading each request: a head sent a line at
// a time ends at the limit instead of holding its thread for good. An answer of a known
// length up to kGatheredAnswerBytes goes out in one send: its head and each piece of its body
// sent apart are a packet each, and a wake-up each of the caller reading them.
class LimitedStream : public httplib::Stream {
 public:
  explicit LimitedStream(int fd) : fd_(fd) {}

  void start_request() {
    read_deadline_ = std::chrono::steady_clock::now() + kRequestReadLimit;
    out_of_time_ = false;
    head_next_ = true;
  }
  // Whether a read of the current request ran into the limit: the connection is then done.
  bool out_of_time() const { return out_of_time_; }

  bool is_readable() const override {
    if (!out_of_time_ && wait_for(POLLIN, read_wait_ms())) return true;
    out_of_time_ = out_of_time_ || std::chrono::steady_clock::now() >= read_deadline_;
    return false;
  }
  bool is_writable() const override { return wait_for(POLLOUT, kReadTimeoutSeconds * 1000); }

  ssize_t read(char* ptr, std::size_t size) override {
    if (buffered_ < filled_) {
      std::size_t n = std::min(size, filled_ - buffered_);
      std::memcpy(ptr, buffer_ + buffered_, n);
      buffered_ += n;
      return static_cast<ssize_t>(n);
    }
    if (!is_readable()) return -1;
    // Small reads (the head comes a byte at a time) go through the buffer.
    if (size < sizeof buffer_) {
      ssize_t n = recv_some(buffer_, sizeof buffer_);
      if (n <= 0) return n;
      filled_ = static_cast<std::size_t>(n);
      buffered_ = 0;
      return read(ptr, size);
    }
    return recv_some(ptr, size);
  }

  // The answer's head comes in one write, its body after it.
  ssize_t write(const char* ptr, std::size_t size) override {
    if (gathered_until_ == 0) {
      auto length = head_next_ ? answer_length(std::string_view(ptr, size)) : std::nullopt;
      head_next_ = false;
      if (!length || *length > kGatheredAnswerBytes) return send_some(ptr, size);
      gathered_until_ = *length;
    }
    gathered_.append(ptr, size);
    if (gathered_.size() >= gathered_until_ && !flush()) return -1;
    return static_cast<ssize_t>(size);
  }

  // Sends what was gathered of an answer: when it is whole, and at the end of each request
  // (an answer that ended early, an answer to HEAD). False when the connection failed.
  bool flush() {
    std::string_view left = gathered_;
    bool sent = true;
    while (sent && !left.empty()) {
      ssize_t n = send_some(left.data(), left.size());
      sent = n > 0;
      if (sent) left.remove_prefix(static_cast<std::size_t>(n));
    }
    gathered_.clear();
    gathered_until_ = 0;
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(::getsockname, ip, port); }
  int socket() const override { return fd_; }

 private:
  int fd_;
  std::chrono::steady_clock::time_point read_deadline_ = std::chrono::steady_clock::now() + kRequestReadLimit;
  char buffer_[4096];
  std::size_t filled_ = 0, buffered_ = 0;
  mutable bool out_of_time_ = false;
  bool head_next_ = false;          // the request's next write is its answer's head
  std::string gathered_;            // of the answer being written
  std::size_t gathered_until_ = 0;  // its whole length; 0 when none is gathered

  ssize_t send_some(const char* ptr, std::size_t size) {
    if (!is_writable()) return -1;
    for (;;) {
      ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  int read_wait_ms() const {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(read_deadline_ - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, kReadTimeoutSeconds * 1000));
  }

  bool wait_for(short events, int ms) const {
    pollfd p{fd_, events, 0};
    for (;;) {
      int ready = ::poll(&p, 1, ms);
      if (ready < 0 && errno == EINTR) continue;
      return ready > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
  }

  ssize_t recv_some(char* ptr, std::size_t size) {
    for (;;) {
      ssize_t n = ::recv(fd_, ptr, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

  template <typename Query>
  void address_of(Query query, std::string& ip, int& port) const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    char text[INET_ADDRSTRLEN] = "";
    if (query(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address.sin_family == AF_INET) {
      ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
      port = ntohs(address.sin_port);
    }
    ip = text;
  }
};

// httplib's server with the connection loop above: each request's head and body must
// arrive within kRequestReadLimit, and a connection serves at most kKeepAliveRequests.
class LimitedServer : public httplib::Server {
 public:
  LimitedServer() : stopping_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (stopping_ < 0) throw std::runtime_error(std::string("cannot make the page host's stop signal: ") + std::strerror(errno));
  }
  ~LimitedServer() override { ::close(stopping_); }

  // Ends every connection that waits for its next request, now and from now on; a request
  // being answered is answered first. Never read, the signal stays for every connection.
  void end_waiting_connections() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t written = ::write(stopping_, &one, sizeof one);
  }

 private:
  int stopping_;

  bool process_and_close_socket(int fd) override {
    LimitedStream stream(fd);
    for (std::size_t served = 0; served < kKeepAliveRequests && svr_sock_ != INVALID_SOCKET; ++served) {
      pollfd p[2] = {{fd, POLLIN, 0}, {stopping_, POLLIN, 0}};
      if (::poll(p, 2, kKeepAliveSeconds * 1000) <= 0 || p[1].revents) break;
      stream.start_request();
      bool closed = false;
      bool served_well = process_request(stream, served + 1 == kKeepAliveRequests, closed, nullptr);
      if (!stream.flush() || !served_well || closed || stream.out_of_time()) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    return true;
  }
};

// Answers with text and ends the connection: the unread body of a refused request must
// never be taken for the next request. (A provider that fails after its last byte makes
// httplib close the socket.)
httplib::Server::HandlerResponse refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_header("Connection", "close");
  res.set_content_provider(text.size(), "text/plain", [text](std::size_t, std::size_t, httplib::DataSink& sink) {
    sink.write(text.data(), text.size());
    return false;
  });
  return httplib::Server::HandlerResponse::Handled;
}

// Sends a body as it is. httplib compresses a plain body on every request, with brotli at its
// slowest setting for a browser on 127.0.0.1: the page's script took seconds to arrive on a
// busy machine, where the bytes themselves take milliseconds over loopback.
void send_uncompressed(httplib::Response& res, std::string body, const std::string& type) {
  auto sent = std::make_shared<std::string>(std::move(body));
  res.set_content_provider(sent->size(), type.c_str(),
                           [sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                             return sink.write(sent->data() + offset, length);
                           });
}

// The pages the host handed a secret to, each under a name of the host's own that never leaves
// it: a caller names its page only by a secret it was given, never by a name it chooses.
class Pages {
 public:
  // A new page's secret; empty when too many are open.
  std::string open() {
    std::lock_guard lock(mutex_);
    if (names_.size() >= kMaxPages) return {};
    std::string secret = random_secret();
    names_.emplace(secret, "pagehost:page-" + std::to_string(++opened_));
    return secret;
  }
  // The page's name for the bridge: nullopt for a secret never handed out or already closed.
  std::optional<std::string> name(const std::string& secret) {
    std::lock_guard lock(mutex_);
    auto it = names_.find(secret);
    if (it == names_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<std::string> close(const std::string& secret) {
    std::lock_guard lock(mutex_);
    auto it = names_.find(secret);
    if (it == names_.end()) return std::nullopt;
    std::string name = std::move(it->second);
    names_.erase(it);
    return name;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> names_;
  std::uint64_t opened_ = 0;
};

// The bridge's page of a call: the page its secret names, or the one shared page of callers
// that name none (the test tools' own calls). A /closed must name its page.
std::optional<std::string> calling_page(const httplib::Request& req, Pages& pages) {
  if (!req.has_header(kPageHeader)) {
    if (req.path == "/closed") return std::nullopt;
    return std::string("pagehost:");
  }
  return pages.name(req.get_header_value(kPageHeader));
}

// Decides a request from its head alone, before any of its body is read.
httplib::Server::HandlerResponse check_head(const httplib::Request& req, httplib::Response& res,
                                            const std::string& token, Pages& pages) {
  const bool call = req.path == "/invoke" || req.path == "/closed";
  if ((call || req.path == "/page") && !same_token(req.get_header_value(kTokenHeader), token)) {
    return refuse(res, 403, "forbidden");
  }
  if (call && !calling_page(req, pages)) return refuse(res, 403, "unknown page");
  if (req.has_header("Transfer-Encoding")) return refuse(res, 411, "length required");
  if (req.has_header("Content-Length")) {
    const std::string length = req.get_header_value("Content-Length");
    char* end = nullptr;
    errno = 0;
    unsigned long long bytes = std::strtoull(length.c_str(), &end, 10);
    if (length.empty() || *end || errno || length[0] == '-') return refuse(res, 400, "bad request");
    if (bytes > kMaxBodyBytes) return refuse(res, 413, "request too large");
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

// An answer as it goes out: a value written whole, or a select's text between a head and a tail.
struct Answer {
  std::string head;
  JsonText text;
  std::string tail;

  std::size_t size() const { return head.size() + text.size() + tail.size(); }

  // Writes `length` bytes from `offset` of the three pieces, each from its own buffer.
  bool write(std::size_t offset, std::size_t length, httplib::DataSink& sink) const {
    for (std::string_view piece : {std::string_view(head), text.view(), std::string_view(tail)}) {
      if (length == 0) break;
      if (offset >= piece.size()) {
        offset -= piece.size();
        continue;
      }
      std::size_t n = std::min(piece.size() - offset, length);
      if (!sink.write(piece.data() + offset, n)) return false;
      length -= n;
      offset = 0;
    }
    return true;
  }
};

// What the bridge hands back for one call, from the thread that answers it: parts of rows
// ahead (when the caller reads them), then the answer.
class Delivery {
 public:
  void add_part(JsonText rows) {
    {
      std::lock_guard lock(mutex_);
      parts_.push_back(std::move(rows));
      had_parts_ = true;
    }
    ready_.notify_one();
  }
  void finish(Answer answer) {
    {
      std::lock_guard lock(mutex_);
      answer_ = std::move(answer);
    }
    ready_.notify_one();
  }

  // Waits until a part or the answer is there; false when the host stops first.
  bool wait_for_news(const std::atomic<bool>& stopping) {
    std::unique_lock lock(mutex_);
    while (!ready_.wait_for(lock, std::chrono::milliseconds(200), [&] { return !parts_.empty() || answer_; })) {
      if (stopping) return false;
    }
    return true;
  }
  bool has_parts() {
    std::lock_guard lock(mutex_);
    return had_parts_;
  }
  bool has_answer() {
    std::lock_guard lock(mutex_);
    return parts_.empty() && answer_.has_value();
  }
  std::deque<JsonText> take_parts() {
    std::lock_guard lock(mutex_);
    return std::exchange(parts_, {});
  }
  Answer take_answer() {
    std::lock_guard lock(mutex_);
    return std::move(*answer_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<JsonText> parts_;
  bool had_parts_ = false;
  std::optional<Answer> answer_;
};

struct EventClient {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> queue;
};

}  // namespace

struct PageHost::Impl {
  LimitedServer server;
  int port = 0;
  std::thread thread;
  int sink_id = 0;
  Emitter* emitter = nullptr;
  std::mutex clients_mutex;
  std::list<std::shared_ptr<EventClient>> clients;  // under clients_mutex
  std::atomic<bool> stopping{false};
  Pages pages;

  void broadcast(const std::string& event, const Json& payload) {
    std::string message = "event: " + event + "\ndata: " + json_text(payload) + "\n\n";
    std::lock_guard lock(clients_mutex);
    for (auto& client : clients) {
      {
        std::lock_guard client_lock(client->mutex);
        client->queue.push_back(message);
      }
      client->ready.notify_one();
    }
  }

  // POST /invoke: one call of the bridge for the page that names its secret. The token was
  // checked from the head (check_head) before the body was read.
  void answer_invoke(const Bridge& bridge, const httplib::Request& req, httplib::Response& res) {
    // The page was checked from the head too; it may have closed since.
    std::optional<std::string> page = calling_page(req, pages);
    if (!page) return void(refuse(res, 403, "unknown page"));
    ParsedJson parsed = parse_call_json(req.body);
    Json& body = parsed.value;
    if (!parsed.error.empty() || !body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
      res.status = 400;
      const std::string error = parsed.error.empty() ? "expected {\"cmd\": ..., \"args\": ...}" : parsed.error;
      res.set_content(json_text({{"ok", false}, {"error", error}}), "application/json");
      return;
    }
    Invocation call;
    call.command = body["cmd"].get<std::string>();
    if (body.contains("args") && !body["args"].is_null()) call.args = body["args"];
    call.source.window_label = "main";
    call.source.origin = req.get_header_value("Origin");
    call.source.main_frame = true;
    call.source.page = *page;
    // A value is written as the whole answer; text already written (a large select) is sent
    // from its own buffer between the answer's head and tail, never copied into another.
    // A caller that reads parts (kPartsHeader) gets a long select's rows as they are written:
    // one line per part, then the answer as its last line.
    auto delivery = std::make_shared<Delivery>();
    Responder::PartSink parts;
    if (req.has_header(kPartsHeader)) parts = [delivery](JsonText rows) { delivery->add_part(std::move(rows)); };
    bridge.handle(call, Responder(
                            [delivery](bool ok, Json value) {
                              delivery->finish({json_text(ok ? Json{{"ok", true}, {"value", std::move(value)}}
                                                              : Json{{"ok", false}, {"error", std::move(value)}}),
                                                JsonText(), ""});
                            },
                            [delivery](JsonText value) {
                              delivery->finish({"{\"ok\":true,\"value\":", std::move(value), "}"});
                            },
                            std::move(parts)));
    if (!delivery->wait_for_news(stopping)) return;
    if (!delivery->has_parts()) {
      auto sent = std::make_shared<Answer>(delivery->take_answer());
      res.set_content_provider(sent->size(), "application/json",
                               [sent](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 return sent->write(offset, length, sink);
                               });
      return;
    }
    res.set_header(kPartsHeader, "rows");
    // A type the HTTP library leaves uncompressed: compressing the rows as they go (brotli for
    // a browser) took seconds where sending them takes milliseconds.
    res.set_chunked_content_provider("application/x-ndjson", [this, delivery](std::size_t, httplib::DataSink& sink) {
      if (!delivery->wait_for_news(stopping)) return false;
      for (JsonText& rows : delivery->take_parts()) {
        // The line's end in the same chunk: a chunk of its own is a packet and a read of its own.
        rows.push_back('\n');
        if (!sink.write(rows.c_str(), rows.size())) return false;
      }
      if (!delivery->has_answer()) return true;
      Answer answer = delivery->take_answer();
      if (!answer.write(0, answer.size(), sink)) return false;
      sink.done();
      return true;
    });
  }

  // POST /closed: the page has gone (its tab closed or reloaded): what it held goes with it.
  void answer_closed(const Bridge& bridge, const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> page = pages.close(req.get_header_value(kPageHeader));
    if (!page) return void(refuse(res, 403, "unknown page"));
    bridge.page_closed(*page);
    res.set_content("{\"ok\":true}", "application/json");
  }

  // POST /page: a page's own secret, for its calls (kPageHeader) and its /closed.
  void answer_page(httplib::Response& res) {
    std::string secret = pages.open();
    if (secret.empty()) return void(refuse(res, 503, "too many pages"));
    res.set_content(json_text({{"page", secret}}), "application/json");
  }

  // GET /events: the emitter's events as server-sent events, for the run's token.
  void stream_events(const std::string& token, const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_param_value("token"), token)) {
      res.status = 403;
      res.set_content("forbidden", "text/plain");
      return;
    }
    auto client = std::make_shared<EventClient>();
    {
      std::lock_guard lock(clients_mutex);
      if (clients.size() >= kMaxEventStreams) {
        res.status = 503;
        res.set_content("too many event streams", "text/plain");
        return;
      }
      clients.push_back(client);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [this, client](std::size_t, httplib::DataSink& sink) {
          std::deque<std::string> pending;
          {
            std::unique_lock lock(client->mutex);
            client->ready.wait_for(lock, std::chrono::seconds(1),
                                   [&] { return !client->queue.empty() || stopping.load(); });
            pending.swap(client->queue);
          }
          if (stopping) return false;
          // A comment line keeps the stream alive and finds a closed connection.
          if (pending.empty()) pending.push_back(":\n\n");
          for (const auto& message : pending) {
            if (!sink.write(message.data(), message.size())) return false;
          }
          return true;
        },
        [this, client](bool) {
          std::lock_guard lock(clients_mutex);
          clients.remove(client);
        });
  }

  // GET anything else: the asset store, with the page's scripts put into every HTML page.
  static void serve_asset(const AssetHandler& assets, const std::string& own_origin, const httplib::Request& req,
                          httplib::Response& res) {
    AssetResponse answer = assets ? assets(req.target) : AssetResponse{404, "text/plain", {}, "no page"};
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
      if (strcasecmp(name.c_str(), "Content-Type") == 0) continue;
      res.set_header(name, strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0 ? own_origin : value);
    }
    std::string type = answer.content_type.empty() ? "application/octet-stream" : answer.content_type;
    if (type.rfind("text/html", 0) == 0) answer.body = with_page_scripts(std::move(answer.body));
    send_uncompressed(res, std::move(answer.body), type);
  }
};

PageHost::PageHost(int port) : impl_(std::make_unique<Impl>()), token_(random_secret()) {
  // Head and body go out in two writes: without this a kept-alive call waits ~40 ms for an ack.
  impl_->server.set_tcp_nodelay(true);
  impl_->server.new_task_queue = [] { return new ConnectionThreads(); };
  impl_->server.set_read_timeout(kReadTimeoutSeconds);
  impl_->server.set_write_timeout(kReadTimeoutSeconds);
  impl_->server.set_payload_max_length(kMaxBodyBytes);
  impl_->server.set_keep_alive_max_count(kKeepAliveRequests);  // what the answers announce
  impl_->server.set_keep_alive_timeout(kKeepAliveSeconds);
  if (port == 0) {
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
  } else if (impl_->server.bind_to_port("127.0.0.1", port)) {
    impl_->port = port;
  } else {
    impl_->port = -1;
  }
  if (impl_->port <= 0) throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
}

PageHost::~PageHost() { stop(); }

int PageHost::port() const { return impl_->port; }

std::string PageHost::origin() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::string PageHost::url() const { return origin() + "/?token=" + token_; }

void PageHost::start(const Bridge& bridge, Emitter& emitter, AssetHandler assets) {
  Impl* impl = impl_.get();
  const std::string token = token_;
  const std::string own_origin = origin();
  auto& server = impl->server;

  server.set_pre_routing_handler([token, impl](const httplib::Request& req, httplib::Response& res) {
    return check_head(req, res, token, impl->pages);
  });
  server.Post("/page", [impl](const httplib::Request&, httplib::Response& res) { impl->answer_page(res); });
  server.Post("/invoke", [&bridge, impl](const httplib::Request& req, httplib::Response& res) {
    impl->answer_invoke(bridge, req, res);
  });
  server.Post("/closed", [&bridge, impl](const httplib::Request& req, httplib::Response& res) {
    impl->answer_closed(bridge, req, res);
  });
  server.Get("/events", [impl, token](const httplib::Request& req, httplib::Response& res) {
    impl->stream_events(token, req, res);
  });
  server.Get(kPageScriptsPath, [&bridge](const httplib::Request&, httplib::Response& res) {
    std::string scripts;
    for (const auto& script : bridge.page_scripts()) scripts += script + "\n;\n";
    send_uncompressed(res, std::move(scripts), "text/javascript");
  });
  server.Get(".*", [assets, own_origin](const httplib::Request& req, httplib::Response& res) {
    Impl::serve_asset(assets, own_origin, req, res);
  });

  impl->emitter = &emitter;
  impl->sink_id = emitter.add_sink([impl](const std::string& event, const Json& payload) { impl->broadcast(event, payload); });
  auto listen_ended = std::make_shared<std::atomic<bool>>(false);
  impl->thread = std::thread([impl, listen_ended] {
    impl->server.listen_after_bind();
    *listen_ended = true;
  });
  // The server ignores stop() until its thread has begun to listen, so an early stop
  // (SIGTERM right after the address is printed) would leave join() waiting for good.
  while (!impl->server.is_running() && !*listen_ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void PageHost::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stopping = true;
  impl_->server.end_waiting_connections();
  if (impl_->emitter) impl_->emitter->remove_sink(impl_->sink_id);
  {
    std::lock_guard lock(impl_->clients_mutex);
    for (auto& client : impl_->clients) client->ready.notify_all();
  }
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace fw
