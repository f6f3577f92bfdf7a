#pragma once
// The simulated node's git, task, move and report answers, and the chunk stream of report
// attachments with faults on demand. Answers are built from the protocol's own records and
// can be sent in object or array form, with number tags inside the task records.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/git.hpp"
#include "marnox/protocol/tasks.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

// How the node serves one chunk request of an attachment.
struct SimChunkFault {
  enum class Kind {
    None,
    Short,           // half of what was asked for (at least one byte)
    EmptyBeforeEnd,  // no bytes though the attachment goes on
    WrongOffset,     // the right bytes, reported at another offset
    Error,           // report_attachment_chunk_error with `message`
    Silence,         // no answer
    ShortTotal,      // the right bytes, with a `total` one byte short of the attachment
  };
  Kind kind = Kind::None;
  std::string message = "attachment not found";
  // Applies from this chunk request on (0: the first); earlier requests are served well.
  std::size_t from_request = 0;
};

class SimTasks {
 public:
  // False when `type` is no request of this domain; otherwise `out` holds the answers.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- knobs --------------------------------------------------------------------------------
  // Answers as arrays of the tag and the fields by position.
  void set_array_form(bool on);
  // Executor and schedule tags inside task records as their variant numbers.
  void set_number_tags(bool on);
  // git_status answers this (its project id is the request's); none: a clean repository.
  void set_git_status(protocol::server::GitStatusResult status);
  // Git actions and worktrees fail with this message from now on (none: they succeed).
  void set_git_failure(std::optional<std::string> message);
  void add_task(protocol::Task task);
  void add_report(protocol::Report report);
  // An attachment of `report` with these bytes.
  void add_attachment(const protocol::Uuid& report, const protocol::Uuid& attachment, std::string bytes);
  void set_chunk_fault(SimChunkFault fault);

  // ---- records ------------------------------------------------------------------------------
  static protocol::Task make_task(const protocol::Uuid& id);
  static protocol::Report make_report(const protocol::Uuid& id);
  // The text the node would send for this message, in the current form.
  std::string text_of(const protocol::ServerMessage& msg);

  // Chunk requests seen (request id and offset), in order.
  std::vector<std::pair<std::string, std::uint64_t>> chunk_requests();

 private:
  struct Answers;
  std::mutex mu_;
  bool array_form_ = false;
  bool number_tags_ = false;
  std::optional<protocol::server::GitStatusResult> git_status_;
  std::optional<std::string> git_failure_;
  std::vector<protocol::Task> tasks_;
  std::vector<protocol::Report> reports_;
  // "{report}/{attachment}" -> bytes, shared so that a chunk request copies only its chunk
  // (a copy of a 64 MiB attachment per request cost more than the whole round trip).
  std::map<std::string, std::shared_ptr<const std::string>> attachments_;
  SimChunkFault fault_;
  std::vector<std::pair<std::string, std::uint64_t>> chunk_requests_;
};

}  // namespace marnox::testsupport
