#pragma once
// The company workspace records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/github.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol {

// ---------------------------------------------------------------------------------------
// Enumerations carried by the node's company records

enum class CompanyItemKind { Issue, Pull };
MARNOX_UNIT_ENUM(CompanyItemKind, "CompanyItemKind",
                 unit<CompanyItemKind::Issue>(),
                 unit<CompanyItemKind::Pull>());

enum class CompanyItemState { Open, Closed };
MARNOX_UNIT_ENUM(CompanyItemState, "CompanyItemState",
                 unit<CompanyItemState::Open>(),
                 unit<CompanyItemState::Closed>());

enum class CompanyAuthorKind { Owner, Bot, Other };
MARNOX_UNIT_ENUM(CompanyAuthorKind, "CompanyAuthorKind",
                 unit<CompanyAuthorKind::Owner>(),
                 unit<CompanyAuthorKind::Bot>(),
                 unit<CompanyAuthorKind::Other>());

// How the node's dispatcher ended its last tick. Nodes add outcomes over time: a name this
// client does not know reads as Other instead of losing the whole snapshot.
enum class CompanyDispatchOutcome { Ran, QueueEmpty, CapReached, SameItem, Failure, Paused, Other };
MARNOX_UNIT_ENUM(CompanyDispatchOutcome, "CompanyDispatchOutcome",
                 unit<CompanyDispatchOutcome::Ran>(),
                 unit<CompanyDispatchOutcome::QueueEmpty>(),
                 unit<CompanyDispatchOutcome::CapReached>(),
                 unit<CompanyDispatchOutcome::SameItem>(),
                 unit<CompanyDispatchOutcome::Failure>(),
                 unit<CompanyDispatchOutcome::Paused>(),
                 catch_all_unit<CompanyDispatchOutcome::Other>());

// ---------------------------------------------------------------------------------------
// Owner decisions and actions (command arguments, sent to the node; never read back)

enum class CompanyDecision { Approve, Reject, Reply };
MARNOX_UNIT_ENUM(CompanyDecision, "CompanyDecision",
                 unit<CompanyDecision::Approve>(),
                 unit<CompanyDecision::Reject>(),
                 unit<CompanyDecision::Reply>());

struct CompanyOwnerActionAssignRole {
  std::uint64_t number{};
  std::string role{};
  bool operator==(const CompanyOwnerActionAssignRole&) const = default;
};
MARNOX_RECORD(CompanyOwnerActionAssignRole, "AssignRole",
              field<&CompanyOwnerActionAssignRole::number>(),
              field<&CompanyOwnerActionAssignRole::role>());

struct CompanyOwnerActionSetPaused {
  bool paused{};
  bool operator==(const CompanyOwnerActionSetPaused&) const = default;
};
MARNOX_RECORD(CompanyOwnerActionSetPaused, "SetPaused", field<&CompanyOwnerActionSetPaused::paused>());

struct CompanyOwnerAction : std::variant<CompanyOwnerActionAssignRole, CompanyOwnerActionSetPaused> {
  using variant::variant;
};
MARNOX_TAGGED(CompanyOwnerAction, "CompanyOwnerAction", "kind",
              alt<CompanyOwnerActionAssignRole>("assign_role"),
              alt<CompanyOwnerActionSetPaused>("set_paused"));

// ---------------------------------------------------------------------------------------
// Configuration, with the defaults a configuration takes for the keys it leaves out

inline std::string default_inbox_label() { return "needs-owner"; }
inline std::string default_role_prefix() { return "role:"; }
inline std::string default_ceo_role() { return "ceo"; }
inline std::string default_in_progress_label() { return "in-progress"; }
inline std::string default_blocked_label() { return "blocked"; }
inline std::string default_changes_requested_label() { return "changes-requested"; }
inline std::vector<std::string> default_pipeline_prefixes() { return {"app:", "saas:"}; }
inline std::string default_reject_label() { return "owner-rejected"; }
inline std::vector<std::string> default_pipeline_stages() {
  return {"app:idea",  "app:validated", "app:building", "app:review", "app:submitted", "app:live",
          "app:killed", "saas:validate", "saas:mvp",     "saas:beta",  "saas:paid"};
}
inline std::string default_ledger_path() { return "ledger"; }
inline std::string default_okrs_path() { return "okrs"; }
inline std::string default_roles_path() { return "roles"; }
inline std::string default_agents_workflow() { return "agents.yml"; }
inline std::string default_pause_variable() { return "AGENTS_PAUSED"; }

