#pragma once
// The largest lists a node sends, with every member of their records filled: tasks,
// sessions, a directory listing and a chat's history, each as the node's text for a given
// number of records. The codec and event benchmarks read them.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "marnox/protocol/chats.hpp"
#include "marnox/protocol/files.hpp"
#include "marnox/protocol/messages/server_message.hpp"
#include "marnox/protocol/sessions.hpp"
#include "marnox/protocol/tasks.hpp"

namespace marnox::bench {

// The sizes measured; one whose text is over the link's largest message is measured at the
// most records that fit (records_within_limit).
inline constexpr std::size_t kListSizes[] = {2000, 20000, 200000};

// A distinct id for each record (and each kind of reference in it).
inline protocol::Uuid list_uuid(std::uint64_t n, std::uint8_t kind) {
  protocol::Uuid u;
  for (int i = 0; i < 8; ++i) u.bytes[i] = static_cast<std::uint8_t>((n >> (8 * (7 - i))) & 0xFF);
  u.bytes[8] = kind;
  u.bytes[6] = static_cast<std::uint8_t>(0x40 | (u.bytes[6] & 0x0F));
  u.bytes[9] = static_cast<std::uint8_t>(0x80 | (n % 61));
  for (int i = 10; i < 16; ++i) u.bytes[i] = static_cast<std::uint8_t>(n * 37 + i * 11);
  return u;
}
inline protocol::UtcTime list_time(std::uint64_t n) {
  return protocol::UtcTime::from_unix_seconds(1765000000 + static_cast<std::int64_t>(n) * 7,
                                              static_cast<std::uint32_t>((n * 1000003) % 1000) * 1000000);
}

inline protocol::Task list_task(std::uint64_t n) {
  protocol::Task t;
  t.id = list_uuid(n, 1);
  t.project_id = list_uuid(n % 40, 2);
  t.node_id = list_uuid(n % 8, 3);
  t.name = "nightly build " + std::to_string(n) + " \xe2\x80\x94 release/\xc3\xa9t\xc3\xa9";
  t.executor = protocol::TaskExecutorShell{"cd /srv/builds/" + std::to_string(n) +
                                           " && make -j8 all 2>&1 | tee \"build log.txt\""};
  t.working_dir = "/home/build/projects/service-" + std::to_string(n % 97);
  if (n % 3 == 0) t.schedule = protocol::TaskScheduleCron{"0 */" + std::to_string(1 + n % 12) + " * * 1-5"};
  else if (n % 3 == 1) t.schedule = protocol::TaskScheduleInterval{3600 + n % 600};
  else t.schedule = protocol::TaskScheduleOneShot{};
  t.status = static_cast<protocol::TaskStatus>(n % 5);
  t.created_at = list_time(n);
  t.last_run_at = list_time(n + 100);
  t.next_run_at = list_time(n + 200);
  t.session_id = list_uuid(n, 4);
  t.last_exit_code = static_cast<std::int32_t>(n % 3) - 1;
  t.env = {{"CC", "clang-16"}, {"JOBS", std::to_string(1 + n % 16)}, {"PATH", "/usr/local/bin:/usr/bin:/bin"}};
  t.timeout_seconds = 7200;
  t.max_retries = static_cast<std::uint32_t>(n % 4);
  t.retry_delay_seconds = 30 + n % 90;
  t.notify_on_success = n % 2 == 0;
  t.notify_on_failure = true;
  t.pause = protocol::TaskPause{list_time(n + 300), list_time(n + 400)};
  return t;
}

inline protocol::SessionInfo list_session(std::uint64_t n) {
  protocol::SessionInfo s;
  s.id = list_uuid(n, 5);
  s.name = "agent " + std::to_string(n) + ": refactor the \"reader\" \xe2\x86\x92 worker pool";
  s.mode = static_cast<protocol::SessionMode>(n % 3);
  s.working_dir = "/home/dev/src/monorepo/services/svc-" + std::to_string(n % 211);
  s.model = "model-large-2026-01";
  s.created_at = list_time(n);
  s.last_active = list_time(n + 50);
  s.attached_clients = static_cast<std::uint32_t>(n % 4);
  s.adopted_pid = static_cast<std::uint32_t>(10000 + n);
  s.project_id = list_uuid(n % 40, 2);
  s.run_as_user = "dev" + std::to_string(n % 5);
  s.command = "bash -lc 'npm run dev -- --port " + std::to_string(3000 + n % 1000) + "'";
  s.node_id = list_uuid(n % 8, 3);
  if (n % 2) s.kind = protocol::TerminalKindShell{"/bin/bash", std::vector<std::string>{"-l", "-c", "htop"}};
  else s.kind = protocol::TerminalKindClaude{};
  s.provider = static_cast<protocol::AgentProvider>(n % 4);
  s.hidden = n % 7 == 0;
  s.team_id = list_uuid(n % 12, 6);
  s.is_team_leader = n % 12 == 0;
  s.project_root = "/home/dev/src/monorepo";
  s.tags = {"backend", "team-" + std::to_string(n % 12), "prio:" + std::to_string(n % 3)};
  s.dev_server = protocol::DevServerInfo{
      static_cast<std::uint16_t>(3000 + n % 1000), "0.0.0.0",
      {{protocol::DevServerUrlKind::Localhost, "http://localhost:" + std::to_string(3000 + n % 1000) + "/"},
       {protocol::DevServerUrlKind::Lan, "http://192.168.1." + std::to_string(n % 250) + ":3000/"}}};
  s.claimed_by = "workstation-" + std::to_string(n % 30);
  s.claim_id = "claim-" + std::to_string(n);
  s.claim_holder = protocol::ClientIdentity{"laptop-" + std::to_string(n % 30), "acct-17", "ana", n % 2 == 0};
  s.owner = protocol::ClientIdentity{"desktop-" + std::to_string(n % 9), "acct-17", "bo", false};
  s.pty_cols = 200;
  s.pty_rows = 50;
  s.terminal_title = "vim src/reader.cpp \xe2\x80\x94 " + std::to_string(n);
  s.agent_working = n % 2 == 1;
  s.awaiting_input = n % 5 == 0;
  s.attention_reason = "permission";
  s.attention_prompt = "Allow \"git push --force\" on branch main?\nThis rewrites history.";
  return s;
}

inline protocol::FsEntry list_entry(std::uint64_t n) {
  protocol::FsEntry e;
  e.name = (n % 9 == 0 ? "r\xc3\xa9sum\xc3\xa9 " : "module_") + std::to_string(n) + (n % 4 ? ".cpp" : "");
  e.path = "/home/dev/src/monorepo/services/svc-7/src/" + e.name;
  e.kind = static_cast<protocol::FsEntryKind>(n % 3);
  e.size = 1000 + n * 37;
  e.modified = 1765000000 + static_cast<std::int64_t>(n);
  e.is_symlink_dir = n % 11 == 0;
  return e;
}

inline protocol::ChatTranscriptEntry list_line(std::uint64_t n) {
  protocol::ChatTranscriptEntry e;
  e.id = list_uuid(n, 7);
  e.recorded_at = list_time(n);
  e.line = R"({"role":")" + std::string(n % 2 ? "assistant" : "user") + R"(","text":"Step )" + std::to_string(n) +
           R"(: the reader now hands its batch over \"before\" it waits.\nCaf\u00e9 \u2192 done."})";
  return e;
}

