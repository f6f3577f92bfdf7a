#pragma once
// The simulated node's notes vault and knowledge store: the notes and files it holds, its
// notes settings, knowledge entries, AI set-up, backup settings and versions, and its answer
// to each notes or knowledge request of an authenticated link. It echoes every request id
// (in failures too), refuses a write whose base digest is stale with note_write_conflict,
// and follows every change of the vault with an unasked notes_changed. No bucket and no git
// remote exist behind it: a sync or a backup is only reported. Every request it took is
// kept for the test to look at.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/notes.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

class SimNotes {
 public:
  SimNotes();

  // Answers one notes or knowledge request. False when `type` is neither; otherwise `out`
  // holds the answer frames (none while silent).
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds ---------------------------------------------------------------------
  // The vault: path -> bytes (notes and other files alike); folders are kept apart.
  std::map<std::string, std::string> files();
  void put_file(const std::string& path, std::string bytes);
  std::vector<protocol::KnowledgeEntry> knowledge();
  void set_knowledge(std::vector<protocol::KnowledgeEntry> entries);
  void set_snapshot_extras(std::vector<protocol::AgentDocRecord> docs, std::vector<protocol::AgentAssetRecord> assets,
                           std::optional<protocol::AgentVarsRecord> vars);
  protocol::NotesSettings settings();
  protocol::BackupSettings backup();

  // ---- knobs -----------------------------------------------------------------------------------------
  // Every vault request is answered with note_error (with its path and request id) and every
  // knowledge request with knowledge_error, carrying this text (none: the regular answers).
  void set_error(std::optional<std::string> message);
  // Requests are taken (and kept) but not answered.
  void set_silent(bool silent);

  // Every request taken, as the client sent it, in arrival order.
  std::vector<boost::json::object> requests();

  static constexpr const char* kVaultDir = "/home/dev/notes";

 private:
  struct Answers;

  std::mutex mu_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> folders_;
  protocol::NotesSettings settings_;
  std::vector<protocol::KnowledgeEntry> knowledge_;
  std::vector<protocol::AgentDocRecord> docs_;
  std::vector<protocol::AgentAssetRecord> assets_;
  std::optional<protocol::AgentVarsRecord> vars_;
  protocol::BackupSettings backup_;
  std::vector<protocol::BackupVersion> versions_;
  bool ai_enabled_ = false;
  std::optional<std::int64_t> last_sync_;
  std::optional<std::string> error_;
  bool silent_ = false;
  std::vector<boost::json::object> requests_;
};

}  // namespace marnox::testsupport
