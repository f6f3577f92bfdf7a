#pragma once
// A record's reading, writing and showing behind plain pointers, for checkers that run over
// tables of texts: one checker serves every record a table names.
#include <boost/json/value.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol::erased_record {

template <class T>
void* make_record() {
  return new T{};
}
template <class T>
void drop_record(void* p) {
  delete static_cast<T*>(p);
}
template <class T>
bool same_records(const void* a, const void* b) {
  return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}
template <class T>
void debug_record(const void* p, std::string& out) {
  Codec<T>::debug(*static_cast<const T*>(p), out);
}
template <class T>
boost::json::value record_value(const void* p) {
  return Codec<T>::to_value(*static_cast<const T*>(p));
}

struct Type {
  void* (*make)();
  void (*drop)(void*);
  detail::ReadFn read;
  detail::WriteFn write;
  void (*debug)(const void*, std::string&);
  boost::json::value (*value)(const void*);
};

template <class T>
inline constexpr Type type_of{&make_record<T>, &drop_record<T>, &detail::Hooks<T>::read,
                              &detail::Hooks<T>::write, &debug_record<T>, &record_value<T>};

// A record of an erased type, default-made, dropped with the holder.
class Held {
 public:
  explicit Held(const Type& type) : type_(type), p_(type.make()) {}
  ~Held() { type_.drop(p_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

  void* get() const { return p_; }
  // Reads `text` into the record, as from_json does; the error, if any.
  std::optional<DecodeError> read(std::string_view text) const { return detail::read_text(text, p_, type_.read); }
  // Reads a parsed value into the record, as from_json_value does.
  std::optional<DecodeError> read_value(const boost::json::value& jv) const {
    return detail::read_json_value(jv, p_, type_.read);
  }
  std::string json() const { return detail::write_text(p_, type_.write, false); }
  boost::json::value value() const { return type_.value(p_); }
  std::string debug() const {
    std::string out;
    type_.debug(p_, out);
    return out;
  }

 private:
  const Type& type_;
  void* p_;
};

}  // namespace marnox::protocol::erased_record
