#pragma once
// Streams JSON text straight into one string: compact (wire form) or pretty (two-space
// indent, "key": value, one element per line, empty containers as [] and {}).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace marnox::protocol {

class JsonWriter {
 public:
  explicit JsonWriter(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

  void begin_object();
  void end_object();
  void key(std::string_view k);  // separator, key and colon of the next member
  void begin_array();
  void end_array();
  void element();  // separator before the next array element

  void null() { out_.append("null", 4); }
  void boolean(bool b) { b ? out_.append("true", 4) : out_.append("false", 5); }
  void u64(std::uint64_t v);
  void i64(std::int64_t v);
  void f64(double v);
  void f32(float v);
  void string(std::string_view s);
  // A string known to need no escaping (Base64, UUIDs, times).
  void plain_string(std::string_view s);

  std::string& out() { return out_; }

 private:
  void newline();
  std::string& out_;
  bool pretty_;
  std::vector<bool> first_;  // per open container: nothing written in it yet
};

}  // namespace marnox::protocol
