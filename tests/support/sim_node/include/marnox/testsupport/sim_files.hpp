#pragma once
// The simulated node's projects and files: an in-memory file system of the node and one
// per project, the answers to the client's project, project-file and node-file requests
// (in object or array form), and chunk streams that misbehave on demand.
//
// Node paths are absolute ("/" is the root); project paths are relative to the project
// ("" is its root). A file is either stored bytes or generated content of a given size, so
// that a test can serve a quarter-gigabyte file without holding it.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "marnox/protocol/files.hpp"

namespace marnox::testsupport {

// What goes wrong with one chunk answer.
enum class ChunkFault {
  None,
  EmptyBeforeEnd,  // no bytes and no end flag, although the file goes on
  MissingEof,      // the answer has no `eof` member (it does not decode)
  WrongOffset,     // `offset` one past the offset asked for (the bytes are the right ones)
  EarlyEof,        // the end flag on a chunk that does not reach the end of the file
  ChunkError,      // fs_chunk_error / project_file_chunk_error with `error_message`
  Silence,         // no answer at all
  Twice,           // the same answer sent twice
};

struct ChunkPlan {
  // At most this many bytes per answer, whatever was asked (0: as many as asked).
  std::uint64_t max_chunk = 0;
  ChunkFault fault = ChunkFault::None;
  // The chunk request the fault hits, counted from 0 since the plan was set; the others
  // are answered normally.
  std::size_t fault_at = 0;
  std::string error_message = "read failed";
  // Every chunk answer is held back this long (the node goes on reading meanwhile).
  std::chrono::milliseconds delay{0};
  // Reported as `total_size` instead of the file's real size.
  std::optional<std::uint64_t> total_size;
};

// How the node answers create_project, update_project and delete_project.
enum class ProjectFault {
  None,
  Silence,       // no confirmation
  Error,         // a node `error` message with `project_error`
  OtherProject,  // the confirmation names a project other than the one asked for
};

// One chunk request as the node received it.
struct ChunkRequest {
  std::string type;        // "fs_read_chunk" or "read_project_file_chunk"
  std::string request_id;
  std::string path;
  std::uint64_t offset = 0;
  std::uint64_t len = 0;
  std::optional<std::string> owner;  // node_id (fs) or project_id (project), as sent
};

// One answer, sent after `delay`.
struct SimReply {
  std::chrono::milliseconds delay{0};
  std::string text;
};

class SimFiles {
 public:
  // The node's own id in its file answers (`node_id` is text there).
  explicit SimFiles(std::string node_id = "node-1");
  ~SimFiles();
  SimFiles(const SimFiles&) = delete;
  SimFiles& operator=(const SimFiles&) = delete;

  // Node file system.
  void put_file(const std::string& path, std::string bytes, std::optional<std::int64_t> modified = std::nullopt);
  void put_generated_file(const std::string& path, std::uint64_t size);
  void put_dir(const std::string& path);
  // Stored bytes of a node file (generated files are read out in full).
  std::optional<std::string> file(const std::string& path);

  // Projects and their files.
  protocol::Project add_project(protocol::Project project);  // the project's directory exists empty
  std::vector<protocol::Project> projects();
  void put_project_file(const protocol::Uuid& project, const std::string& path, std::string bytes);
  void put_project_generated_file(const protocol::Uuid& project, const std::string& path, std::uint64_t size);
  void put_project_dir(const protocol::Uuid& project, const std::string& path);
  std::optional<std::string> project_file(const protocol::Uuid& project, const std::string& path);
  std::set<protocol::Uuid> watched();

  // Faults and forms.
  void set_chunk_plan(ChunkPlan plan);  // also restarts the count of chunk requests
  void set_project_fault(ProjectFault fault, std::string error_text = "project failed");
  void set_array_form(bool array);  // answers as [tag, fields...], nested records as arrays
  // Listings with more entries than this are cut and marked truncated (0: no limit).
  void set_list_limit(std::size_t limit);

  std::vector<ChunkRequest> chunk_requests();

  // Answers one text message from the client; nothing for messages it does not serve.
  std::vector<SimReply> answer(std::string_view text);

  // The content of generated files: byte `i` of every generated file.
  static std::uint8_t generated_byte(std::uint64_t i);
  static std::string generated_bytes(std::uint64_t offset, std::uint64_t n);
  static std::string sha256_hex(std::string_view bytes);
  // A message text in the array form: the tag, then the fields by position.
  static std::string array_form(std::string_view object_text);

  struct Tree;

 private:
  struct Store;
  struct Answers;
  std::mutex mu_;
  std::string node_id_;
  std::unique_ptr<Store> store_;
};

}  // namespace marnox::testsupport
