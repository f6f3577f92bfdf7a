#pragma once
// Multicast DNS messages written by hand for the tests: the records a responder answers
// with, without compression unless a test writes its own pointers.
#include <arpa/inet.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marnox::testwire {

using Bytes = std::vector<std::uint8_t>;

inline void u16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}
inline void u32(Bytes& b, std::uint32_t v) {
  u16(b, static_cast<std::uint16_t>(v >> 16));
  u16(b, static_cast<std::uint16_t>(v));
}
// "a.b.c." as labels; a label may hold any byte but the dot.
inline Bytes name(std::string_view n) {
  Bytes b;
  std::string cur;
  for (char c : n) {
    if (c == '.') {
      b.push_back(static_cast<std::uint8_t>(cur.size()));
      b.insert(b.end(), cur.begin(), cur.end());
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) {
    b.push_back(static_cast<std::uint8_t>(cur.size()));
    b.insert(b.end(), cur.begin(), cur.end());
  }
  b.push_back(0);
  return b;
}
inline Bytes header(std::uint16_t id, bool response, std::uint16_t qd, std::uint16_t an, std::uint16_t ns = 0,
                    std::uint16_t ar = 0) {
  Bytes b;
  u16(b, id);
  u16(b, response ? 0x8400 : 0);
  u16(b, qd);
  u16(b, an);
  u16(b, ns);
  u16(b, ar);
  return b;
}
inline void append(Bytes& b, const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); }
inline void record(Bytes& b, const Bytes& owner, std::uint16_t type, const Bytes& rdata, std::uint32_t ttl = 120,
                   std::uint16_t cls = 0x8001) {
  append(b, owner);
  u16(b, type);
  u16(b, cls);
  u32(b, ttl);
  u16(b, static_cast<std::uint16_t>(rdata.size()));
  append(b, rdata);
}
inline Bytes srv_data(std::uint16_t port, std::string_view target) {
  Bytes d;
  u16(d, 0);
  u16(d, 0);
  u16(d, port);
  append(d, name(target));
  return d;
}
inline Bytes txt_data(const std::vector<std::string>& strings) {
  Bytes d;
  for (const auto& s : strings) {
    d.push_back(static_cast<std::uint8_t>(s.size()));
    d.insert(d.end(), s.begin(), s.end());
  }
  return d;
}
inline Bytes a_data(const std::string& ip) {
  Bytes d(4);
  inet_pton(AF_INET, ip.c_str(), d.data());
  return d;
}
inline Bytes aaaa_data(const std::string& ip) {
  Bytes d(16);
  inet_pton(AF_INET6, ip.c_str(), d.data());
  return d;
}

}  // namespace marnox::testwire
