#pragma once
// The command bridge between the page and the native side. Transport-neutral: the
// desktop window and the page host both turn a page call into an Invocation and a
// Responder and hand them to Bridge::handle.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json_text.hpp"

namespace fw {

using Json = nlohmann::json;

// Page calls nest arrays and objects at most this deep: deeper text is refused before it
// is parsed, as copying and freeing such a value recurses once per level.
inline constexpr int kMaxJsonDepth = 256;

// The JSON text of a page call as a value, or the error text when it is malformed or
// nested deeper than kMaxJsonDepth.
struct ParsedJson {
  Json value;
  std::string error;  // empty when value holds the text
};
ParsedJson parse_call_json(std::string_view text);

// 32 random hex digits: what a transport's callers must show to be taken for who they are
// (the page host's run token and page names, the window's top frame).
std::string random_secret();

// Who made a call: the window's label, the page origin ("<scheme>://localhost" in the
// window, "http://127.0.0.1:<port>" in the page host) and whether it came from the
// top-level frame.
struct CallSource {
  std::string window_label = "main";
  std::string origin;
  bool main_frame = true;
  // The document that made the call: what a page holds (its database connections) ends
  // when that document goes (Bridge::page_closed).
  std::string page;
};

struct Invocation {
  std::string command;         // "plugin:sql|select", "get_db_key", ...
  Json args = Json::object();  // the named arguments
  bool bytes_payload = false;  // the call carried raw bytes instead of a JSON object
  std::string bytes;           // the raw payload when bytes_payload
  CallSource source;
};

// The one way a call is answered. Copies share one answer: the first resolve or
// reject wins and later ones are ignored, so exactly one answer reaches the page. A call
// whose last copy goes away unanswered is rejected, so no page call waits forever.
// It may be answered from any thread; the transport marshals the answer back.
//
// A result may also come as JSON text already written (a large select): a transport that
// passes text on gives a TextSink, so no value tree is built; any other gets it parsed.
// The text is written once (JsonText) and the transport sends that same buffer.
// A transport that can send a long list while it is still being read gives a PartSink: the
// rows then come in parts (each a JSON array of the next rows) before the answer, whose text
// holds the last rows; a rejection after parts means the rows sent are void.

class Responder {
 public:
  using Sink = std::function<void(bool ok, Json value)>;  // value: the result, or the error text
  using TextSink = std::function<void(JsonText json_text)>;
  using PartSink = std::function<void(JsonText rows)>;
  explicit Responder(Sink sink, TextSink text_sink = {}, PartSink part_sink = {});
  void resolve(Json value) const;
  // The result as JSON text; the caller vouches that it is well-formed UTF-8 JSON.
  void resolve_text(JsonText json_text) const;
  // Whether rows may be sent ahead in parts, and one such part (a JSON array of rows); a part
  // after the answer is dropped.
  bool takes_parts() const { return static_cast<bool>(state_->part_sink); }
  void send_part(JsonText rows) const;
  void reject(const std::string& error) const;
  bool answered() const;

 private:
  struct State {
    std::mutex mutex;
    bool answered = false;
    Sink sink;
    TextSink text_sink;
    PartSink part_sink;  // set once, at construction
    ~State();
  };
  std::shared_ptr<State> state_;
  void answer(bool ok, Json value) const;
};

// A service command: runs with the decoded call and answers through the responder
// (at once or later, from a worker). An exception thrown by the handler becomes a
// rejection with its message.
using CommandHandler = std::function<void(const Invocation&, const Responder&)>;

// A platform service: "sql" answers "plugin:sql|<command>".
struct Service {
  std::string name;
  std::map<std::string, CommandHandler> commands;
  std::string page_script;  // runs in the page before its own code (dialog, opener)
  // Called when a document (CallSource::page) has gone: a reload, a navigation, a closed window.
  std::function<void(const std::string& page)> page_closed;
};

// Decides a service command before it runs: nullopt allows, else the refusal text
// ("Command plugin:fs|foo not allowed by ACL").
using Authority = std::function<std::optional<std::string>(const Invocation&)>;

// The program's own commands: returns false for a name it does not know, without
// answering; the bridge then rejects with "Command <name> not found".
using OwnCommandHandler = std::function<bool(const Invocation&, const Responder&)>;

class Bridge {
 public:
  void add_service(Service service);
  void set_authority(Authority authority);
  void set_own_commands(OwnCommandHandler handler);
  // Own commands answer only this origin's main frame in the window "main".
  void set_trusted_origin(std::string origin);

  // Every page call enters here.
  void handle(const Invocation& call, const Responder& responder) const;

  // Whether a registered service answers this full name ("plugin:fs|read_file").
  bool has_command(const std::string& full_name) const;

  // The page scripts of all services, in registration order.
  std::vector<std::string> page_scripts() const;

  // Tells every service that the document `page` has gone.
  void page_closed(const std::string& page) const;

 private:
  std::vector<Service> services_;
  Authority authority_;
  OwnCommandHandler own_commands_;
  std::string trusted_origin_;
};

}  // namespace fw
