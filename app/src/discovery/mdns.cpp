// The multicast DNS querier: the message reader and query writer, and the browser thread
// that asks, reads answers and tells each browse which services resolved.
#include "marnox/app/mdns.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <random>
#include <set>

namespace marnox::app::mdns {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr std::size_t kMaxName = 255;   // wire length of a name
constexpr int kMaxJumps = 64;           // compression pointers followed in one name
constexpr std::size_t kMaxEntries = 512;  // per cache table: a flood does not grow us without bound

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> p) : p_(p) {}
  bool u8(std::uint8_t& v) {
    if (pos_ + 1 > p_.size()) return false;
    v = p_[pos_++];
    return true;
  }
  bool u16(std::uint16_t& v) {
    if (pos_ + 2 > p_.size()) return false;
    v = static_cast<std::uint16_t>(p_[pos_] << 8 | p_[pos_ + 1]);
    pos_ += 2;
    return true;
  }
  bool u32(std::uint32_t& v) {
    if (pos_ + 4 > p_.size()) return false;
    v = static_cast<std::uint32_t>(p_[pos_]) << 24 | static_cast<std::uint32_t>(p_[pos_ + 1]) << 16 |
        static_cast<std::uint32_t>(p_[pos_ + 2]) << 8 | p_[pos_ + 3];
    pos_ += 4;
    return true;
  }
  // A name at the current position, compression pointers followed. Every pointer must
  // point before itself and the whole name stays within 255 bytes, so a loop cannot last.
  bool name(std::string& out) {
    out.clear();
    std::size_t at = pos_;
    std::size_t wire = 1;
    int jumps = 0;
    bool jumped = false;
    for (;;) {
      if (at >= p_.size()) return false;
      const std::uint8_t len = p_[at];
      if (len == 0) {
        if (!jumped) pos_ = at + 1;
        break;
      }
      if ((len & 0xC0) == 0xC0) {
        if (at + 1 >= p_.size()) return false;
        const std::size_t target = static_cast<std::size_t>(len & 0x3F) << 8 | p_[at + 1];
        if (target >= at || ++jumps > kMaxJumps) return false;
        if (!jumped) pos_ = at + 2;
        jumped = true;
        at = target;
        continue;
      }
      if (len & 0xC0) return false;  // the extended label types are not in use
      if (at + 1 + len > p_.size()) return false;
      wire += 1 + len;
      if (wire > kMaxName) return false;
      append_label(out, p_.subspan(at + 1, len));
      at += 1 + len;
    }
    if (out.empty()) out = ".";
    return true;
  }
  bool skip(std::size_t n) {
    if (pos_ + n > p_.size()) return false;
    pos_ += n;
    return true;
  }
  std::size_t pos() const { return pos_; }
  void seek(std::size_t p) { pos_ = p; }
  std::span<const std::uint8_t> bytes(std::size_t at, std::size_t n) const { return p_.subspan(at, n); }

 private:
  static void append_label(std::string& out, std::span<const std::uint8_t> l) {
    for (std::uint8_t c : l) {
      if (c == '.' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == 0x7f) {
        char b[5];
        std::snprintf(b, sizeof b, "\\%03u", static_cast<unsigned>(c));
        out += b;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += '.';
  }
  std::span<const std::uint8_t> p_;
  std::size_t pos_ = 0;
};

// A name's labels from its presentation form (with the escapes the reader writes).
std::optional<std::vector<std::string>> labels_of(std::string_view name) {
  std::vector<std::string> out;
  std::string cur;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\' && i + 1 < name.size()) {
      if (i + 3 < name.size() && std::isdigit(static_cast<unsigned char>(name[i + 1])) &&
          std::isdigit(static_cast<unsigned char>(name[i + 2])) && std::isdigit(static_cast<unsigned char>(name[i + 3]))) {
        const int v = (name[i + 1] - '0') * 100 + (name[i + 2] - '0') * 10 + (name[i + 3] - '0');
        if (v > 255) return std::nullopt;
        cur += static_cast<char>(v);
        i += 3;
      } else {
        cur += name[++i];
      }
    } else if (c == '.') {
      if (cur.empty()) return std::nullopt;
      out.push_back(std::move(cur));
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

std::vector<std::pair<std::string, std::string>> read_txt(std::span<const std::uint8_t> d, bool& ok) {
  std::vector<std::pair<std::string, std::string>> out;
  std::size_t i = 0;
  ok = true;
  while (i < d.size()) {
    const std::size_t n = d[i];
    if (i + 1 + n > d.size()) {
      ok = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(d.data() + i + 1), n);
    i += 1 + n;
    if (s.empty()) continue;
    const auto eq = s.find('=');
    std::string key = s.substr(0, eq);
    if (key.empty()) continue;  // "=value" names nothing
    out.emplace_back(std::move(key), eq == std::string::npos ? std::string() : s.substr(eq + 1));
  }
  return out;
}

}  // namespace

std::string fold(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::vector<std::uint8_t>> build_query(std::uint16_t id, const std::vector<Question>& questions) {
  std::vector<std::uint8_t> b;
  put16(b, id);
  put16(b, 0);  // a standard query
  put16(b, static_cast<std::uint16_t>(questions.size()));
  put16(b, 0);
  put16(b, 0);
  put16(b, 0);
  for (const auto& q : questions) {
    auto labels = labels_of(q.name);
    if (!labels) return std::nullopt;
    std::size_t wire = 1;
    for (const auto& l : *labels) {
      if (l.size() > 63) return std::nullopt;
      wire += 1 + l.size();
      b.push_back(static_cast<std::uint8_t>(l.size()));
      b.insert(b.end(), l.begin(), l.end());
    }
    if (wire > kMaxName) return std::nullopt;
    b.push_back(0);
    put16(b, q.type);
    put16(b, 1);  // IN
  }
  return b;
}

std::optional<Message> parse_message(std::span<const std::uint8_t> packet) {
  Reader r(packet);
  Message m;
  std::uint16_t flags = 0, qd = 0, an = 0, ns = 0, ar = 0;
  if (!r.u16(m.id) || !r.u16(flags) || !r.u16(qd) || !r.u16(an) || !r.u16(ns) || !r.u16(ar)) return std::nullopt;
  m.response = flags & 0x8000;
  std::string name;
  for (unsigned i = 0; i < qd; ++i) {
    if (!r.name(name) || !r.skip(4)) return std::nullopt;
  }
  const unsigned records = static_cast<unsigned>(an) + ns + ar;
  for (unsigned i = 0; i < records; ++i) {
    Record rec;
    std::uint16_t type = 0, cls = 0, len = 0;
    if (!r.name(rec.name) || !r.u16(type) || !r.u16(cls) || !r.u32(rec.ttl) || !r.u16(len)) return std::nullopt;
    const std::size_t start = r.pos();
    if (start + len > packet.size()) return std::nullopt;
    const std::size_t end = start + len;
    rec.type = type;
    if ((cls & 0x7fff) != 1) {  // the top bit is the cache-flush flag
      r.seek(end);
      continue;
    }
    bool keep = true;
    switch (type) {
      case A: {
        if (len != 4) return std::nullopt;
        char t[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, packet.data() + start, t, sizeof t);
        rec.address = t;
        break;
      }
      case AAAA: {
        if (len != 16) return std::nullopt;
        char t[INET6_ADDRSTRLEN];
        inet_ntop(AF_INET6, packet.data() + start, t, sizeof t);
        rec.address = t;
        break;
      }
      case PTR:
        if (!r.name(rec.target) || r.pos() > end) return std::nullopt;
        break;
      case SRV: {
        std::uint16_t prio = 0, weight = 0;
        if (len < 7 || !r.u16(prio) || !r.u16(weight) || !r.u16(rec.port) || !r.name(rec.target) || r.pos() > end)
          return std::nullopt;
        break;
      }
      case TXT: {
        bool ok = false;
        rec.txt = read_txt(r.bytes(start, len), ok);
        if (!ok) return std::nullopt;
        break;
      }
      default:
        keep = false;
    }
    r.seek(end);
    if (keep) m.records.push_back(std::move(rec));
  }
  return m;
}

// ---- events ----------------------------------------------------------------------------------

void EventQueue::push(Event e) {
  {
    std::lock_guard lk(m_);
    if (closed_) return;
    q_.push_back(std::move(e));
  }
  cv_.notify_one();
}

void EventQueue::close() {
  {
    std::lock_guard lk(m_);
    closed_ = true;
  }
  cv_.notify_all();
}

EventQueue::Received EventQueue::recv(std::chrono::milliseconds within) {
  std::unique_lock lk(m_);
  cv_.wait_for(lk, within, [&] { return !q_.empty() || closed_; });
  if (!q_.empty()) {
    Event e = std::move(q_.front());
    q_.pop_front();
    return e;
  }
  if (closed_) return Closed{};
  return TimedOut{};
}

// ---- the browser -------------------------------------------------------------------------------

namespace {

struct Interface {
  std::string name;
  unsigned index = 0;
  int family = AF_INET;
  in_addr addr4{}, mask4{};
  in6_addr addr6{}, mask6{};
  bool multicast = false;
};

std::vector<Interface> interfaces() {
  std::vector<Interface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || !(i->ifa_flags & IFF_UP)) continue;
    Interface f;
    f.name = i->ifa_name;
    f.index = if_nametoindex(i->ifa_name);
    f.multicast = (i->ifa_flags & IFF_MULTICAST) != 0;
    if (i->ifa_addr->sa_family == AF_INET) {
      f.family = AF_INET;
      f.addr4 = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
      if (i->ifa_netmask) f.mask4 = reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr;
    } else if (i->ifa_addr->sa_family == AF_INET6) {
      f.family = AF_INET6;
      f.addr6 = reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr;
      if (i->ifa_netmask) f.mask6 = reinterpret_cast<sockaddr_in6*>(i->ifa_netmask)->sin6_addr;
    } else {
      continue;
    }
    out.push_back(f);
  }
  freeifaddrs(list);
  return out;
}

// Whether an answer's sender is on one of our links: a packet from anywhere else is
// ignored, as multicast DNS is link-local.
bool on_local_link(const sockaddr_storage& from, const std::vector<Interface>& ifs) {
  if (from.ss_family == AF_INET) {
    const auto a = reinterpret_cast<const sockaddr_in&>(from).sin_addr.s_addr;
    for (const auto& f : ifs)
      if (f.family == AF_INET && (a & f.mask4.s_addr) == (f.addr4.s_addr & f.mask4.s_addr)) return true;
    return false;
  }
  if (from.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(from).sin6_addr;
    if (IN6_IS_ADDR_LINKLOCAL(&a) || IN6_IS_ADDR_LOOPBACK(&a)) return true;
    for (const auto& f : ifs) {
      if (f.family != AF_INET6) continue;
      bool same = true;
      for (int k = 0; k < 16 && same; ++k) same = (a.s6_addr[k] & f.mask6.s6_addr[k]) == (f.addr6.s6_addr[k] & f.mask6.s6_addr[k]);
      if (same) return true;
    }
  }
  return false;
}

struct Srv {
  std::string target;  // as announced
  std::uint16_t port = 0;
};

struct Instance {
  std::string name;
  Clock::time_point first_seen;
  Clock::time_point asked{};
  bool found_sent = false;
  bool resolved_sent = false;
};

struct Browse {
  std::string type;  // folded
  std::string type_text;
  std::shared_ptr<EventQueue> queue;
  std::map<std::string, Instance> instances;  // by folded name
  Clock::time_point next_query{};
  Clock::duration interval = 1s;
};

}  // namespace

