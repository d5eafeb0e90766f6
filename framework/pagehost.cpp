#include "pagehost.hpp"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <random>
#include <regex>
#include <stdexcept>
#include <thread>

namespace fw {

namespace {

std::string random_token() {
  std::random_device device;
  static const char digits[] = "0123456789abcdef";
  std::string token;
  for (int i = 0; i < 32; ++i) token += digits[device() % 16];
  return token;
}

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

struct EventClient {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::string> queue;
};

}  // namespace

struct PageHost::Impl {
  httplib::Server server;
  int port = 0;
  std::thread thread;
  int sink_id = 0;
  Emitter* emitter = nullptr;
  std::mutex clients_mutex;
  std::list<std::shared_ptr<EventClient>> clients;
  std::atomic<bool> stopping{false};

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
};

PageHost::PageHost(int port) : impl_(std::make_unique<Impl>()), token_(random_token()) {
  // Each open event stream and each kept-alive browser connection holds a server thread.
  impl_->server.new_task_queue = [] { return new httplib::ThreadPool(32); };
  // Head and body go out in two writes: without this a kept-alive call waits ~40 ms for an ack.
  impl_->server.set_tcp_nodelay(true);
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

  server.Post("/invoke", [&bridge, impl, token](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_header_value(kTokenHeader), token)) {
      res.status = 403;
      res.set_content("forbidden", "text/plain");
      return;
    }
    Json body = Json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object() || !body.contains("cmd") || !body["cmd"].is_string()) {
      res.status = 400;
      res.set_content(json_text({{"ok", false}, {"error", "expected {\"cmd\": ..., \"args\": ...}"}}),
                      "application/json");
      return;
    }
    Invocation call;
    call.command = body["cmd"].get<std::string>();
    if (body.contains("args") && !body["args"].is_null()) call.args = body["args"];
    call.source.window_label = "main";
    call.source.origin = req.get_header_value("Origin");
    call.source.main_frame = true;
    auto answer = std::make_shared<std::promise<Json>>();
    auto future = answer->get_future();
    bridge.handle(call, Responder([answer](bool ok, Json value) {
                    answer->set_value(ok ? Json{{"ok", true}, {"value", std::move(value)}}
                                         : Json{{"ok", false}, {"error", std::move(value)}});
                  }));
    while (future.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready) {
      if (impl->stopping) return;
    }
    res.set_content(json_text(future.get()), "application/json");
  });

  server.Get("/events", [impl, token](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_param_value("token"), token)) {
      res.status = 403;
      res.set_content("forbidden", "text/plain");
      return;
    }
    auto client = std::make_shared<EventClient>();
    {
      std::lock_guard lock(impl->clients_mutex);
      impl->clients.push_back(client);
    }
    res.set_header("Cache-Control", "no-cache");
    res.set_chunked_content_provider(
        "text/event-stream",
        [impl, client](std::size_t, httplib::DataSink& sink) {
          std::deque<std::string> pending;
          {
            std::unique_lock lock(client->mutex);
            client->ready.wait_for(lock, std::chrono::seconds(1),
                                   [&] { return !client->queue.empty() || impl->stopping.load(); });
            pending.swap(client->queue);
          }
          if (impl->stopping) return false;
          // A comment line keeps the stream alive and finds a closed connection.
          if (pending.empty()) pending.push_back(":\n\n");
          for (const auto& message : pending) {
            if (!sink.write(message.data(), message.size())) return false;
          }
          return true;
        },
        [impl, client](bool) {
          std::lock_guard lock(impl->clients_mutex);
          impl->clients.remove(client);
        });
  });

  server.Get(kPageScriptsPath, [&bridge](const httplib::Request&, httplib::Response& res) {
    std::string scripts;
    for (const auto& script : bridge.page_scripts()) scripts += script + "\n;\n";
    res.set_content(scripts, "text/javascript");
  });

  server.Get(".*", [assets, own_origin](const httplib::Request& req, httplib::Response& res) {
    AssetResponse answer = assets ? assets(req.target) : AssetResponse{404, "text/plain", {}, "no page"};
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers) {
      if (strcasecmp(name.c_str(), "Content-Type") == 0) continue;
      res.set_header(name, strcasecmp(name.c_str(), "Access-Control-Allow-Origin") == 0 ? own_origin : value);
    }
    std::string type = answer.content_type.empty() ? "application/octet-stream" : answer.content_type;
    if (type.rfind("text/html", 0) == 0) answer.body = with_page_scripts(std::move(answer.body));
    res.set_content(answer.body, type);
  });

  impl->emitter = &emitter;
  impl->sink_id = emitter.add_sink([impl](const std::string& event, const Json& payload) { impl->broadcast(event, payload); });
  impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
}

void PageHost::stop() {
  if (!impl_ || !impl_->thread.joinable()) return;
  impl_->stopping = true;
  if (impl_->emitter) impl_->emitter->remove_sink(impl_->sink_id);
  {
    std::lock_guard lock(impl_->clients_mutex);
    for (auto& client : impl_->clients) client->ready.notify_all();
  }
  impl_->server.stop();
  impl_->thread.join();
}

}  // namespace fw
