#include "marnox/protocol/json_writer.hpp"

#include <charconv>
#include <cstring>

#include "marnox/protocol/text_format.hpp"

namespace marnox::protocol {

void JsonWriter::newline() {
  out_.push_back('\n');
  out_.append(depth_ * 2, ' ');
}

void JsonWriter::open(char c) {
  out_.push_back(c);
  if (depth_ < kInlineDepth) first_bits_ |= std::uint64_t{1} << depth_;
  else deeper_.push_back(true);
  ++depth_;
}

bool JsonWriter::take_first() {
  const std::size_t at = depth_ - 1;
  if (at >= kInlineDepth) {
    const bool first = deeper_.back();
    deeper_.back() = false;
    return first;
  }
  const std::uint64_t bit = std::uint64_t{1} << at;
  const bool first = (first_bits_ & bit) != 0;
  first_bits_ &= ~bit;
  return first;
}

bool JsonWriter::close() {
  const std::size_t at = --depth_;
  if (at >= kInlineDepth) {
    const bool empty = deeper_.back();
    deeper_.pop_back();
    return empty;
  }
  return (first_bits_ >> at) & 1;
}

void JsonWriter::begin_object() { open('{'); }

void JsonWriter::end_object() {
  const bool empty = close();
  if (pretty_ && !empty) newline();
  out_.push_back('}');
}

void JsonWriter::key(std::string_view k) {
  if (!take_first()) out_.push_back(',');
  if (pretty_) newline();
  append_json_string(out_, k);
  if (pretty_) out_.append(": ", 2);
  else out_.push_back(':');
}

void JsonWriter::plain_key(std::string_view k) {
  if (pretty_) return key(k);
  // Separator, quotes, key and colon in one append.
  const bool first = take_first();
  const std::size_t at = out_.size();
  out_.resize(at + k.size() + 3 + (first ? 0 : 1));
  char* o = out_.data() + at;
  if (!first) *o++ = ',';
  *o++ = '"';
  std::memcpy(o, k.data(), k.size());
  o += k.size();
  *o++ = '"';
  *o = ':';
}

void JsonWriter::begin_array() { open('['); }

void JsonWriter::end_array() {
  const bool empty = close();
  if (pretty_ && !empty) newline();
  out_.push_back(']');
}

void JsonWriter::element() {
  if (!take_first()) out_.push_back(',');
  if (pretty_) newline();
}

void JsonWriter::u64(std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void JsonWriter::i64(std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

void JsonWriter::f64(double v) { append_float_json(out_, v); }
void JsonWriter::f32(float v) { append_float32_json(out_, v); }

void JsonWriter::string(std::string_view s) { append_json_string(out_, s); }

void JsonWriter::plain_string(std::string_view s) {
  const std::size_t at = out_.size();
  out_.resize(at + s.size() + 2);
  char* o = out_.data() + at;
  *o = '"';
  std::memcpy(o + 1, s.data(), s.size());
  o[s.size() + 1] = '"';
}

}  // namespace marnox::protocol
