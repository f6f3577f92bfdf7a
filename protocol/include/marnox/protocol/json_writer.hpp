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
  // The same for a key of our own tables, which needs no escaping (a constant check on
  // every table holds that).
  void plain_key(std::string_view k);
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
  void open(char c);
  // Whether nothing was written yet in the innermost open container, and marks it written.
  bool take_first();
  bool close();  // pops the innermost container; whether it was empty

  std::string& out_;
  bool pretty_;
  // Per open container, whether nothing was written in it yet: one bit each, the first 64
  // levels here, so that writing a message allocates nothing for them, deeper ones beyond.
  static constexpr std::size_t kInlineDepth = 64;
  std::uint64_t first_bits_ = 0;
  std::size_t depth_ = 0;
  std::vector<bool> deeper_;
};

}  // namespace marnox::protocol
