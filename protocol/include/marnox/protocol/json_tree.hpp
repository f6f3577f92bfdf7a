#pragma once
// The buffered JSON tree that records are read from: member order and repeated members
// are kept, and numbers stay unsigned, signed or floating as written. Strings and child
// lists live in the arena of the Document (or point into the parsed text), so a tree is
// only valid while both are alive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/fwd.hpp>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

struct Member;

class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, U64, I64, F64, String, Array, Object };

  Value() = default;
  static Value make_bool(bool b) { Value v(Kind::Bool); v.p_.b = b; return v; }
  static Value make_u64(std::uint64_t u) { Value v(Kind::U64); v.p_.u = u; return v; }
  static Value make_i64(std::int64_t i) { Value v(Kind::I64); v.p_.i = i; return v; }
  static Value make_f64(double f) { Value v(Kind::F64); v.p_.f = f; return v; }
  static Value make_string(std::string_view s) {
    Value v(Kind::String); v.p_.s = s.data(); v.size_ = s.size(); return v;
  }
  static Value make_array(const Value* items, std::size_t n) {
    Value v(Kind::Array); v.p_.a = items; v.size_ = n; return v;
  }
  static Value make_object(const Member* members, std::size_t n) {
    Value v(Kind::Object); v.p_.o = members; v.size_ = n; return v;
  }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::Null; }
  bool as_bool() const { return p_.b; }
  std::uint64_t as_u64() const { return p_.u; }
  std::int64_t as_i64() const { return p_.i; }
  double as_f64() const { return p_.f; }
  std::string_view as_string() const { return {p_.s, size_}; }
  std::span<const Value> as_array() const { return {p_.a, size_}; }
  std::span<const Member> as_object() const;

 private:
  explicit Value(Kind k) : kind_(k) {}
  Kind kind_ = Kind::Null;
  std::size_t size_ = 0;
  union {
    bool b;
    std::uint64_t u;
    std::int64_t i;
    double f;
    const char* s;
    const Value* a;
    const Member* o;
  } p_{};
};

struct Member {
  std::string_view key;
  Value value;
};

inline std::span<const Member> Value::as_object() const { return {p_.o, size_}; }

// The memory of the trees one reader parses, one after another: the blocks of a tree (and
// of its pending values) are kept when it is done and lent again to the next. A large list's
// tree is larger than its text, and a block of that size that goes back to the C library is
// fresh memory the next time (each page a fault on its first touch, on whichever thread
// reads next). What is kept is bounded by fit(). One reader at a time; not thread-safe.
class TreeMemory : public std::pmr::memory_resource {
 public:
  TreeMemory() = default;
  TreeMemory(const TreeMemory&) = delete;
  TreeMemory& operator=(const TreeMemory&) = delete;
  ~TreeMemory() override { release(); }

  // Before a text of `text_bytes` is read: a text this much smaller than the one the kept
  // blocks were taken for would use few of them, so they all go back. A ping or a small
  // message after a large list is such a text, and a link's pongs come every few seconds,
  // so an idle link does not keep a large list's memory for long.
  void fit(std::size_t text_bytes);
  void release();
  std::size_t kept_bytes() const { return kept_bytes_; }

  // A text under 1/kFitRatio of the kept bytes gives them back.
  static constexpr std::size_t kFitRatio = 8;

 private:
  struct Block {
    void* p;
    std::size_t size;
    std::size_t align;
  };
  void* do_allocate(std::size_t n, std::size_t align) override;
  void do_deallocate(void* p, std::size_t n, std::size_t align) override;
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override { return this == &o; }

  std::vector<Block> kept_;  // free, for the next tree
  std::vector<Block> lent_;  // in use, each with its true size (a lent block may be larger than asked)
  std::size_t kept_bytes_ = 0;
};

// Owns the memory of one parsed tree.
class Document {
 public:
  // `expected_bytes` sizes the first block taken beyond the inline one. The blocks beyond the
  // inline one come from `memory` (a reader's TreeMemory) or else the C library.
  explicit Document(std::size_t expected_bytes = 0, std::pmr::memory_resource* memory = nullptr);
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  std::pmr::memory_resource* arena() { return &arena_res_; }
  // Where the arena's blocks come from.
  std::pmr::memory_resource* memory() const { return arena_res_.upstream_resource(); }
  std::string_view copy_string(std::string_view s);
  const Value& root() const { return root_; }
  void set_root(const Value& v) { root_ = v; }

 private:
  // Small messages fit in the inline block and need no allocation for their tree.
  alignas(std::max_align_t) std::byte inline_[2048];
  std::pmr::monotonic_buffer_resource arena_res_;
  Value root_;
};

// What the top-level message reader needs to know, and learns, about the envelope.
struct EnvelopeScan {
  std::string_view tag_key;        // "type"
  std::string_view enum_name;      // "ServerMessage"
  bool array_form = false;         // out
  std::string_view tag;            // out: the unescaped tag text
};

// Parses `text` into `doc`. With `env`, the top level must be an envelope: its tag member
// (object form) or first element (array form) is taken out and checked, and the root is
// the rest. Returns the syntax or tag error (with position); on success `trailing` holds
// the position of the first non-blank byte after the value, if any.
std::optional<DecodeError> parse_tree(std::string_view text, Document& doc, EnvelopeScan* env,
                                      std::optional<TextPosition>& trailing);

// Builds a tree from a boost::json::value (command arguments).
Value tree_from_json_value(const boost::json::value& jv, Document& doc);

// The name of a found value in error texts: string "x", integer `5`, floating point
// `1.5`, boolean `true`, null, sequence, map.
std::string describe_value(const Value& v);

TextPosition position_of(std::string_view text, std::size_t offset);

}  // namespace marnox::protocol
