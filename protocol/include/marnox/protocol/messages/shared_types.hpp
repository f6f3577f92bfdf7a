#pragma once
// Small enumerations and records that travel inside the messages of several areas and are
// too small to deserve a header of their own.
#include <cstdint>
#include <string>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// The coding agent behind an agent session or a chat.
enum class AgentProvider : std::uint8_t { Claude, Codex, OpenCode, OpenRouter };
MARNOX_UNIT_ENUM(AgentProvider, "AgentProvider",
                 unit<AgentProvider::Claude>(),
                 unit<AgentProvider::Codex>(),
                 unit<AgentProvider::OpenCode>("opencode"),
                 unit<AgentProvider::OpenRouter>("openrouter"));

// What became of a terminal resize request.
enum class PtyResizeStatus : std::uint8_t { Applied, Unchanged, NotOwner, NotFound, Failed };
MARNOX_UNIT_ENUM(PtyResizeStatus, "PtyResizeStatus",
                 unit<PtyResizeStatus::Applied>(),
                 unit<PtyResizeStatus::Unchanged>(),
                 unit<PtyResizeStatus::NotOwner>(),
                 unit<PtyResizeStatus::NotFound>(),
                 unit<PtyResizeStatus::Failed>());

// The git action that an action reply answers.
enum class GitAction : std::uint8_t { Commit, Push, Pull, Stage, Unstage };
MARNOX_UNIT_ENUM(GitAction, "GitAction",
                 unit<GitAction::Commit>(),
                 unit<GitAction::Push>(),
                 unit<GitAction::Pull>(),
                 unit<GitAction::Stage>(),
                 unit<GitAction::Unstage>());

// How far a move of a task between nodes has come.
enum class TaskMovePhase : std::uint8_t {
  Prepared,
  Staged,
  Aborting,
  SourceCommitted,
  Activated,
  Complete,
  Aborted,
};
MARNOX_UNIT_ENUM(TaskMovePhase, "TaskMovePhase",
                 unit<TaskMovePhase::Prepared>(),
                 unit<TaskMovePhase::Staged>(),
                 unit<TaskMovePhase::Aborting>(),
                 unit<TaskMovePhase::SourceCommitted>(),
                 unit<TaskMovePhase::Activated>(),
                 unit<TaskMovePhase::Complete>(),
                 unit<TaskMovePhase::Aborted>());

// How a team worker's result reached the node: reported by the worker itself, or recorded
// by the fallback at the agent's stop hook.
enum class WorkerReportSource : std::uint8_t { Explicit, StopHookFallback };
MARNOX_UNIT_ENUM(WorkerReportSource, "WorkerReportSource",
                 unit<WorkerReportSource::Explicit>(),
                 unit<WorkerReportSource::StopHookFallback>());

enum class NotesSyncDirection : std::uint8_t { Pull, Push, Both };
MARNOX_UNIT_ENUM(NotesSyncDirection, "NotesSyncDirection",
                 unit<NotesSyncDirection::Pull>(),
                 unit<NotesSyncDirection::Push>(),
                 unit<NotesSyncDirection::Both>());

// Why a node could not open an SSH connection.
enum class SshFailureReason : std::uint8_t { AuthRejected, HostKeyChanged, Unreachable };
MARNOX_UNIT_ENUM(SshFailureReason, "SshFailureReason",
                 unit_expectation("unit variant"),
                 unit<SshFailureReason::AuthRejected>(),
                 unit<SshFailureReason::HostKeyChanged>(),
                 unit<SshFailureReason::Unreachable>());

// The kinds of client artefact a node can hand out.
enum class ClientArtifactKind : std::uint8_t { Cli, AppInstaller, AndroidApk };
MARNOX_UNIT_ENUM(ClientArtifactKind, "ClientArtifactKind",
                 unit<ClientArtifactKind::Cli>(),
                 unit<ClientArtifactKind::AppInstaller>(),
                 unit<ClientArtifactKind::AndroidApk>());

// One file pasted into a chat message.
struct ChatFileUpload {
  std::string name{};
  Base64Bytes data{};
  bool operator==(const ChatFileUpload&) const = default;
};
MARNOX_RECORD(ChatFileUpload, "ChatFileUpload",
              field<&ChatFileUpload::name>(),
              field<&ChatFileUpload::data>());

MARNOX_CODEC_EXTERN(AgentProvider)
MARNOX_CODEC_EXTERN(PtyResizeStatus)
MARNOX_CODEC_EXTERN(GitAction)
MARNOX_CODEC_EXTERN(TaskMovePhase)
MARNOX_CODEC_EXTERN(WorkerReportSource)
MARNOX_CODEC_EXTERN(NotesSyncDirection)
MARNOX_CODEC_EXTERN(SshFailureReason)
MARNOX_CODEC_EXTERN(ClientArtifactKind)
MARNOX_CODEC_EXTERN(ChatFileUpload)

}  // namespace marnox::protocol

// These records' codecs are defined once, in messages/records.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_SHARED_TYPES_CODECS(X) \
  X(AgentProvider)                    \
  X(PtyResizeStatus)                  \
  X(GitAction)                        \
  X(TaskMovePhase)                    \
  X(WorkerReportSource)               \
  X(NotesSyncDirection)               \
  X(SshFailureReason)                 \
  X(ClientArtifactKind)               \
  X(ChatFileUpload)
namespace marnox::protocol {
MARNOX_SHARED_TYPES_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
