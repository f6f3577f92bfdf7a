#pragma once
// The tables of described types as plain rows, and the lines of text made from them: one per
// record field (its key, flags, alias and page key), per alternative of a tagged enumeration
// (its tag) and per unit value (its wire text and name). The keys of the tables are what the
// wire carries, so a list kept beside the tests holds them byte for byte.
//
// The rows are gathered by a walk over the types (field_table_list.hpp); the checks over
// them are plain functions of the rows, so a test that holds only a check needs this header
// alone.
#include <cstddef>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol::field_tables {

using Lines = std::set<std::string>;

// A field as its record's description gives it to the codec's tables.
struct FieldRow {
  std::string_view key;
  unsigned flags;
  std::string_view alias;
  std::string_view page_key;
};

struct RecordRows {
  std::string_view name;
  std::size_t size;
  const FieldRow* fields;
};

struct TaggedRows {
  std::string_view name;
  std::string_view tag_key;
  const AltEntry* alts;
  std::size_t size;
};

struct UnitRow {
  std::string_view name;
  std::string_view wire;
  std::string_view shown;
  bool catch_all;
};

// A record's operations behind plain pointers, for checks that make, write and read every
// record in one loop.
struct RecordFns {
  void* (*make)();
  void (*destroy)(void*);
  bool (*equal)(const void*, const void*);
  detail::WriteFn write;
  detail::ReadFn read;
};
struct ErasedRecord : RecordFns {
  std::string_view name;
};

// Every type one walk met, each once, in the order it met them.
struct Tables {
  std::vector<RecordRows> records;
  std::vector<TaggedRows> tagged;
  std::vector<UnitRow> units;
  // Filled only by a walk that takes them (node_protocol_tables).
  std::vector<ErasedRecord> erased;
};

// The types walks have met (field_table_list.hpp). Walks made in several units share it at
// run time: a type one of them met, with everything reachable from it, is not met again.
struct TypeNode;
using Seen = std::set<const TypeNode*>;

// The tables of every type reachable from both catalogues of the node protocol and from the
// update service's manifest (read from that service, in no message), with each record's
// operations. Walked once for the whole test program, by the two halves of node_walk.hpp.
const Tables& node_protocol_tables();

inline std::string hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

inline void add_field(Lines& out, const std::string& record, std::string_view key, unsigned flags,
                      std::string_view alias, std::string_view page_key) {
  // The page's own flags are the commands' business, not the wire's.
  std::string line = "R " + record + " " + std::string(key) + " " + hex(flags & ~kPageFlags);
  if (!alias.empty()) line += " alias=" + std::string(alias);
  if (!page_key.empty()) line += " page=" + std::string(page_key);
  out.insert(std::move(line));
}

inline Lines lines_of(const Tables& t) {
  Lines out;
  for (const RecordRows& r : t.records) {
    const std::string name(r.name);
    if (r.size == 0) out.insert("R " + name);
    for (std::size_t i = 0; i < r.size; ++i) {
      const FieldRow& f = r.fields[i];
      add_field(out, name, f.key, f.flags, f.alias, f.page_key);
    }
  }
  for (const TaggedRows& e : t.tagged)
    for (std::size_t i = 0; i < e.size; ++i)
      out.insert("T " + std::string(e.name) + " " + std::string(e.tag_key) + " " + std::string(e.alts[i].tag) +
                 (e.alts[i].is_catch_all ? " *" : ""));
  for (const UnitRow& u : t.units)
    out.insert("U " + std::string(u.name) + " " + std::string(u.wire) + " " + std::string(u.shown) +
               (u.catch_all ? " *" : ""));
  return out;
}

// The lines of `text` (a list kept beside the tests) that `now` lacks.
inline std::vector<std::string> missing_from(const Lines& now, std::string_view text) {
  std::vector<std::string> missing;
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    if (!line.empty() && !now.contains(std::string(line))) missing.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return missing;
}

}  // namespace marnox::protocol::field_tables