struct CompanyLabels {
  std::string inbox = default_inbox_label();
  std::string role_prefix = default_role_prefix();
  std::string ceo_role = default_ceo_role();
  std::string in_progress = default_in_progress_label();
  std::string blocked = default_blocked_label();
  std::string changes_requested = default_changes_requested_label();
  std::vector<std::string> pipeline_prefixes = default_pipeline_prefixes();
  std::string reject = default_reject_label();
  std::vector<std::string> pipeline_stages = default_pipeline_stages();
  bool operator==(const CompanyLabels&) const = default;
};
MARNOX_RECORD(CompanyLabels, "CompanyLabels",
              field<&CompanyLabels::inbox>(DefaultWhenMissing),
              field<&CompanyLabels::role_prefix>(DefaultWhenMissing),
              field<&CompanyLabels::ceo_role>(DefaultWhenMissing),
              field<&CompanyLabels::in_progress>(DefaultWhenMissing),
              field<&CompanyLabels::blocked>(DefaultWhenMissing),
              field<&CompanyLabels::changes_requested>(DefaultWhenMissing),
              field<&CompanyLabels::pipeline_prefixes>(DefaultWhenMissing),
              field<&CompanyLabels::reject>(DefaultWhenMissing),
              field<&CompanyLabels::pipeline_stages>(DefaultWhenMissing));

struct CompanyPaths {
  std::string ledger = default_ledger_path();
  std::string okrs = default_okrs_path();
  std::string roles = default_roles_path();
  bool operator==(const CompanyPaths&) const = default;
};
MARNOX_RECORD(CompanyPaths, "CompanyPaths",
              field<&CompanyPaths::ledger>(DefaultWhenMissing),
              field<&CompanyPaths::okrs>(DefaultWhenMissing),
              field<&CompanyPaths::roles>(DefaultWhenMissing));

struct CompanyConfig {
  Uuid id{};
  std::string name{};
  std::string repo{};
  Uuid host_node_id{};
  std::optional<Uuid> data_node_id{};
  std::string owner_login{};
  std::vector<std::string> bot_logins{};
  CompanyLabels labels{};
  std::string agents_workflow = default_agents_workflow();
  CompanyPaths paths{};
  std::optional<std::string> usage_jsonl{};
  std::optional<std::string> spend_json{};
  std::optional<std::string> status_json{};
  std::uint32_t poll_interval_secs = 60;
  GithubMergeMethod merge_method = GithubMergeMethod::Squash;
  std::string pause_variable = default_pause_variable();
  bool operator==(const CompanyConfig&) const = default;
};
MARNOX_RECORD(CompanyConfig, "CompanyConfig",
              field<&CompanyConfig::id>(),
              field<&CompanyConfig::name>(),
              field<&CompanyConfig::repo>(),
              field<&CompanyConfig::host_node_id>(),
              field<&CompanyConfig::data_node_id>(ArrayDefault),
              field<&CompanyConfig::owner_login>(),
              field<&CompanyConfig::bot_logins>(DefaultWhenMissing),
              field<&CompanyConfig::labels>(DefaultWhenMissing),
              field<&CompanyConfig::agents_workflow>(DefaultWhenMissing),
              field<&CompanyConfig::paths>(DefaultWhenMissing),
              field<&CompanyConfig::usage_jsonl>(ArrayDefault),
              field<&CompanyConfig::spend_json>(ArrayDefault),
              field<&CompanyConfig::status_json>(ArrayDefault),
              field<&CompanyConfig::poll_interval_secs>(DefaultWhenMissing),
              field<&CompanyConfig::merge_method>(DefaultWhenMissing),
              field<&CompanyConfig::pause_variable>(DefaultWhenMissing));

// ---------------------------------------------------------------------------------------
// Items, runs, threads and comments of the company repository

struct CompanyPrState {
  bool draft{};
  bool merged{};
  std::optional<bool> mergeable{};
  std::optional<std::string> mergeable_state{};
  std::string head_sha{};
  std::string head_ref{};
  std::string base_ref{};
  GithubChecks checks{};
  std::uint64_t additions{};
  std::uint64_t deletions{};
  std::uint64_t changed_files{};
  bool operator==(const CompanyPrState&) const = default;
};
MARNOX_RECORD(CompanyPrState, "CompanyPrState",
              field<&CompanyPrState::draft>(),
              field<&CompanyPrState::merged>(),
              field<&CompanyPrState::mergeable>(ArrayDefault),
              field<&CompanyPrState::mergeable_state>(ArrayDefault),
              field<&CompanyPrState::head_sha>(),
              field<&CompanyPrState::head_ref>(),
              field<&CompanyPrState::base_ref>(),
              field<&CompanyPrState::checks>(),
              field<&CompanyPrState::additions>(),
              field<&CompanyPrState::deletions>(),
              field<&CompanyPrState::changed_files>());

