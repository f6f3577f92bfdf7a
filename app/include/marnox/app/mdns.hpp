#pragma once
// A multicast DNS querier of our own (no system daemon): it asks for the services of a
// type on every multicast interface with one-shot queries from an ephemeral port, so
// responders answer it directly, and reads the PTR, SRV, TXT, A and AAAA records of the
// answers into resolved services. Packets come from anyone on the link: the reader
// refuses every packet that breaks a bound, and names whose compression loops or grows
// past 255 bytes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace marnox::app::mdns {

enum RecordType : std::uint16_t { A = 1, PTR = 12, TXT = 16, AAAA = 28, SRV = 33 };

struct Question {
  std::string name;  // presentation form, "_kolm._tcp.local."
  std::uint16_t type = PTR;
};
// A query message; none when a name cannot be written (a label over 63 bytes, a name over
// 255).
std::optional<std::vector<std::uint8_t>> build_query(std::uint16_t id, const std::vector<Question>& questions);

// One resource record of an answer. Names are in presentation form with a trailing dot;
// a "." or "\" inside a label is escaped with "\", other bytes below 0x20 and 0x7f as
// "\DDD".
struct Record {
  std::string name;
  std::uint16_t type = 0;
  std::uint32_t ttl = 0;
  std::string target;  // PTR and SRV
  std::uint16_t port = 0;
  std::vector<std::pair<std::string, std::string>> txt;  // in order, as given
  std::string address;  // A and AAAA, in the ordinary text form
  bool operator==(const Record&) const = default;
};
struct Message {
  std::uint16_t id = 0;
  bool response = false;
  std::vector<Record> records;  // answers, authority and additional records; other types left out
};
// None for a packet that breaks any bound.
std::optional<Message> parse_message(std::span<const std::uint8_t> packet);

// ASCII letters lowered (DNS names compare without regard to ASCII case).
std::string fold(std::string_view name);

struct Service {
  std::string instance;              // the instance's full name
  std::string hostname;              // the SRV target, as announced (trailing dot kept)
  std::uint16_t port = 0;
  std::vector<std::string> addresses;  // IP texts; a link-local IPv6 one carries "%interface"
  std::map<std::string, std::string> txt;  // keys lowered; the first of a repeated key wins
};

struct Event {
  enum class Kind { Found, Resolved };
  Kind kind = Kind::Found;
  Service service;
};

// The events of one browse. The browser's thread pushes; one consumer receives.
class EventQueue {
 public:
  struct TimedOut {};
  struct Closed {};
  using Received = std::variant<Event, TimedOut, Closed>;
  void push(Event e);
  void close();
  // Waits at most `within` for the next event (blocks the calling thread).
  Received recv(std::chrono::milliseconds within);

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Event> q_;
  bool closed_ = false;
};

struct BrowserOptions {
  std::uint16_t port = 5353;
  std::string group4 = "224.0.0.251";
  std::string group6 = "ff02::fb";
};

class Browser {
 public:
  // None when no socket could be opened.
  static std::unique_ptr<Browser> start(BrowserOptions options = {});
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;
  // Starts asking for `service_type` ("_kolm._tcp.local."); none when the name is not
  // one that can be asked for.
  std::shared_ptr<EventQueue> browse(const std::string& service_type);
  // Stops the thread and closes every browse's queue.
  void shutdown();

  struct State;

 private:
  explicit Browser(std::unique_ptr<State> s);
  std::unique_ptr<State> s_;
  std::thread thread_;
};

}  // namespace marnox::app::mdns