inline protocol::ChatInfo list_chat() {
  protocol::ChatInfo c;
  c.pinned_node_id = list_uuid(1, 3);
  c.runtime_node_id = list_uuid(2, 3);
  c.id = list_uuid(9, 8);
  c.project_id = list_uuid(3, 2);
  c.title = "Speed up the link \xe2\x80\x94 a long conversation";
  c.provider = protocol::AgentProvider::Claude;
  c.model = "model-large-2026-01";
  c.permission_mode = "ask";
  c.effort = "high";
  c.mcp_servers = std::vector<std::string>{"files", "git"};
  c.run_as_user = "dev";
  c.workspace_kind = protocol::ChatWorkspaceKind::Dedicated;
  c.workspace_dir = "/home/dev/chats/speed";
  c.session_id = list_uuid(4, 4);
  c.is_working = true;
  c.last_answer_at = list_time(5);
  c.owner = protocol::ClientIdentity{"desktop-1", "acct-17", "bo", false};
  c.report_tags = {"perf", "link"};
  c.created_at = list_time(1);
  c.updated_at = list_time(2);
  return c;
}

struct ListKind {
  const char* name;   // the records' kind, as printed
  const char* event;  // the event the client raises for the message
  std::string (*text)(std::size_t records);
};

template <class Message, class Make>
std::string list_text(std::size_t records, Make make) {
  Message m{};
  make(m, records);
  return protocol::server_message_text(protocol::ServerMessage(std::move(m)));
}

