#pragma once
// The cluster's library of agent files: documents, assets (skills, agents, commands) and the
// variables nodes render them with, with the scope and applicability they carry. Apart from
// the rest of the agents records (what a node reports about its agent files) so that the
// records that hold the library, a knowledge snapshot's, parse only these.
//
// Writers never write null inside these records: absent optional texts are left out, and
// an applicability writes only its non-empty lists. Maps are sorted maps, so they are
// written in ascending order of their keys (texts by bytes, node ids by their 16 bytes).
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

// Which agent files a record or request concerns: an OS user's own, or one project's.
// The tag `kind` may stand anywhere in the object; inside a node message it may also be
// the variant's position (0 or 1).
struct AgentDocScopeUser {
  bool operator==(const AgentDocScopeUser&) const = default;
};
MARNOX_RECORD(AgentDocScopeUser, "User");

struct AgentDocScopeProject {
  Uuid project_id{};
  bool operator==(const AgentDocScopeProject&) const = default;
};
MARNOX_RECORD(AgentDocScopeProject, "Project", field<&AgentDocScopeProject::project_id>());

struct AgentDocScope : std::variant<AgentDocScopeUser, AgentDocScopeProject> {
  using variant::variant;
};
MARNOX_TAGGED(AgentDocScope, "AgentDocScope", "kind",
              alt<AgentDocScopeUser>("user"),
              alt<AgentDocScopeProject>("project"));

enum class AgentOs : std::uint8_t { Linux, Windows, Macos };
MARNOX_UNIT_ENUM(AgentOs, "AgentOs",
                 unit<AgentOs::Linux>(),
                 unit<AgentOs::Windows>(),
                 unit<AgentOs::Macos>());

// Where a document target or an asset applies. Lists keep their order and repetitions; a
// list is written only when it is not empty, so the empty applicability is `{}`. A
// missing list is empty, null is refused.
struct AgentApplicability {
  std::vector<AgentOs> os{};
  std::vector<Uuid> nodes{};
  std::vector<std::string> users{};
  std::vector<std::string> providers{};
  bool operator==(const AgentApplicability&) const = default;
};
MARNOX_RECORD(AgentApplicability, "AgentApplicability",
              field<&AgentApplicability::os>(DefaultWhenMissing | OmitWhenEmpty),
              field<&AgentApplicability::nodes>(DefaultWhenMissing | OmitWhenEmpty),
              field<&AgentApplicability::users>(DefaultWhenMissing | OmitWhenEmpty),
              field<&AgentApplicability::providers>(DefaultWhenMissing | OmitWhenEmpty));

enum class AgentDocTargetMode : std::uint8_t { Shared, Overlay, Custom };
MARNOX_UNIT_ENUM(AgentDocTargetMode, "AgentDocTargetMode",
                 unit<AgentDocTargetMode::Shared>(),
                 unit<AgentDocTargetMode::Overlay>(),
                 unit<AgentDocTargetMode::Custom>());

// One target of a document: the instruction file of one agent provider.
struct AgentDocTarget {
  std::string key{};
  AgentDocTargetMode mode{};
  std::string content{};
  bool enabled{};
  AgentApplicability applies_to{};
  bool operator==(const AgentDocTarget&) const = default;
};
MARNOX_RECORD(AgentDocTarget, "AgentDocTarget",
              field<&AgentDocTarget::key>(),
              field<&AgentDocTarget::mode>(),
              field<&AgentDocTarget::content>(DefaultWhenMissing),
              field<&AgentDocTarget::enabled>(),
              field<&AgentDocTarget::applies_to>(DefaultWhenMissing));

// One document of the cluster's library. Every key is always written.
struct AgentDocRecord {
  Uuid id{};
  AgentDocScope scope{};
  std::string shared{};
  std::vector<AgentDocTarget> targets{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const AgentDocRecord&) const = default;
};
MARNOX_RECORD(AgentDocRecord, "AgentDocRecord",
              field<&AgentDocRecord::id>(),
              field<&AgentDocRecord::scope>(),
              field<&AgentDocRecord::shared>(DefaultWhenMissing),
              field<&AgentDocRecord::targets>(),
              field<&AgentDocRecord::created_at>(),
              field<&AgentDocRecord::updated_at>());

enum class AgentAssetKind : std::uint8_t { Skill, Agent, Command };
MARNOX_UNIT_ENUM(AgentAssetKind, "AgentAssetKind",
                 unit<AgentAssetKind::Skill>(),
                 unit<AgentAssetKind::Agent>(),
                 unit<AgentAssetKind::Command>());

// One file of an asset; its content is the whole file as one JSON string.
struct AgentAssetFile {
  std::string path{};
  std::string content{};
  bool executable{};
  bool operator==(const AgentAssetFile&) const = default;
};
MARNOX_RECORD(AgentAssetFile, "AgentAssetFile",
              field<&AgentAssetFile::path>(),
              field<&AgentAssetFile::content>(),
              field<&AgentAssetFile::executable>(DefaultWhenMissing));

// One skill, agent or command of the cluster's library. Every key is always written.
struct AgentAssetRecord {
  Uuid id{};
  AgentDocScope scope{};
  AgentAssetKind kind{};
  std::string name{};
  std::vector<AgentAssetFile> files{};
  std::vector<std::string> providers{};
  AgentApplicability applies_to{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const AgentAssetRecord&) const = default;
};
MARNOX_RECORD(AgentAssetRecord, "AgentAssetRecord",
              field<&AgentAssetRecord::id>(),
              field<&AgentAssetRecord::scope>(),
              field<&AgentAssetRecord::kind>(),
              field<&AgentAssetRecord::name>(),
              field<&AgentAssetRecord::files>(),
              field<&AgentAssetRecord::providers>(),
              field<&AgentAssetRecord::applies_to>(DefaultWhenMissing),
              field<&AgentAssetRecord::created_at>(),
              field<&AgentAssetRecord::updated_at>());

// The cluster's agent variables: defaults for every node and values per node. Node ids read
// in any UUID spelling; two spellings of one id keep the later member.
struct AgentVarsRecord {
  std::map<std::string, std::string> defaults{};
  std::map<Uuid, std::map<std::string, std::string>> nodes{};
  UtcTime updated_at{};
  bool operator==(const AgentVarsRecord&) const = default;
};
MARNOX_RECORD(AgentVarsRecord, "AgentVarsRecord",
              field<&AgentVarsRecord::defaults>(DefaultWhenMissing),
              field<&AgentVarsRecord::nodes>(DefaultWhenMissing),
              field<&AgentVarsRecord::updated_at>());

// Compiled once, in agents.cpp, with the rest of MARNOX_AGENTS_CODECS.
MARNOX_CODEC_EXTERN(AgentDocScope)
MARNOX_CODEC_EXTERN(AgentOs)
MARNOX_CODEC_EXTERN(AgentApplicability)
MARNOX_CODEC_EXTERN(AgentDocTargetMode)
MARNOX_CODEC_EXTERN(AgentDocTarget)
MARNOX_CODEC_EXTERN(AgentDocRecord)
MARNOX_CODEC_EXTERN(AgentAssetKind)
MARNOX_CODEC_EXTERN(AgentAssetFile)
MARNOX_CODEC_EXTERN(AgentAssetRecord)
MARNOX_CODEC_EXTERN(AgentVarsRecord)

}  // namespace marnox::protocol
