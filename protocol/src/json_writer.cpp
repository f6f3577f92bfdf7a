#include "marnox/protocol/json_writer.hpp"

#include <charconv>

#include "marnox/protocol/text_format.hpp"

namespace marnox::protocol {

void JsonWriter::newline() {
  out_.push_back('\n');
  out_.append(first_.size() * 2, ' ');
}

void JsonWriter::begin_object() {
  out_.push_back('{');
  first_.push_back(true);
}

void JsonWriter::end_object() {
  const bool empty = first_.back();
  first_.pop_back();
  if (pretty_ && !empty) newline();
  out_.push_back('}');
}

void JsonWriter::key(std::string_view k) {
  if (!first_.back()) out_.push_back(',');
  first_.back() = false;
  if (pretty_) newline();
  append_json_string(out_, k);
  if (pretty_) out_.append(": ", 2);
  else out_.push_back(':');
}

void JsonWriter::begin_array() {
  out_.push_back('[');
  first_.push_back(true);
}

void JsonWriter::end_array() {
  const bool empty = first_.back();
  first_.pop_back();
  if (pretty_ && !empty) newline();
  out_.push_back(']');
}

void JsonWriter::element() {
  if (!first_.back()) out_.push_back(',');
  first_.back() = false;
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
  out_.push_back('"');
  out_.append(s);
  out_.push_back('"');
}

}  // namespace marnox::protocol
