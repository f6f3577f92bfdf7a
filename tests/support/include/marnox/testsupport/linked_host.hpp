#pragma once
// A simulated node and marnox-headless connected to it over loopback: the end-to-end
// fixture of every domain, seen through the domain's requests the node received, the
// host's answers and events, and its log file.
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "marnox/testsupport/headless_host.hpp"
#include "marnox/testsupport/sim_node.hpp"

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

// The dispatcher's refusal of argument `key` of command `cmd`, and of its absence.
std::string arg_error(const std::string& key, const std::string& cmd, const std::string& reason);
std::string missing_arg(const std::string& key, const std::string& cmd);

// A command's arguments from their text.
boost::json::object args_of(const std::string& text, const Expand& expand = {});

// The names of `events`, in order.
std::vector<std::string> names_of(const std::vector<HostEvent>& events);
// True when every object in `v` holds its keys in ascending byte order.
bool keys_sorted(const boost::json::value& v);

// A command that answers null and the one request of the domain it must queue, as text.
struct RequestCase {
  std::string cmd;
  std::string args;
  std::string frame;
};
// The distinct commands the cases run.
std::set<std::string> commands_of(const std::vector<RequestCase>& cases);

// A command refused with `error`: the whole text, or its start when it ends in ": " and the
// match is Open.
struct RefusalCase {
  std::string cmd;
  std::string args;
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

class LinkedHost {
 public:

  explicit LinkedHost(std::set<std::string> request_types, HeadlessHost::Options options = {},
                      testsupport::SimNodeOptions node_options = {});
  explicit LinkedHost(RequestFilter is_request, HeadlessHost::Options options = {},
                      testsupport::SimNodeOptions node_options = {});

  testsupport::SimNode node;
  HeadlessHost host;

  // What connect() waits for beyond the command's answer: the cluster configuration
  // request that follows authentication (so the node's later frames are the domain's), or
  // the host's "kolm:connected".
  enum class Await { Answer, ClusterConfig, Connected };
  // Connects the host to the node with the node's token.
  void connect(Await await = Await::Answer);

  // How many frames the node has received.
  std::size_t sent();
  // The domain's requests among `frames` from index `from` on, as their text.
  std::vector<std::string> requests_of(const std::vector<std::string>& frames, std::size_t from = 0) const;
  std::vector<std::string> requests(std::size_t from = 0);

  // Every frame of this type the node received, in order.
  std::vector<std::string> frames_of_type(const std::string& type);
  // The latest of them, once `count` have come.
  std::string last_frame(const std::string& type, std::size_t count = 1);

  // Runs a command that answers null and returns the one request of the domain it sent.
  std::string request_of(const std::string& cmd, boost::json::object args);
  // Runs each command and expects the one frame it queued.
  void expect_requests(const std::vector<RequestCase>& cases, const Expand& expand = {});
  // Runs each command and expects its refusal, with no request of the domain sent.
  void expect_refusals(const std::vector<RefusalCase>& cases, const Expand& expand = {}, Match match = Match::Open);
  // Pushes each frame and expects the event it raised with that payload.
  void expect_events(const std::vector<EventCase>& cases, const Expand& expand = {});
  // Pushes each frame and then `marker` ("$N" in it and in `marker_payload` stands for the
  // case's index): once the marker's event is there with its payload, the frame has raised
  // no event of its own.
  void expect_dropped(const std::vector<DroppedCase>& cases, const std::string& marker, const std::string& marker_event,
                      const std::string& marker_payload);

  // Runs a command: "error: " and its error, "nothing sent", or the last frame the node got.
  std::string run(const std::string& cmd, boost::json::value args);

  // Everything the node sent before this has been handled once the marker's event is seen.
  void sync(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // What the host answers to is_connected.
  bool connected();
  // The events, less the link's own.
  std::vector<HostEvent> routed();
  // Every event `name` so far, and how many.
  std::vector<HostEvent> events_named(const std::string& name);
  std::size_t seen(const std::string& name) { return host.count_events(name); }
  // The latest event `name` (empty when none).
  HostEvent last(const std::string& name);
  // The payload text of the latest event `name`, once it has been seen `count` times;
  // "no " and the name when it was not.
  std::string last_payload(const std::string& name, std::size_t count = 1);
  // The payload text of the `count`-th event `name` (from 1), waited for.
  std::string nth_payload(const std::string& name, std::size_t count);

  // The host's log files, all of them; after_exit first ends the host (which must exit 0),
  // so that every line it wrote is there.
  std::string log_text();
  std::string log_after_exit();
  // How often each text stands in the log. The log is written behind the reader's back: it
  // is read again until each text is there at least its given number of times, or 10 s
  // have passed.
  std::vector<std::size_t> log_lines(const std::vector<std::pair<std::string, std::size_t>>& texts);

 private:
  RequestFilter is_request_;
};

}  // namespace marnox::testsupport
