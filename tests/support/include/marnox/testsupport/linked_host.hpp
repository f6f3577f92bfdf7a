#pragma once
// A simulated node and marnox-headless connected to it over loopback: the end-to-end
// fixture of every domain, seen through the domain's requests the node received, the
// host's answers and events, and its log file.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>
#include <boost/json/value_ref.hpp>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/ids.hpp"
#include "marnox/testsupport/sim_node_core.hpp"

namespace marnox::testsupport {

// The events every connected host sees whatever the domain: the link's own health.
bool is_link_event(const std::string& name);

// Replaces each placeholder (e.g. "$A") in `text` with its value, as often as it stands.
std::string substitute(std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// Tells the request types of the domain under test from the link's own frames.
using RequestFilter = std::function<bool(const std::string& type)>;

// The frames among `frames` from index `from` on whose "type" passes `is_request`.
std::vector<std::string> requests_among(const std::vector<std::string>& frames, std::size_t from,
                                        const RequestFilter& is_request);

// A test file's placeholders (its ids as "$A", ...) put in, in the arguments, frames and errors
// of its cases; nothing is replaced when it is empty.
using Expand = std::function<std::string(std::string)>;

// Why `text` is no UUID, as the dispatcher words it after "invalid ... id: ".
std::string uuid_error(const std::string& text);

// The id sets of the tests' "$A" and "$B", each brought in by `using namespace` in the file
// that writes them, never by e2e: a file of the same batch may give "$A" its own value.

// Puts the ids of each set in for "$A" and "$B".
namespace node_ids {
inline std::string expand(std::string text) { return substitute(std::move(text), {{"$A", kA}, {"$B", kB}}); }
}  // namespace node_ids
namespace digit_ids {
inline std::string expand(std::string text) { return substitute(std::move(text), {{"$A", kA}, {"$B", kB}}); }
}  // namespace digit_ids

// The dispatcher's refusal of argument `key` of command `cmd`, and of its absence.
std::string arg_error(std::string_view key, std::string_view cmd, std::string_view reason);
std::string missing_arg(std::string_view key, std::string_view cmd);

// A command's arguments from their text.
boost::json::object args_of(const std::string& text, const Expand& expand = {});

// The names of `events`, in order.
std::vector<std::string> names_of(const std::vector<HostEvent>& events);
// True when every object in `v` holds its keys in ascending byte order.
bool keys_sorted(const boost::json::value& v);

// A case's arguments: the text of an object, with the test's placeholders still in it, or
// the object itself (as json::object is written, from its pairs).
class CaseArgs {
 public:
  CaseArgs() = default;
  CaseArgs(const char* text) : text_(text) {}
  CaseArgs(std::string text) : text_(std::move(text)) {}
  CaseArgs(boost::json::object object) : object_(std::move(object)) {}
  CaseArgs(std::initializer_list<std::pair<boost::json::string_view, boost::json::value_ref>> pairs) : object_(pairs) {}

  // The arguments, with the placeholders of a text put in.
  boost::json::object object(const Expand& expand = {}) const;
  // As a failure message shows them.
  std::string shown() const;

 private:
  std::optional<std::string> text_;
  boost::json::object object_;
};

// A command that answers null and the frame it must queue, with the test's placeholders in
// its text. By default the frame is the one request of the domain the command sent; with
// `Among::ItsType` it is the next frame of its own "type", whatever else the node got.
struct RequestCase {
  std::string cmd;
  CaseArgs args;
  std::string frame;
  // The event the node's answer must raise, an object without a "type"; none when empty.
  std::string event = {};
  // What a failure names the case by, beside the command and its arguments.
  std::string name = {};
};
enum class Among { DomainRequests,
                   ItsType };
// The distinct commands the cases run.
std::set<std::string> commands_of(const std::vector<RequestCase>& cases);

// A command refused with `error`: the whole text, or its start when it ends in ": " and the
// match is Open.
struct RefusalCase {
  std::string cmd;
  CaseArgs args;
  std::string error;
};
enum class Match { Open, Whole };
// Runs each case on `host`, linked or not, and expects its refusal.
void expect_refusals(HeadlessHost& host, const std::vector<RefusalCase>& cases, const Expand& expand = {},
                     Match match = Match::Open);

// A frame the node sends and the event it must raise, with the payload's text.
struct EventCase {
  std::string frame;
  std::string event;
  std::string payload;
};
// A frame that must not decode, and the event it would have raised.
struct DroppedCase {
  std::string frame;
  std::string event;
};

// Every text the host showed or kept, for a search for a secret: each event with its name,
// its stray output lines and, once it has ended, each file under its home (its log among
// them) after the file's path.
std::vector<std::string> texts_after_exit(HeadlessHost& host);

// What connecting waits for beyond the command's answer: the cluster configuration request
// that follows authentication (so the node's later frames are the domain's), or the host's
// "kolm:connected".
enum class Await { Answer,
                   ClusterConfig,
                   Connected };
// Which of the node's addresses the host connects to.
enum class Via { Plain,
                 Tls };

// How a fixture is made: which frames are the requests of the domain under test (every frame
// when none is given), the host's and the node's options, and what connecting as it is made
// waits for (it is left unconnected when that is unset).
struct LinkSetup {
  RequestFilter is_request = {};
  HeadlessHost::Options host = {};
  testsupport::SimNodeOptions node = {};
  std::optional<Await> connect = {};
};

class LinkedHost {
 public:
  // Every frame the node receives counts as a request of the domain under test.
  explicit LinkedHost(HeadlessHost::Options options = {}, testsupport::SimNodeOptions node_options = {});
  explicit LinkedHost(LinkSetup setup);
  explicit LinkedHost(std::set<std::string> request_types, HeadlessHost::Options options = {},
                      testsupport::SimNodeOptions node_options = {});
  explicit LinkedHost(RequestFilter is_request, HeadlessHost::Options options = {},
                      testsupport::SimNodeOptions node_options = {});

  testsupport::SimNode node;
  HeadlessHost host;

  using Await = testsupport::Await;
  using Via = testsupport::Via;
  // Connects the host to the node with the node's token; false when the host refused.
  bool connect(Await await = Await::Answer, Via via = Via::Plain);

  // How many frames the node has received.
  std::size_t sent();
  // The domain's requests among `frames` from index `from` on, as their text.
  std::vector<std::string> requests_of(const std::vector<std::string>& frames, std::size_t from = 0) const;
  std::vector<std::string> requests(std::size_t from = 0);

  // Every frame of this type the node received, in order.
  std::vector<std::string> frames_of_type(const std::string& type);
  // The latest of them, once `count` have come.
  std::string last_frame(const std::string& type, std::size_t count = 1);
  // The `count`-th of them (from 1), once it has come; empty when it has not.
  std::string nth_frame(const std::string& type, std::size_t count = 1);

  // Runs a command that answers null and returns the one request of the domain it sent.
  std::string request_of(const std::string& cmd, boost::json::object args);
  // Runs each command and expects the frame it queued, and the event its answer raised.
  void expect_requests(const std::vector<RequestCase>& cases, const Expand& expand = {},
                       Among among = Among::DomainRequests);
  // Runs each command and expects its refusal, with no request of the domain sent: on a host
  // never connected, where every frame is the domain's, nothing sent at all.
  void expect_refusals(const std::vector<RefusalCase>& cases, const Expand& expand = {}, Match match = Match::Open);
  // Runs each command on the connected host and expects its whole refusal; then `cmd`, whose
  // request (of type `type` and nothing else) must be the only one of the domain: the link
  // carries the calls in order, so once it is there none of the refused ones was sent.
  void expect_refusals_before(const std::vector<RefusalCase>& cases, const Expand& expand, const std::string& cmd,
                              const std::string& type);
  // Pushes each frame and expects the event it raised with that payload.
  void expect_events(const std::vector<EventCase>& cases, const Expand& expand = {});
  // Pushes each frame and then `marker` ("$N" in it and in `marker_payload` stands for the
  // case's index): once the marker's event is there with its payload, the frame has raised
  // no event of its own.
  void expect_dropped(const std::vector<DroppedCase>& cases, const std::string& marker, const std::string& marker_event,
                      const std::string& marker_payload);

  // Runs a command from the text of its arguments and expects it taken (whatever it answers).
  void call_ok(std::string_view cmd, std::string_view args = "{}");
  void call_ok(std::string_view cmd, std::string_view args, const Expand& expand);
  // Runs a command: "error: " and its error, "nothing sent", or the last frame the node got.
  std::string run(const std::string& cmd, boost::json::value args);

  // Everything the node sent before this has been handled once the marker's event is seen.
  void sync(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What the host answers to is_connected.
  bool connected();
  // The events, less the link's own.
  std::vector<HostEvent> routed();
  // Every event `name` so far, and how many.
  std::vector<HostEvent> events_named(std::string_view name);
  std::size_t seen(std::string_view name) { return host.count_events(name); }
  // The latest event `name` (empty when none).
  HostEvent last(std::string_view name);
  // The payload text of the latest event `name`, once it has been seen `count` times;
  // "no " and the name when it was not.
  std::string last_payload(std::string_view name, std::size_t count = 1);
  // The payload text of the `count`-th event `name` (from 1), waited for.
  std::string nth_payload(std::string_view name, std::size_t count);
  // The payload of the latest event `name`, once it has been seen `count` times; null when
  // it has not.
  boost::json::value payload(std::string_view name, std::size_t count = 1);

  // The host's log files, all of them; after_exit first ends the host (which must exit 0),
  // so that every line it wrote is there.
  std::string log_text();
  std::string log_after_exit();
  // With the link still up, the log holds a line for each of `unrouted` messages the host has
  // no event for and each of `broken` frames it could not read.
  void expect_logged_drops(std::size_t unrouted, std::size_t broken);
  // How often each text stands in the log. The log is written behind the reader's back: it
  // is read again until each text is there at least its given number of times, or 10 s
  // have passed.
  std::vector<std::size_t> log_lines(const std::vector<std::pair<std::string, std::size_t>>& texts);

 private:
  RequestFilter is_request_;
};

// The fixture of a domain whose requests are the frames whose type is a name in `*Requests`
// (a set of names) or passes `Requests` (a function of the type), connected by the test.
template <auto Requests>
struct DomainHost : LinkedHost {
  explicit DomainHost(HeadlessHost::Options options = {})
      : LinkedHost(LinkSetup{.is_request = is_request(), .host = std::move(options)}) {}

 private:
  static RequestFilter is_request() {
    if constexpr (std::is_pointer_v<decltype(Requests)> &&
                  std::is_same_v<std::remove_cv_t<std::remove_pointer_t<decltype(Requests)>>, std::set<std::string>>)
      return [](const std::string& type) { return Requests->contains(type); };
    else
      return Requests;
  }
};
// The same, connected as it is made.
template <auto Requests>
struct ConnectedHost : DomainHost<Requests> {
  explicit ConnectedHost(HeadlessHost::Options options = {}) : DomainHost<Requests>(std::move(options)) {
    this->connect();
  }
};

// The fixture of a domain that sees every frame after the cluster configuration as its own,
// connected as it is made; it runs commands from the text of their arguments, with the
// test's placeholders put in.
struct WholeLinkHost : LinkedHost {
  explicit WholeLinkHost(HeadlessHost::Options options = {}, Expand expand = node_ids::expand);
  // Hides the run of a value: a text argument would fit both.
  std::string run(const std::string& cmd, const std::string& args);

 private:
  Expand expand_;
};

// Expects each refusal from a `Linked` fixture, with no request of its domain sent, and then
// from a host with no link: the link is asked for last, after the checks of the arguments.
template <class Linked>
void expect_refusals_linked_or_not(const std::vector<RefusalCase>& cases, const Expand& expand = {}) {
  Linked l;
  l.expect_refusals(cases, expand);
  HeadlessHost alone;
  expect_refusals(alone, cases, expand);
}

// The parts one after the other.
std::string joined(std::initializer_list<std::string_view> parts);

// What an end-to-end test file names, brought in by `using namespace marnox::testsupport::e2e;`.
namespace e2e {

using testsupport::Among, testsupport::arg_error, testsupport::args_of, testsupport::CaseArgs, testsupport::commands_of, testsupport::ConnectedHost,
    testsupport::DomainHost, testsupport::DroppedCase, testsupport::EventCase, testsupport::Expand,
    testsupport::expect_refusals_linked_or_not, testsupport::HeadlessHost, testsupport::keys_sorted,
    testsupport::LinkedHost, testsupport::LinkSetup, testsupport::Match, testsupport::missing_arg,
    testsupport::names_of, testsupport::RefusalCase, testsupport::RequestCase, testsupport::SimNode,
    testsupport::substitute, testsupport::texts_after_exit, testsupport::uuid_error,
    testsupport::WholeLinkHost;
namespace json = boost::json;
namespace fs = std::filesystem;
namespace protocol = marnox::protocol;
namespace server = protocol::server;
using namespace std::chrono_literals;

// A text made of its parts, for case texts that put ids between their raw strings, joined
// by joined().
template <class... Parts>
std::string s(const Parts&... parts) {
  return joined({std::string_view(parts)...});
}
}  // namespace e2e

}  // namespace marnox::testsupport