struct Browser::State {
  BrowserOptions options;
  int sock4 = -1, sock6 = -1;
  std::uint16_t id = 0;
  std::atomic<bool> stop{false};
  std::mutex m;
  std::vector<Browse> browses;
  std::vector<Interface> ifs;
  // What the answers told, by folded name.
  std::map<std::string, Srv> srv;
  std::map<std::string, std::map<std::string, std::string>> txt;
  std::map<std::string, std::set<std::string>> addrs;
  std::map<std::string, Clock::time_point> host_asked;

  ~State() {
    if (sock4 >= 0) ::close(sock4);
    if (sock6 >= 0) ::close(sock6);
  }

  void send(const std::vector<Question>& qs) {
    auto q = build_query(id, qs);
    if (!q) return;
    for (const auto& f : ifs) {
      if (!f.multicast) continue;
      if (f.family == AF_INET && sock4 >= 0) {
        setsockopt(sock4, IPPROTO_IP, IP_MULTICAST_IF, &f.addr4, sizeof f.addr4);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(options.port);
        inet_pton(AF_INET, options.group4.c_str(), &to.sin_addr);
        ::sendto(sock4, q->data(), q->size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
      } else if (f.family == AF_INET6 && sock6 >= 0 && IN6_IS_ADDR_LINKLOCAL(&f.addr6)) {
        // One query per interface: its link-local address stands for the interface.
        unsigned idx = f.index;
        setsockopt(sock6, IPPROTO_IPV6, IPV6_MULTICAST_IF, &idx, sizeof idx);
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(options.port);
        to.sin6_scope_id = idx;
        inet_pton(AF_INET6, options.group6.c_str(), &to.sin6_addr);
        ::sendto(sock6, q->data(), q->size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
  }

  template <class Map>
  static bool room(const Map& map, const std::string& key) {
    return map.count(key) || map.size() < kMaxEntries;
  }

  void take(const Message& msg, const sockaddr_storage& from) {
    std::string scope;
    if (from.ss_family == AF_INET6) {
      char n[IF_NAMESIZE] = {};
      const auto idx = reinterpret_cast<const sockaddr_in6&>(from).sin6_scope_id;
      if (idx && if_indextoname(idx, n)) scope = n;
    }
    std::lock_guard lk(m);
    for (const auto& r : msg.records) {
      const std::string key = fold(r.name);
      switch (r.type) {
        case PTR:
          for (auto& b : browses) {
            if (b.type != key) continue;
            const std::string inst = fold(r.target);
            if (r.ttl == 0) {
              b.instances.erase(inst);
            } else if (!b.instances.count(inst) && b.instances.size() < kMaxEntries) {
              b.instances.emplace(inst, Instance{r.target, Clock::now()});
            }
          }
          break;
        case SRV:
          if (room(srv, key)) srv[key] = Srv{r.target, r.port};
          break;
        case TXT:
          if (room(txt, key)) {
            std::map<std::string, std::string> props;
            for (const auto& [k, v] : r.txt) props.emplace(fold(k), v);  // the first wins
            txt[key] = std::move(props);
          }
          break;
        case A:
        case AAAA:
          if (room(addrs, key) && addrs[key].size() < 64) {
            std::string a = r.address;
            if (r.type == AAAA && a.starts_with("fe80") && !scope.empty()) a += "%" + scope;
            addrs[key].insert(std::move(a));
          }
          break;
        default:
          break;
      }
    }
  }

  // Sends the due browse queries and the questions still open, and reports what resolved.
  void step() {
    const auto now = Clock::now();
    std::vector<Question> ask;
    std::vector<std::pair<std::shared_ptr<EventQueue>, Event>> out;
    {
      std::lock_guard lk(m);
      for (auto& b : browses) {
        if (now >= b.next_query) {
          ask.push_back({b.type_text, PTR});
          b.next_query = now + b.interval;
          b.interval *= 2;
        }
        for (auto& [key, inst] : b.instances) {
          if (inst.resolved_sent) continue;
          if (!inst.found_sent) {
            inst.found_sent = true;
            out.push_back({b.queue, Event{Event::Kind::Found, Service{inst.name, {}, 0, {}, {}}}});
          }
          auto s = srv.find(key);
          const bool has_txt = txt.count(key) > 0;
          if (s == srv.end() || !has_txt) {
            if (now - inst.asked >= 250ms) {
              inst.asked = now;
              if (s == srv.end()) ask.push_back({inst.name, SRV});
              if (!has_txt) ask.push_back({inst.name, TXT});
            }
            if (s == srv.end()) continue;
          }
          const std::string host = fold(s->second.target);
          auto a = addrs.find(host);
          if (a == addrs.end() || a->second.empty()) {
            auto& asked = host_asked[host];
            if (now - asked >= 250ms) {
              asked = now;
              ask.push_back({s->second.target, A});
              ask.push_back({s->second.target, AAAA});
            }
            continue;
          }
          // A service without a TXT record is still a service; it gets a moment for one.
          if (!has_txt && now - inst.first_seen < 500ms) continue;
          inst.resolved_sent = true;
          Service svc;
          svc.instance = inst.name;
          svc.hostname = s->second.target;
          svc.port = s->second.port;
          svc.addresses.assign(a->second.begin(), a->second.end());
          if (has_txt) svc.txt = txt[key];
          out.push_back({b.queue, Event{Event::Kind::Resolved, std::move(svc)}});
        }
      }
    }
    // A packet holds a handful of questions; many open names take several packets.
    for (std::size_t i = 0; i < ask.size(); i += 16)
      send(std::vector<Question>(ask.begin() + i, ask.begin() + std::min(ask.size(), i + 16)));
    for (auto& [q, e] : out) q->push(std::move(e));
  }

  void receive(int fd) {
    std::uint8_t buf[9000];
    for (;;) {
      sockaddr_storage from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(fd, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) return;
      if (!on_local_link(from, ifs)) continue;
      auto msg = parse_message(std::span<const std::uint8_t>(buf, static_cast<std::size_t>(n)));
      if (!msg || !msg->response || msg->id != id) continue;
      take(*msg, from);
    }
  }

  void run() {
    while (!stop.load()) {
      step();
      pollfd p[2];
      nfds_t n = 0;
      if (sock4 >= 0) p[n++] = {sock4, POLLIN, 0};
      if (sock6 >= 0) p[n++] = {sock6, POLLIN, 0};
      if (::poll(p, n, 50) > 0)
        for (nfds_t i = 0; i < n; ++i)
          if (p[i].revents & POLLIN) receive(p[i].fd);
    }
  }
};

std::unique_ptr<Browser> Browser::start(BrowserOptions options) {
  auto s = std::make_unique<State>();
  s->options = std::move(options);
  s->ifs = interfaces();
  std::random_device rd;
  s->id = static_cast<std::uint16_t>(rd() % 0xfffe + 1);
  s->sock4 = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s->sock4 >= 0) {
    const int ttl = 255, loop = 1;
    setsockopt(s->sock4, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl);
    setsockopt(s->sock4, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof loop);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    if (::bind(s->sock4, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      ::close(s->sock4);
      s->sock4 = -1;
    }
  }
  s->sock6 = ::socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s->sock6 >= 0) {
    const int hops = 255, loop = 1, only = 1;
    setsockopt(s->sock6, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    setsockopt(s->sock6, IPPROTO_IPV6, IPV6_MULTICAST_HOPS, &hops, sizeof hops);
    setsockopt(s->sock6, IPPROTO_IPV6, IPV6_MULTICAST_LOOP, &loop, sizeof loop);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    if (::bind(s->sock6, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
      ::close(s->sock6);
      s->sock6 = -1;
    }
  }
  if (s->sock4 < 0 && s->sock6 < 0) return nullptr;
  return std::unique_ptr<Browser>(new Browser(std::move(s)));
}

Browser::Browser(std::unique_ptr<State> s) : s_(std::move(s)) {
  thread_ = std::thread([st = s_.get()] { st->run(); });
}

Browser::~Browser() { shutdown(); }

std::shared_ptr<EventQueue> Browser::browse(const std::string& service_type) {
  if (!build_query(0, {{service_type, PTR}})) return nullptr;
  auto q = std::make_shared<EventQueue>();
  std::lock_guard lk(s_->m);
  Browse b;
  b.type = fold(service_type);
  b.type_text = service_type;
  b.queue = q;
  s_->browses.push_back(std::move(b));
  return q;
}

void Browser::shutdown() {
  if (!thread_.joinable()) return;
  s_->stop.store(true);
  thread_.join();
  std::lock_guard lk(s_->m);
  for (auto& b : s_->browses) b.queue->close();
}

}  // namespace marnox::app::mdns