struct CompanyItem {
  std::uint64_t number{};
  CompanyItemKind kind{};
  std::string title{};
  CompanyItemState state{};
  std::vector<std::string> labels{};
  std::string author{};
  CompanyAuthorKind author_kind{};
  std::optional<std::string> role{};
  bool in_progress{};
  bool blocked{};
  bool changes_requested{};
  std::uint64_t comments{};
  UtcTime created_at{};
  UtcTime updated_at{};
  std::string html_url{};
  std::optional<CompanyAuthorKind> last_comment_kind{};
  std::optional<UtcTime> last_comment_at{};
  std::optional<CompanyPrState> pr{};
  bool operator==(const CompanyItem&) const = default;
};
MARNOX_RECORD(CompanyItem, "CompanyItem",
              field<&CompanyItem::number>(),
              field<&CompanyItem::kind>(),
              field<&CompanyItem::title>(),
              field<&CompanyItem::state>(),
              field<&CompanyItem::labels>(),
              field<&CompanyItem::author>(),
              field<&CompanyItem::author_kind>(),
              field<&CompanyItem::role>(ArrayDefault),
              field<&CompanyItem::in_progress>(),
              field<&CompanyItem::blocked>(),
              field<&CompanyItem::changes_requested>(),
              field<&CompanyItem::comments>(),
              field<&CompanyItem::created_at>(),
              field<&CompanyItem::updated_at>(),
              field<&CompanyItem::html_url>(),
              field<&CompanyItem::last_comment_kind>(ArrayDefault),
              field<&CompanyItem::last_comment_at>(ArrayDefault),
              field<&CompanyItem::pr>(ArrayDefault));

struct CompanyRun {
  std::uint64_t id{};
  std::string status{};
  std::optional<std::string> conclusion{};
  std::string event{};
  std::string display_title{};
  std::string html_url{};
  UtcTime created_at{};
  UtcTime updated_at{};
  bool operator==(const CompanyRun&) const = default;
};
MARNOX_RECORD(CompanyRun, "CompanyRun",
              field<&CompanyRun::id>(),
              field<&CompanyRun::status>(),
              field<&CompanyRun::conclusion>(ArrayDefault),
              field<&CompanyRun::event>(),
              field<&CompanyRun::display_title>(),
              field<&CompanyRun::html_url>(),
              field<&CompanyRun::created_at>(),
              field<&CompanyRun::updated_at>());

struct CompanyComment {
  std::uint64_t id{};
  std::string author{};
  CompanyAuthorKind author_kind{};
  std::string body{};
  UtcTime created_at{};
  UtcTime updated_at{};
  std::string html_url{};
  bool operator==(const CompanyComment&) const = default;
};
MARNOX_RECORD(CompanyComment, "CompanyComment",
              field<&CompanyComment::id>(),
              field<&CompanyComment::author>(),
              field<&CompanyComment::author_kind>(),
              field<&CompanyComment::body>(),
              field<&CompanyComment::created_at>(),
              field<&CompanyComment::updated_at>(),
              field<&CompanyComment::html_url>());

struct CompanyThread {
  Uuid company_id{};
  CompanyItem item{};
  std::string body{};
  std::vector<CompanyComment> comments{};
  std::vector<GithubPrFile> files{};
  bool files_truncated{};
  bool operator==(const CompanyThread&) const = default;
};
MARNOX_RECORD(CompanyThread, "CompanyThread",
              field<&CompanyThread::company_id>(),
              field<&CompanyThread::item>(),
              field<&CompanyThread::body>(),
              field<&CompanyThread::comments>(),
              field<&CompanyThread::files>(),
              field<&CompanyThread::files_truncated>());

// ---------------------------------------------------------------------------------------
// The snapshot and the dispatcher's state

struct CompanyDispatchPick {
  std::string role{};
  std::optional<std::uint64_t> number{};
  bool operator==(const CompanyDispatchPick&) const = default;
};
MARNOX_RECORD(CompanyDispatchPick, "CompanyDispatchPick",
              field<&CompanyDispatchPick::role>(),
              field<&CompanyDispatchPick::number>(ArrayDefault));

