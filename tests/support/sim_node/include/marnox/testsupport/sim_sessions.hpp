#pragma once
// The simulated node's terminal and agent sessions: the records it keeps, its answers to
// the session requests of an authenticated link, and the messages it sends unasked. Every
// answer is built from the protocol's own records, so a test compares what the client
// shows with what the node holds.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/testsupport/sim_store.hpp"

namespace marnox::testsupport {

// How the node answers `new_session` and `adopt_session`.
struct SimCreateReply {
  enum class Mode {
    Created,  // session_created with the new record
    Error,    // an `error` with `error_text` instead ("{id}" becomes a fresh session id)
    Silence,  // no answer; the test pushes what it wants
  };
  Mode mode = Mode::Created;
  std::string error_text = "cannot create session";
  // Held before the answer (the request is recorded at once).
  std::chrono::milliseconds delay{0};
};

// How the node answers `kill_session`.
struct SimKillReply {
  // The first `refusals` kill requests (counted over all sessions, from when this was set)
  // get an `error` with `refusal_text` ("{id}" becomes the session's id), then the kill
  // goes through.
  int refusals = 0;
  std::string refusal_text = "cannot kill session {id}: owner is not known yet";
  bool silent = false;  // no answer at all (after any refusals)
};

// One answer frame for the requesting link; `close` ends the link with a close frame.
struct SimFrame {
  bool binary = false;
  std::string payload;
  bool close = false;
  // Only the first half of this frame's bytes, then the TCP connection ends (no closing
  // handshake): the client is left in the middle of reading it.
  bool cut = false;
  // With `cut`: the connection stays open and silent instead, the frame never finished.
  bool hold_open = false;
};

// How the node answers the side channel's one question (`list_directory`,
// `list_processes`).
struct SimSideReply {
  enum class Mode {
    Answer,         // directory_listing or process_list
    Error,          // an `error` with `error_text`
    Unexpected,     // an agent_login_prompt carrying a login code instead of the answer
    UnknownTag,     // a message of a tag no client knows, "zz_side", carrying a code too
    Close,          // a close frame and nothing else
    Silence,        // nothing; the connection stays open
    CutMidFrame,    // half of the answer's frame, then the TCP connection ends
    StallMidFrame,  // half of the answer's frame, then nothing; the connection stays open
  };
  Mode mode = Mode::Answer;
  std::string error_text = "permission denied";
  // Unasked pushes (session_list, then cluster_action_ack) ahead of whatever comes.
  bool pushes_first = false;
};

class SimSessions {
 public:
  SimSessions();

  // Answers one request of an authenticated link. False when `type` is no session
  // request; otherwise `out` holds the frames to send on that link, in order.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -----------------------------------------------------------------
  std::vector<protocol::SessionInfo> sessions();
  std::optional<protocol::SessionInfo> session(const protocol::Uuid& id);
  // Adds or replaces a session without telling the client (a node that already runs it).
  void add(protocol::SessionInfo session);
  // A record with the required members set: mode pty, now, no clients.
  static protocol::SessionInfo make(const std::string& working_dir, protocol::SessionMode mode = protocol::SessionMode::Pty);
  // Sessions the node counts as attached by this client, and as subscribed to output.
  bool attached(const protocol::Uuid& id);
  bool subscribed(const protocol::Uuid& id);

  // ---- knobs ---------------------------------------------------------------------------------
  void set_create_reply(SimCreateReply reply);
  void set_kill_reply(SimKillReply reply);
  // `save_session_file` answers session_file_error with this message from now on (none:
  // session_file_saved with a path under /tmp/sim-attachments/).
  void set_file_error(std::optional<std::string> message);
  // New sdk sessions of these providers need a login: right after session_created the node
  // sends agent_auth_required and agent_login_prompt.
  void set_login_required(std::vector<protocol::AgentProvider> providers, bool needs_code = true);
  void set_os_users(std::string node_id, std::vector<protocol::OsUserInfo> users);
  void set_processes(std::vector<protocol::ProcessInfo> processes);
  void set_daemon_log(std::string node_id, std::vector<std::string> lines);
  // The scroll-back of a session: whole rows, oldest first, and the history's generation
  // (a page asked for under another generation is answered stale).
  void set_history(const protocol::Uuid& id, std::vector<std::string> rows, std::uint64_t generation = 1);
  // The listing `list_directory` answers with (its path is the asked path), and how the
  // side-channel questions are answered.
  void set_listing(std::optional<std::string> parent, std::vector<std::string> entries);
  void set_side_reply(SimSideReply reply);