inline const std::vector<ListKind>& list_kinds() {
  namespace server = protocol::server;
  static const std::vector<ListKind> kinds = {
      {"tasks", "kolm:task-list",
       [](std::size_t n) {
         return list_text<server::TaskList>(n, [](server::TaskList& m, std::size_t k) {
           for (std::size_t i = 0; i < k; ++i) m.tasks.push_back(list_task(i));
         });
       }},
      {"sessions", "kolm:session-list",
       [](std::size_t n) {
         return list_text<server::SessionList>(n, [](server::SessionList& m, std::size_t k) {
           for (std::size_t i = 0; i < k; ++i) m.sessions.push_back(list_session(i));
         });
       }},
      {"file listing", "kolm:fs-list",
       [](std::size_t n) {
         return list_text<server::FsListResult>(n, [](server::FsListResult& m, std::size_t k) {
           m.node_id = list_uuid(1, 3).to_string();
           m.path = "/home/dev/src/monorepo/services/svc-7/src";
           m.parent = "/home/dev/src/monorepo/services/svc-7";
           for (std::size_t i = 0; i < k; ++i) m.entries.push_back(list_entry(i));
         });
       }},
      {"chat history", "kolm:chat-history",
       [](std::size_t n) {
         return list_text<server::ChatHistory>(n, [](server::ChatHistory& m, std::size_t k) {
           m.chat = list_chat();
           for (std::size_t i = 0; i < k; ++i) m.entries.push_back(list_line(i));
         });
       }},
  };
  return kinds;
}

// The text of kind `k` at `records`, kept until another is asked for: a benchmark's
// function runs several times while its iterations are counted.
inline const std::string& list_text_of(std::size_t k, std::size_t records) {
  static std::pair<std::size_t, std::size_t> key{~std::size_t{0}, 0};
  static std::string text;
  if (key != std::pair{k, records}) {
    text.clear();
    text.shrink_to_fit();
    text = list_kinds()[k].text(records);
    key = {k, records};
  }
  return text;
}

// The largest message a link takes (the client's limit on every link, 256 MiB). A list whose
// text is over it is one no node can send, so a size over it is measured at the most records,
// in steps of 10,000, whose text fits.
inline constexpr std::size_t kLinkMessageLimit = std::size_t{256} << 20;

inline std::size_t records_within_limit(std::size_t k, std::size_t records) {
  const std::size_t bytes = list_text_of(k, records).size();
  if (bytes <= kLinkMessageLimit) return records;
  constexpr std::size_t step = 10000;
  std::size_t fit = kLinkMessageLimit / (bytes / records + 1) / step * step;
  while (fit > step && list_text_of(k, fit).size() > kLinkMessageLimit) fit -= step;
  return fit;
}

// The last line of a kind's figures: how its ratio and both times per record grew from the
// smallest list to the largest (nothing quadratic keeps the ratio's growth near 1).
template <class Figures>
void print_growth(const std::map<std::size_t, Figures>& sizes) {
  if (sizes.size() < 2) return;
  const Figures& small = sizes.begin()->second;
  const Figures& large = sizes.rbegin()->second;
  std::printf("  ratio's growth from %zu to %zu records: %.2fx (goal: <= 1.1x); time per record %.2fx, "
              "baseline's %.2fx\n",
              sizes.begin()->first, sizes.rbegin()->first, large.ratio / small.ratio, large.client_ns / small.client_ns,
              large.base_ns / small.base_ns);
}

}  // namespace marnox::bench