struct CompanyQueueItem {
  std::uint64_t number{};
  std::optional<CompanyItemKind> kind{};
  std::optional<std::string> title{};
  std::optional<std::string> role{};
  std::optional<std::string> skip{};
  bool operator==(const CompanyQueueItem&) const = default;
};
MARNOX_RECORD(CompanyQueueItem, "CompanyQueueItem",
              field<&CompanyQueueItem::number>(),
              field<&CompanyQueueItem::kind>(ArrayDefault),
              field<&CompanyQueueItem::title>(ArrayDefault),
              field<&CompanyQueueItem::role>(ArrayDefault),
              field<&CompanyQueueItem::skip>(ArrayDefault));

struct CompanyDispatcherStatus {
  UtcTime tick_at{};
  CompanyDispatchOutcome outcome{};
  std::optional<std::string> detail{};
  std::optional<CompanyDispatchPick> picked{};
  std::optional<std::uint64_t> runs_used{};
  std::optional<std::uint64_t> runs_cap{};
  std::vector<CompanyQueueItem> queue{};
  bool operator==(const CompanyDispatcherStatus&) const = default;
};
MARNOX_RECORD(CompanyDispatcherStatus, "CompanyDispatcherStatus",
              field<&CompanyDispatcherStatus::tick_at>(),
              field<&CompanyDispatcherStatus::outcome>(),
              field<&CompanyDispatcherStatus::detail>(ArrayDefault),
              field<&CompanyDispatcherStatus::picked>(ArrayDefault),
              field<&CompanyDispatcherStatus::runs_used>(ArrayDefault),
              field<&CompanyDispatcherStatus::runs_cap>(ArrayDefault),
              field<&CompanyDispatcherStatus::queue>(DefaultWhenMissing));

struct CompanyDispatcher {
  std::optional<CompanyDispatcherStatus> status{};
  std::optional<std::string> error{};
  bool operator==(const CompanyDispatcher&) const = default;
};
MARNOX_RECORD(CompanyDispatcher, "CompanyDispatcher",
              field<&CompanyDispatcher::status>(ArrayDefault),
              field<&CompanyDispatcher::error>(ArrayDefault));

struct CompanySnapshot {
  Uuid company_id{};
  std::vector<CompanyItem> inbox{};
  std::vector<CompanyItem> ceo_threads{};
  std::vector<CompanyItem> pipeline{};
  std::vector<CompanyRun> runs{};
  std::optional<bool> paused{};
  GithubAuth auth{};
  std::optional<UtcTime> fetched_at{};
  std::optional<GithubRateLimit> rate{};
  std::optional<std::string> last_error{};
  bool fast{};
  std::optional<CompanyDispatcher> dispatcher{};
  bool operator==(const CompanySnapshot&) const = default;
};
MARNOX_RECORD(CompanySnapshot, "CompanySnapshot",
              field<&CompanySnapshot::company_id>(),
              field<&CompanySnapshot::inbox>(),
              field<&CompanySnapshot::ceo_threads>(),
              field<&CompanySnapshot::pipeline>(),
              field<&CompanySnapshot::runs>(),
              field<&CompanySnapshot::paused>(ArrayDefault),
              field<&CompanySnapshot::auth>(),
              field<&CompanySnapshot::fetched_at>(ArrayDefault),
              field<&CompanySnapshot::rate>(ArrayDefault),
              field<&CompanySnapshot::last_error>(ArrayDefault),
              field<&CompanySnapshot::fast>(DefaultWhenMissing),
              field<&CompanySnapshot::dispatcher>(ArrayDefault));

// ---------------------------------------------------------------------------------------
// Documents and the parsed ledger

struct CompanyDoc {
  std::string path{};
  std::string body{};
  std::string html_url{};
  bool operator==(const CompanyDoc&) const = default;
};
MARNOX_RECORD(CompanyDoc, "CompanyDoc",
              field<&CompanyDoc::path>(),
              field<&CompanyDoc::body>(),
              field<&CompanyDoc::html_url>());

struct CompanyLedgerLine {
  std::string line{};
  double revenue_usd{};
  double gateway_usd{};
  double notional_usd{};
  std::uint64_t subscription_runs{};
  std::uint64_t owner_decisions{};
  bool operator==(const CompanyLedgerLine&) const = default;
};
MARNOX_RECORD(CompanyLedgerLine, "CompanyLedgerLine",
              field<&CompanyLedgerLine::line>(),
              field<&CompanyLedgerLine::revenue_usd>(DefaultWhenMissing),
              field<&CompanyLedgerLine::gateway_usd>(DefaultWhenMissing),
              field<&CompanyLedgerLine::notional_usd>(DefaultWhenMissing),
              field<&CompanyLedgerLine::subscription_runs>(DefaultWhenMissing),
              field<&CompanyLedgerLine::owner_decisions>(DefaultWhenMissing));