  // ---- when requests arrived -------------------------------------------------------------------
  struct Arrival {
    std::chrono::steady_clock::time_point at;
    std::string type;
    boost::json::object request;
  };
  // Every session request of these types, in arrival order, with its arrival time.
  std::vector<Arrival> arrivals(const std::string& type);
  // Only their arrival times: cheap enough to poll for the next one. A copy of every request
  // under the domain's mutex, polled that way, held up the node thread that records the next
  // arrival, more the more had come.
  std::vector<std::chrono::steady_clock::time_point> arrival_times(const std::string& type);

  // ---- output --------------------------------------------------------------------------------
  // Appends to the session's output; each chunk takes the next sequence number (1, 2, ...).
  // The binary frame of the chunk, to send while the session is subscribed.
  std::string append_output(const protocol::Uuid& id, std::string bytes);
  std::uint64_t last_seq(const protocol::Uuid& id);
  // One binary output frame (kind 1, raw session id, big-endian sequence number, bytes).
  static std::string output_frame(const protocol::Uuid& id, std::uint64_t seq, std::string_view bytes);

  // ---- messages sent unasked, built from the records held ---------------------------------------
  // Each returns the message; the node's record is changed first where the message says so.
  protocol::ServerMessage created(protocol::SessionInfo session);  // adds it
  protocol::ServerMessage updated(const protocol::Uuid& id);       // the record as held
  protocol::ServerMessage killed(const protocol::Uuid& id);        // removes it
  protocol::ServerMessage completed(const protocol::Uuid& id, std::optional<std::int32_t> exit_code);
  protocol::ServerMessage lost(const protocol::Uuid& id, std::optional<protocol::Uuid> node_id);
  protocol::ServerMessage agent_idle(const protocol::Uuid& id, std::string detail = "");
  protocol::ServerMessage attention(const protocol::Uuid& id, std::string reason, std::string prompt);  // updated
  protocol::ServerMessage login_prompt(const protocol::Uuid& id, std::string url, std::optional<std::string> user_code,
                                       bool needs_code);
  protocol::ServerMessage login_completed(const protocol::Uuid& id, bool success, std::optional<std::int32_t> exit_code);
  protocol::ServerMessage terminal_opened(protocol::SessionInfo session);  // adds it
  protocol::ServerMessage agent_event(const protocol::Uuid& run_id, protocol::AgentEvent event);

  static protocol::Uuid random_id();

 private:
  struct Held {
    protocol::SessionInfo info;
    std::vector<std::string> output;  // chunk i has sequence number i + 1
    std::vector<std::string> history;
    std::uint64_t generation = 1;
    bool attached = false;
    bool subscribed = false;
  };
  static Held held(protocol::SessionInfo info);
  struct HeldId {
    const protocol::Uuid& operator()(const Held& h) const { return h.info.id; }
  };
  using HeldStore = sim::SimStore<Held, HeldId>;
  HeldStore store();
  Held* find(const protocol::Uuid& id);
  struct Answers;

  std::mutex mu_;
  std::vector<Held> held_;  // in creation order, as the node lists them
  SimCreateReply create_;
  SimKillReply kill_;
  std::optional<std::string> file_error_;
  std::vector<protocol::AgentProvider> login_providers_;
  bool login_needs_code_ = true;
  std::string users_node_ = "node-1";
  std::vector<protocol::OsUserInfo> users_;
  std::vector<protocol::ProcessInfo> processes_;
  std::string log_node_ = "node-1";
  std::vector<std::string> log_lines_;
  std::uint64_t claims_ = 0;
  std::optional<std::string> listing_parent_ = std::string("/");
  std::vector<std::string> listing_entries_;
  SimSideReply side_;
  std::vector<Arrival> arrivals_;
};

}  // namespace marnox::testsupport
