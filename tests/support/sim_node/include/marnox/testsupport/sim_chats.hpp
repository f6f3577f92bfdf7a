#pragma once
// The simulated node's chats: the chats it keeps with their transcripts, attachments and
// design screens, its answers to the chat requests of an authenticated link, and the
// messages it sends unasked. It records the requests it receives and trusts none of their
// ids: an unknown chat or attachment gets an `error`.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/json/object.hpp>

#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/testsupport/sim_records.hpp"
#include "marnox/testsupport/sim_sessions.hpp"

namespace marnox::testsupport {

// How the chat requests are answered.
struct SimChatForm {
  bool array = false;   // each answer as ["tag", field values in order...]
  bool silent = false;  // no answer at all
  std::optional<std::string> refuse;  // an `error` with this message instead of the answer
};

class SimChats {
 public:
  // Answers one request of an authenticated link. False when `type` is no chat request;
  // otherwise `out` holds the frames to send on that link, in order.
  bool answer(const std::string& type, const boost::json::object& request, std::vector<SimFrame>& out);

  // ---- what the node holds -------------------------------------------------------------------
  std::vector<protocol::ChatInfo> chats();
  std::optional<protocol::ChatInfo> chat(const protocol::Uuid& id);
  std::vector<protocol::ChatTranscriptEntry> transcript(const protocol::Uuid& chat);
  // Adds or replaces a chat without telling the client.
  void add(protocol::ChatInfo chat);
  void set_screens(const protocol::Uuid& chat, std::vector<protocol::ChatDesignScreen> screens);
  // A chat with the required members set: dedicated, idle, now.
  static protocol::ChatInfo make(std::string title);
  // Every chat request received, in arrival order, as the node parsed it.
  std::vector<boost::json::object> requests(const std::string& type);

  // ---- knobs -----------------------------------------------------------------------------------
  void set_form(SimChatForm form);

  // ---- messages sent unasked, built from the chats held -------------------------------------------
  protocol::ServerMessage updated(const protocol::Uuid& chat);
  protocol::ServerMessage deleted(const protocol::Uuid& chat);  // removes it
  // Appends a line to the transcript and sends it as a continuation.
  protocol::ServerMessage said(const protocol::Uuid& chat, std::string line);
  // The text of a message as this node writes it under the current form.
  std::string text_of(const protocol::ServerMessage& m);

 private:
  using Store = SimRecords<protocol::ChatInfo, protocol::ChatTranscriptEntry>;  // entries: transcripts
  static protocol::ChatTranscriptEntry append(Store::Guard& g, const protocol::Uuid& chat, std::string line);
  struct Answers;

  Store chats_;
  // The rest, guarded by the store's lock.
  std::map<protocol::Uuid, std::vector<protocol::ChatDesignScreen>> screens_;
  std::map<std::string, std::vector<boost::json::object>> requests_;
  SimChatForm form_;
};

}  // namespace marnox::testsupport