struct CompanyLedger {
  std::string week{};
  std::optional<std::string> updated{};
  std::vector<CompanyLedgerLine> lines{};
  bool operator==(const CompanyLedger&) const = default;
};
MARNOX_RECORD(CompanyLedger, "CompanyLedger",
              field<&CompanyLedger::week>(),
              field<&CompanyLedger::updated>(ArrayDefault),
              field<&CompanyLedger::lines>(DefaultWhenMissing));

struct CompanyDocs {
  Uuid company_id{};
  std::optional<CompanyDoc> ledger{};
  std::optional<CompanyDoc> plan{};
  std::vector<CompanyDoc> roles{};
  std::optional<CompanyLedger> ledger_data{};
  std::optional<std::string> ledger_error{};
  bool operator==(const CompanyDocs&) const = default;
};
MARNOX_RECORD(CompanyDocs, "CompanyDocs",
              field<&CompanyDocs::company_id>(),
              field<&CompanyDocs::ledger>(ArrayDefault),
              field<&CompanyDocs::plan>(ArrayDefault),
              field<&CompanyDocs::roles>(DefaultWhenMissing),
              field<&CompanyDocs::ledger_data>(ArrayDefault),
              field<&CompanyDocs::ledger_error>(ArrayDefault));

// ---------------------------------------------------------------------------------------
// Usage of the agent roles and the spend report

struct CompanyUsageWindow {
  std::uint64_t runs{};
  std::uint64_t metered_runs{};
  std::optional<double> cost_usd{};
  std::uint64_t failed_runs{};
  std::uint64_t fallback_runs{};
  bool operator==(const CompanyUsageWindow&) const = default;
};
MARNOX_RECORD(CompanyUsageWindow, "CompanyUsageWindow",
              field<&CompanyUsageWindow::runs>(),
              field<&CompanyUsageWindow::metered_runs>(),
              field<&CompanyUsageWindow::cost_usd>(ArrayDefault),
              field<&CompanyUsageWindow::failed_runs>(),
              field<&CompanyUsageWindow::fallback_runs>());

struct CompanyRoleUsage {
  std::string role{};
  CompanyUsageWindow day{};
  CompanyUsageWindow week{};
  CompanyUsageWindow month{};
  std::optional<UtcTime> last_run_at{};
  std::optional<std::int64_t> last_exit{};
  bool operator==(const CompanyRoleUsage&) const = default;
};
MARNOX_RECORD(CompanyRoleUsage, "CompanyRoleUsage",
              field<&CompanyRoleUsage::role>(),
              field<&CompanyRoleUsage::day>(),
              field<&CompanyRoleUsage::week>(),
              field<&CompanyRoleUsage::month>(),
              field<&CompanyRoleUsage::last_run_at>(ArrayDefault),
              field<&CompanyRoleUsage::last_exit>(ArrayDefault));

struct CompanyUsageRun {
  UtcTime ts{};
  std::optional<std::uint64_t> run{};
  std::string role{};
  std::optional<std::uint64_t> issue{};
  std::optional<std::string> tier{};
  std::optional<std::string> model{};
  std::optional<std::string> resolved_model{};
  std::optional<std::int64_t> exit{};
  bool fallback{};
  std::optional<double> duration_s{};
  std::optional<double> cost_usd{};
  std::optional<std::uint64_t> input_tokens{};
  std::optional<std::uint64_t> output_tokens{};
  std::optional<std::uint64_t> cache_read_tokens{};
  std::optional<std::uint64_t> turns{};
  bool operator==(const CompanyUsageRun&) const = default;
};
MARNOX_RECORD(CompanyUsageRun, "CompanyUsageRun",
              field<&CompanyUsageRun::ts>(),
              field<&CompanyUsageRun::run>(ArrayDefault),
              field<&CompanyUsageRun::role>(),
              field<&CompanyUsageRun::issue>(ArrayDefault),
              field<&CompanyUsageRun::tier>(ArrayDefault),
              field<&CompanyUsageRun::model>(ArrayDefault),
              field<&CompanyUsageRun::resolved_model>(ArrayDefault),
              field<&CompanyUsageRun::exit>(ArrayDefault),
              field<&CompanyUsageRun::fallback>(DefaultWhenMissing),
              field<&CompanyUsageRun::duration_s>(ArrayDefault),
              field<&CompanyUsageRun::cost_usd>(ArrayDefault),
              field<&CompanyUsageRun::input_tokens>(ArrayDefault),
              field<&CompanyUsageRun::output_tokens>(ArrayDefault),
              field<&CompanyUsageRun::cache_read_tokens>(ArrayDefault),
              field<&CompanyUsageRun::turns>(ArrayDefault));

