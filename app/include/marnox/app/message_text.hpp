#pragma once
// The buffer a link reads one whole message into.
#include <boost/asio/buffer.hpp>

#include <algorithm>
#include <cstddef>
#include <string>

namespace marnox::web {
class SpentText;
}

namespace marnox::app::ws {

// The text of one whole message, read straight into the string the reader is handed, so a
// large list is neither copied out of a reading buffer nor leaves one of its size with the
// link for as long as it lives. A message of many fragments grows the string in steps of
// half its size: the room a read prepares is filled once per byte, not again on every
// read of a large frame. What is left unused at the end goes once it is more than
// kRoomKept and an eighth of the text: the text is alive beside the whole tree read from
// it, and up to half its size unused beside them put a large list's peak over the rest.
// Room for a large text comes from `spent` when it holds a text that fits (the last large
// payload's memory, whose pages are already there), and a large text of fresh memory is
// given room for a list a little longer than this one, so that its memory fits the next.
// A DynamicBuffer for Beast's whole-message read; the socket's strand only.
class MessageText {
 public:
  using const_buffers_type = boost::asio::const_buffer;
  using mutable_buffers_type = boost::asio::mutable_buffer;

  // The string's own bytes (the last text of a spare) are room for the read to overwrite:
  // growing a cleared string filled every byte of its new room with zeros first, a second
  // pass over a flood on the link's thread.
  explicit MessageText(std::string& s, web::SpentText* spent = nullptr) : s_(s), spent_(spent) {}
  std::size_t size() const { return size_; }
  std::size_t max_size() const { return s_.max_size(); }
  std::size_t capacity() const { return s_.capacity(); }
  const_buffers_type data() const { return {s_.data(), size_}; }
  mutable_buffers_type prepare(std::size_t n);
  void commit(std::size_t n) { size_ += std::min(n, s_.size() - size_); }
  void consume(std::size_t n);
  // The text read, without the room prepared past it.
  void finish();

  // Unused room a text keeps in any case: a spare text's, which the next message is read
  // into, is far less.
  static constexpr std::size_t kRoomKept = std::size_t{64} << 10;

 private:
  std::string& s_;
  web::SpentText* spent_;
  std::size_t size_ = 0;
};

}  // namespace marnox::app::ws