struct CompanySpendKey {
  std::string alias{};
  double spend{};
  std::optional<double> max_budget{};
  std::optional<std::string> budget_reset_at{};
  bool operator==(const CompanySpendKey&) const = default;
};
MARNOX_RECORD(CompanySpendKey, "CompanySpendKey",
              field<&CompanySpendKey::alias>(),
              field<&CompanySpendKey::spend>(),
              field<&CompanySpendKey::max_budget>(ArrayDefault),
              field<&CompanySpendKey::budget_reset_at>(ArrayDefault));

struct CompanySpendModel {
  std::string model{};
  double spend{};
  bool operator==(const CompanySpendModel&) const = default;
};
MARNOX_RECORD(CompanySpendModel, "CompanySpendModel",
              field<&CompanySpendModel::model>(),
              field<&CompanySpendModel::spend>());

// Times here are the node's texts, passed on unparsed.
struct CompanySpend {
  std::optional<std::string> updated{};
  std::optional<std::string> window_since{};
  std::optional<std::string> window_until{};
  std::optional<double> global{};
  std::vector<CompanySpendKey> keys{};
  std::vector<CompanySpendModel> models{};
  bool operator==(const CompanySpend&) const = default;
};
MARNOX_RECORD(CompanySpend, "CompanySpend",
              field<&CompanySpend::updated>(ArrayDefault),
              field<&CompanySpend::window_since>(ArrayDefault),
              field<&CompanySpend::window_until>(ArrayDefault),
              field<&CompanySpend::global>(ArrayDefault),
              field<&CompanySpend::keys>(DefaultWhenMissing),
              field<&CompanySpend::models>(DefaultWhenMissing));

struct CompanyUsage {
  Uuid company_id{};
  std::optional<CompanySpend> spend{};
  std::vector<CompanyRoleUsage> roles{};
  CompanyRoleUsage total{};
  std::vector<CompanyUsageRun> recent{};
  std::vector<std::string> warnings{};
  bool operator==(const CompanyUsage&) const = default;
};
MARNOX_RECORD(CompanyUsage, "CompanyUsage",
              field<&CompanyUsage::company_id>(),
              field<&CompanyUsage::spend>(ArrayDefault),
              field<&CompanyUsage::roles>(),
              field<&CompanyUsage::total>(),
              field<&CompanyUsage::recent>(),
              field<&CompanyUsage::warnings>(DefaultWhenMissing));

MARNOX_CODEC_EXTERN(CompanyItemKind)
MARNOX_CODEC_EXTERN(CompanyItemState)
MARNOX_CODEC_EXTERN(CompanyAuthorKind)
MARNOX_CODEC_EXTERN(CompanyDispatchOutcome)
MARNOX_CODEC_EXTERN(CompanyDecision)
MARNOX_CODEC_EXTERN(CompanyOwnerAction)
MARNOX_CODEC_EXTERN(CompanyLabels)
MARNOX_CODEC_EXTERN(CompanyPaths)
MARNOX_CODEC_EXTERN(CompanyConfig)
MARNOX_CODEC_EXTERN(CompanyPrState)
MARNOX_CODEC_EXTERN(CompanyItem)
MARNOX_CODEC_EXTERN(CompanyRun)
MARNOX_CODEC_EXTERN(CompanyComment)
MARNOX_CODEC_EXTERN(CompanyThread)
MARNOX_CODEC_EXTERN(CompanyDispatchPick)
MARNOX_CODEC_EXTERN(CompanyQueueItem)
MARNOX_CODEC_EXTERN(CompanyDispatcherStatus)
MARNOX_CODEC_EXTERN(CompanyDispatcher)
MARNOX_CODEC_EXTERN(CompanySnapshot)
MARNOX_CODEC_EXTERN(CompanyDoc)
MARNOX_CODEC_EXTERN(CompanyLedgerLine)
MARNOX_CODEC_EXTERN(CompanyLedger)
MARNOX_CODEC_EXTERN(CompanyDocs)
MARNOX_CODEC_EXTERN(CompanyUsageWindow)
MARNOX_CODEC_EXTERN(CompanyRoleUsage)
MARNOX_CODEC_EXTERN(CompanyUsageRun)
MARNOX_CODEC_EXTERN(CompanySpendKey)
MARNOX_CODEC_EXTERN(CompanySpendModel)
MARNOX_CODEC_EXTERN(CompanySpend)
MARNOX_CODEC_EXTERN(CompanyUsage)

}  // namespace marnox::protocol

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Company workspace

struct ListCompanies {
  bool operator==(const ListCompanies&) const = default;
};
MARNOX_RECORD(ListCompanies, "ListCompanies");

struct SaveCompany {
  CompanyConfig company{};
  bool operator==(const SaveCompany&) const = default;
};
MARNOX_RECORD(SaveCompany, "SaveCompany", field<&SaveCompany::company>());

struct DeleteCompany {
  Uuid id{};
  bool operator==(const DeleteCompany&) const = default;
};
MARNOX_RECORD(DeleteCompany, "DeleteCompany", field<&DeleteCompany::id>());

struct SetCompanyToken {
  Uuid company_id{};
  std::string token{};
  bool operator==(const SetCompanyToken&) const = default;
};
MARNOX_RECORD(SetCompanyToken, "SetCompanyToken",
              field<&SetCompanyToken::company_id>(),
              field<&SetCompanyToken::token>(Masked));

struct GetCompanySnapshot {
  Uuid company_id{};
  bool operator==(const GetCompanySnapshot&) const = default;
};
MARNOX_RECORD(GetCompanySnapshot, "GetCompanySnapshot",
              field<&GetCompanySnapshot::company_id>());

struct RefreshCompany {
  Uuid company_id{};
  bool operator==(const RefreshCompany&) const = default;
};
MARNOX_RECORD(RefreshCompany, "RefreshCompany", field<&RefreshCompany::company_id>());

struct GetCompanyThread {
  Uuid company_id{};
  std::uint64_t number{};
  bool operator==(const GetCompanyThread&) const = default;
};
MARNOX_RECORD(GetCompanyThread, "GetCompanyThread",
              field<&GetCompanyThread::company_id>(),
              field<&GetCompanyThread::number>());

struct PostCompanyComment {
  Uuid company_id{};
  std::uint64_t number{};
  std::string body{};
  std::string request_id{};
  bool operator==(const PostCompanyComment&) const = default;
};
MARNOX_RECORD(PostCompanyComment, "PostCompanyComment",
              field<&PostCompanyComment::company_id>(),
              field<&PostCompanyComment::number>(),
              field<&PostCompanyComment::body>(),
              field<&PostCompanyComment::request_id>());

struct CreateCeoThread {
  Uuid company_id{};
  std::string title{};
  std::string body{};
  std::string request_id{};
  bool operator==(const CreateCeoThread&) const = default;
};
MARNOX_RECORD(CreateCeoThread, "CreateCeoThread",
              field<&CreateCeoThread::company_id>(),
              field<&CreateCeoThread::title>(),
              field<&CreateCeoThread::body>(),
              field<&CreateCeoThread::request_id>());

struct GetCompanyDocs {
  Uuid company_id{};
  bool operator==(const GetCompanyDocs&) const = default;
};
MARNOX_RECORD(GetCompanyDocs, "GetCompanyDocs", field<&GetCompanyDocs::company_id>());

struct GetCompanyUsage {
  Uuid company_id{};
  bool operator==(const GetCompanyUsage&) const = default;
};
MARNOX_RECORD(GetCompanyUsage, "GetCompanyUsage",
              field<&GetCompanyUsage::company_id>());

struct ResolveCompanyItem {
  Uuid company_id{};
  std::uint64_t number{};
  CompanyDecision decision{};
  std::optional<std::string> note{};
  bool close{};
  std::optional<std::string> expected_head_sha{};
  std::string request_id{};
  bool operator==(const ResolveCompanyItem&) const = default;
};
MARNOX_RECORD(ResolveCompanyItem, "ResolveCompanyItem",
              field<&ResolveCompanyItem::company_id>(),
              field<&ResolveCompanyItem::number>(),
              field<&ResolveCompanyItem::decision>(),
              field<&ResolveCompanyItem::note>(),
              field<&ResolveCompanyItem::close>(),
              field<&ResolveCompanyItem::expected_head_sha>(),
              field<&ResolveCompanyItem::request_id>());

struct CompanyOwnerAction {
  Uuid company_id{};
  protocol::CompanyOwnerAction action{};
  std::string request_id{};
  bool operator==(const CompanyOwnerAction&) const = default;
};
MARNOX_RECORD(CompanyOwnerAction, "CompanyOwnerAction",
              field<&CompanyOwnerAction::company_id>(),
              field<&CompanyOwnerAction::action>(),
              field<&CompanyOwnerAction::request_id>());

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Company workspace

struct Companies {
  std::vector<CompanyConfig> companies{};
  bool operator==(const Companies&) const = default;
};
MARNOX_RECORD(Companies, "Companies", field<&Companies::companies>());

struct CompanyTokenSaved {
  Uuid company_id{};
  GithubAuth auth{};
  bool operator==(const CompanyTokenSaved&) const = default;
};
MARNOX_RECORD(CompanyTokenSaved, "CompanyTokenSaved",
              field<&CompanyTokenSaved::company_id>(),
              field<&CompanyTokenSaved::auth>());

struct CompanySnapshot {
  protocol::CompanySnapshot snapshot{};
  bool operator==(const CompanySnapshot&) const = default;
};
MARNOX_RECORD(CompanySnapshot, "CompanySnapshot", field<&CompanySnapshot::snapshot>());

struct CompanyThread {
  protocol::CompanyThread thread{};
  bool operator==(const CompanyThread&) const = default;
};
MARNOX_RECORD(CompanyThread, "CompanyThread", field<&CompanyThread::thread>());

struct CompanyDocs {
  protocol::CompanyDocs docs{};
  bool operator==(const CompanyDocs&) const = default;
};
MARNOX_RECORD(CompanyDocs, "CompanyDocs", field<&CompanyDocs::docs>());

struct CompanyUsage {
  protocol::CompanyUsage usage{};
  bool operator==(const CompanyUsage&) const = default;
};
MARNOX_RECORD(CompanyUsage, "CompanyUsage", field<&CompanyUsage::usage>());

struct CompanyActionResult {
  std::string request_id{};
  Uuid company_id{};
  std::optional<std::uint64_t> number{};
  bool ok{};
  std::string message{};
  bool operator==(const CompanyActionResult&) const = default;
};
MARNOX_RECORD(CompanyActionResult, "CompanyActionResult",
              field<&CompanyActionResult::request_id>(),
              field<&CompanyActionResult::company_id>(),
              field<&CompanyActionResult::number>(),
              field<&CompanyActionResult::ok>(),
              field<&CompanyActionResult::message>());

struct CompanyError {
  std::optional<Uuid> company_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const CompanyError&) const = default;
};
MARNOX_RECORD(CompanyError, "CompanyError",
              field<&CompanyError::company_id>(),
              field<&CompanyError::request_id>(),
              field<&CompanyError::message>());

}  // namespace marnox::protocol::server

// These records' codecs are defined once, in company.cpp, and declared to every includer here:
// a record that is missing from this list has no reader or writer to link to.
#define MARNOX_COMPANY_CODECS(X)  \
  X(CompanyItemKind)              \
  X(CompanyItemState)             \
  X(CompanyAuthorKind)            \
  X(CompanyDispatchOutcome)       \
  X(CompanyDecision)              \
  X(CompanyOwnerAction)           \
  X(CompanyLabels)                \
  X(CompanyPaths)                 \
  X(CompanyConfig)                \
  X(CompanyPrState)               \
  X(CompanyItem)                  \
  X(CompanyRun)                   \
  X(CompanyComment)               \
  X(CompanyThread)                \
  X(CompanyDispatchPick)          \
  X(CompanyQueueItem)             \
  X(CompanyDispatcherStatus)      \
  X(CompanyDispatcher)            \
  X(CompanySnapshot)              \
  X(CompanyDoc)                   \
  X(CompanyLedgerLine)            \
  X(CompanyLedger)                \
  X(CompanyDocs)                  \
  X(CompanyUsageWindow)           \
  X(CompanyRoleUsage)             \
  X(CompanyUsageRun)              \
  X(CompanySpendKey)              \
  X(CompanySpendModel)            \
  X(CompanySpend)                 \
  X(CompanyUsage)                 \
  X(CompanyOwnerActionAssignRole) \
  X(CompanyOwnerActionSetPaused)
namespace marnox::protocol {
MARNOX_COMPANY_CODECS(MARNOX_CODEC_EXTERN)
}  // namespace marnox::protocol
