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
                 unit(CompanyItemKind::Issue, "issue", "Issue"),
                 unit(CompanyItemKind::Pull, "pull", "Pull"));

enum class CompanyItemState { Open, Closed };
MARNOX_UNIT_ENUM(CompanyItemState, "CompanyItemState",
                 unit(CompanyItemState::Open, "open", "Open"),
                 unit(CompanyItemState::Closed, "closed", "Closed"));

enum class CompanyAuthorKind { Owner, Bot, Other };
MARNOX_UNIT_ENUM(CompanyAuthorKind, "CompanyAuthorKind",
                 unit(CompanyAuthorKind::Owner, "owner", "Owner"),
                 unit(CompanyAuthorKind::Bot, "bot", "Bot"),
                 unit(CompanyAuthorKind::Other, "other", "Other"));

// How the node's dispatcher ended its last tick. Nodes add outcomes over time: a name this
// client does not know reads as Other instead of losing the whole snapshot.
enum class CompanyDispatchOutcome { Ran, QueueEmpty, CapReached, SameItem, Failure, Paused, Other };
MARNOX_UNIT_ENUM(CompanyDispatchOutcome, "CompanyDispatchOutcome",
                 unit(CompanyDispatchOutcome::Ran, "ran", "Ran"),
                 unit(CompanyDispatchOutcome::QueueEmpty, "queue_empty", "QueueEmpty"),
                 unit(CompanyDispatchOutcome::CapReached, "cap_reached", "CapReached"),
                 unit(CompanyDispatchOutcome::SameItem, "same_item", "SameItem"),
                 unit(CompanyDispatchOutcome::Failure, "failure", "Failure"),
                 unit(CompanyDispatchOutcome::Paused, "paused", "Paused"),
                 catch_all_unit(CompanyDispatchOutcome::Other, "other", "Other"));

// ---------------------------------------------------------------------------------------
// Owner decisions and actions (command arguments, sent to the node; never read back)

enum class CompanyDecision { Approve, Reject, Reply };
MARNOX_UNIT_ENUM(CompanyDecision, "CompanyDecision",
                 unit(CompanyDecision::Approve, "approve", "Approve"),
                 unit(CompanyDecision::Reject, "reject", "Reject"),
                 unit(CompanyDecision::Reply, "reply", "Reply"));

struct CompanyOwnerActionAssignRole {
  std::uint64_t number{};
  std::string role{};
  bool operator==(const CompanyOwnerActionAssignRole&) const = default;
};
MARNOX_RECORD(CompanyOwnerActionAssignRole, "AssignRole",
              field("number", &CompanyOwnerActionAssignRole::number),
              field("role", &CompanyOwnerActionAssignRole::role));

struct CompanyOwnerActionSetPaused {
  bool paused{};
  bool operator==(const CompanyOwnerActionSetPaused&) const = default;
};
MARNOX_RECORD(CompanyOwnerActionSetPaused, "SetPaused", field("paused", &CompanyOwnerActionSetPaused::paused));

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
              field("inbox", &CompanyLabels::inbox, DefaultWhenMissing),
              field("role_prefix", &CompanyLabels::role_prefix, DefaultWhenMissing),
              field("ceo_role", &CompanyLabels::ceo_role, DefaultWhenMissing),
              field("in_progress", &CompanyLabels::in_progress, DefaultWhenMissing),
              field("blocked", &CompanyLabels::blocked, DefaultWhenMissing),
              field("changes_requested", &CompanyLabels::changes_requested, DefaultWhenMissing),
              field("pipeline_prefixes", &CompanyLabels::pipeline_prefixes, DefaultWhenMissing),
              field("reject", &CompanyLabels::reject, DefaultWhenMissing),
              field("pipeline_stages", &CompanyLabels::pipeline_stages, DefaultWhenMissing));

struct CompanyPaths {
  std::string ledger = default_ledger_path();
  std::string okrs = default_okrs_path();
  std::string roles = default_roles_path();
  bool operator==(const CompanyPaths&) const = default;
};
MARNOX_RECORD(CompanyPaths, "CompanyPaths",
              field("ledger", &CompanyPaths::ledger, DefaultWhenMissing),
              field("okrs", &CompanyPaths::okrs, DefaultWhenMissing),
              field("roles", &CompanyPaths::roles, DefaultWhenMissing));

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
              field("id", &CompanyConfig::id),
              field("name", &CompanyConfig::name),
              field("repo", &CompanyConfig::repo),
              field("host_node_id", &CompanyConfig::host_node_id),
              field("data_node_id", &CompanyConfig::data_node_id, ArrayDefault),
              field("owner_login", &CompanyConfig::owner_login),
              field("bot_logins", &CompanyConfig::bot_logins, DefaultWhenMissing),
              field("labels", &CompanyConfig::labels, DefaultWhenMissing),
              field("agents_workflow", &CompanyConfig::agents_workflow, DefaultWhenMissing),
              field("paths", &CompanyConfig::paths, DefaultWhenMissing),
              field("usage_jsonl", &CompanyConfig::usage_jsonl, ArrayDefault),
              field("spend_json", &CompanyConfig::spend_json, ArrayDefault),
              field("status_json", &CompanyConfig::status_json, ArrayDefault),
              field("poll_interval_secs", &CompanyConfig::poll_interval_secs, DefaultWhenMissing),
              field("merge_method", &CompanyConfig::merge_method, DefaultWhenMissing),
              field("pause_variable", &CompanyConfig::pause_variable, DefaultWhenMissing));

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
              field("draft", &CompanyPrState::draft),
              field("merged", &CompanyPrState::merged),
              field("mergeable", &CompanyPrState::mergeable, ArrayDefault),
              field("mergeable_state", &CompanyPrState::mergeable_state, ArrayDefault),
              field("head_sha", &CompanyPrState::head_sha),
              field("head_ref", &CompanyPrState::head_ref),
              field("base_ref", &CompanyPrState::base_ref),
              field("checks", &CompanyPrState::checks),
              field("additions", &CompanyPrState::additions),
              field("deletions", &CompanyPrState::deletions),
              field("changed_files", &CompanyPrState::changed_files));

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
              field("number", &CompanyItem::number),
              field("kind", &CompanyItem::kind),
              field("title", &CompanyItem::title),
              field("state", &CompanyItem::state),
              field("labels", &CompanyItem::labels),
              field("author", &CompanyItem::author),
              field("author_kind", &CompanyItem::author_kind),
              field("role", &CompanyItem::role, ArrayDefault),
              field("in_progress", &CompanyItem::in_progress),
              field("blocked", &CompanyItem::blocked),
              field("changes_requested", &CompanyItem::changes_requested),
              field("comments", &CompanyItem::comments),
              field("created_at", &CompanyItem::created_at),
              field("updated_at", &CompanyItem::updated_at),
              field("html_url", &CompanyItem::html_url),
              field("last_comment_kind", &CompanyItem::last_comment_kind, ArrayDefault),
              field("last_comment_at", &CompanyItem::last_comment_at, ArrayDefault),
              field("pr", &CompanyItem::pr, ArrayDefault));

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
              field("id", &CompanyRun::id),
              field("status", &CompanyRun::status),
              field("conclusion", &CompanyRun::conclusion, ArrayDefault),
              field("event", &CompanyRun::event),
              field("display_title", &CompanyRun::display_title),
              field("html_url", &CompanyRun::html_url),
              field("created_at", &CompanyRun::created_at),
              field("updated_at", &CompanyRun::updated_at));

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
              field("id", &CompanyComment::id),
              field("author", &CompanyComment::author),
              field("author_kind", &CompanyComment::author_kind),
              field("body", &CompanyComment::body),
              field("created_at", &CompanyComment::created_at),
              field("updated_at", &CompanyComment::updated_at),
              field("html_url", &CompanyComment::html_url));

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
              field("company_id", &CompanyThread::company_id),
              field("item", &CompanyThread::item),
              field("body", &CompanyThread::body),
              field("comments", &CompanyThread::comments),
              field("files", &CompanyThread::files),
              field("files_truncated", &CompanyThread::files_truncated));

// ---------------------------------------------------------------------------------------
// The snapshot and the dispatcher's state

struct CompanyDispatchPick {
  std::string role{};
  std::optional<std::uint64_t> number{};
  bool operator==(const CompanyDispatchPick&) const = default;
};
MARNOX_RECORD(CompanyDispatchPick, "CompanyDispatchPick",
              field("role", &CompanyDispatchPick::role),
              field("number", &CompanyDispatchPick::number, ArrayDefault));

struct CompanyQueueItem {
  std::uint64_t number{};
  std::optional<CompanyItemKind> kind{};
  std::optional<std::string> title{};
  std::optional<std::string> role{};
  std::optional<std::string> skip{};
  bool operator==(const CompanyQueueItem&) const = default;
};
MARNOX_RECORD(CompanyQueueItem, "CompanyQueueItem",
              field("number", &CompanyQueueItem::number),
              field("kind", &CompanyQueueItem::kind, ArrayDefault),
              field("title", &CompanyQueueItem::title, ArrayDefault),
              field("role", &CompanyQueueItem::role, ArrayDefault),
              field("skip", &CompanyQueueItem::skip, ArrayDefault));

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
              field("tick_at", &CompanyDispatcherStatus::tick_at),
              field("outcome", &CompanyDispatcherStatus::outcome),
              field("detail", &CompanyDispatcherStatus::detail, ArrayDefault),
              field("picked", &CompanyDispatcherStatus::picked, ArrayDefault),
              field("runs_used", &CompanyDispatcherStatus::runs_used, ArrayDefault),
              field("runs_cap", &CompanyDispatcherStatus::runs_cap, ArrayDefault),
              field("queue", &CompanyDispatcherStatus::queue, DefaultWhenMissing));

struct CompanyDispatcher {
  std::optional<CompanyDispatcherStatus> status{};
  std::optional<std::string> error{};
  bool operator==(const CompanyDispatcher&) const = default;
};
MARNOX_RECORD(CompanyDispatcher, "CompanyDispatcher",
              field("status", &CompanyDispatcher::status, ArrayDefault),
              field("error", &CompanyDispatcher::error, ArrayDefault));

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
              field("company_id", &CompanySnapshot::company_id),
              field("inbox", &CompanySnapshot::inbox),
              field("ceo_threads", &CompanySnapshot::ceo_threads),
              field("pipeline", &CompanySnapshot::pipeline),
              field("runs", &CompanySnapshot::runs),
              field("paused", &CompanySnapshot::paused, ArrayDefault),
              field("auth", &CompanySnapshot::auth),
              field("fetched_at", &CompanySnapshot::fetched_at, ArrayDefault),
              field("rate", &CompanySnapshot::rate, ArrayDefault),
              field("last_error", &CompanySnapshot::last_error, ArrayDefault),
              field("fast", &CompanySnapshot::fast, DefaultWhenMissing),
              field("dispatcher", &CompanySnapshot::dispatcher, ArrayDefault));

// ---------------------------------------------------------------------------------------
// Documents and the parsed ledger

struct CompanyDoc {
  std::string path{};
  std::string body{};
  std::string html_url{};
  bool operator==(const CompanyDoc&) const = default;
};
MARNOX_RECORD(CompanyDoc, "CompanyDoc",
              field("path", &CompanyDoc::path),
              field("body", &CompanyDoc::body),
              field("html_url", &CompanyDoc::html_url));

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
              field("line", &CompanyLedgerLine::line),
              field("revenue_usd", &CompanyLedgerLine::revenue_usd, DefaultWhenMissing),
              field("gateway_usd", &CompanyLedgerLine::gateway_usd, DefaultWhenMissing),
              field("notional_usd", &CompanyLedgerLine::notional_usd, DefaultWhenMissing),
              field("subscription_runs", &CompanyLedgerLine::subscription_runs, DefaultWhenMissing),
              field("owner_decisions", &CompanyLedgerLine::owner_decisions, DefaultWhenMissing));

struct CompanyLedger {
  std::string week{};
  std::optional<std::string> updated{};
  std::vector<CompanyLedgerLine> lines{};
  bool operator==(const CompanyLedger&) const = default;
};
MARNOX_RECORD(CompanyLedger, "CompanyLedger",
              field("week", &CompanyLedger::week),
              field("updated", &CompanyLedger::updated, ArrayDefault),
              field("lines", &CompanyLedger::lines, DefaultWhenMissing));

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
              field("company_id", &CompanyDocs::company_id),
              field("ledger", &CompanyDocs::ledger, ArrayDefault),
              field("plan", &CompanyDocs::plan, ArrayDefault),
              field("roles", &CompanyDocs::roles, DefaultWhenMissing),
              field("ledger_data", &CompanyDocs::ledger_data, ArrayDefault),
              field("ledger_error", &CompanyDocs::ledger_error, ArrayDefault));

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
              field("runs", &CompanyUsageWindow::runs),
              field("metered_runs", &CompanyUsageWindow::metered_runs),
              field("cost_usd", &CompanyUsageWindow::cost_usd, ArrayDefault),
              field("failed_runs", &CompanyUsageWindow::failed_runs),
              field("fallback_runs", &CompanyUsageWindow::fallback_runs));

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
              field("role", &CompanyRoleUsage::role),
              field("day", &CompanyRoleUsage::day),
              field("week", &CompanyRoleUsage::week),
              field("month", &CompanyRoleUsage::month),
              field("last_run_at", &CompanyRoleUsage::last_run_at, ArrayDefault),
              field("last_exit", &CompanyRoleUsage::last_exit, ArrayDefault));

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
              field("ts", &CompanyUsageRun::ts),
              field("run", &CompanyUsageRun::run, ArrayDefault),
              field("role", &CompanyUsageRun::role),
              field("issue", &CompanyUsageRun::issue, ArrayDefault),
              field("tier", &CompanyUsageRun::tier, ArrayDefault),
              field("model", &CompanyUsageRun::model, ArrayDefault),
              field("resolved_model", &CompanyUsageRun::resolved_model, ArrayDefault),
              field("exit", &CompanyUsageRun::exit, ArrayDefault),
              field("fallback", &CompanyUsageRun::fallback, DefaultWhenMissing),
              field("duration_s", &CompanyUsageRun::duration_s, ArrayDefault),
              field("cost_usd", &CompanyUsageRun::cost_usd, ArrayDefault),
              field("input_tokens", &CompanyUsageRun::input_tokens, ArrayDefault),
              field("output_tokens", &CompanyUsageRun::output_tokens, ArrayDefault),
              field("cache_read_tokens", &CompanyUsageRun::cache_read_tokens, ArrayDefault),
              field("turns", &CompanyUsageRun::turns, ArrayDefault));

struct CompanySpendKey {
  std::string alias{};
  double spend{};
  std::optional<double> max_budget{};
  std::optional<std::string> budget_reset_at{};
  bool operator==(const CompanySpendKey&) const = default;
};
MARNOX_RECORD(CompanySpendKey, "CompanySpendKey",
              field("alias", &CompanySpendKey::alias),
              field("spend", &CompanySpendKey::spend),
              field("max_budget", &CompanySpendKey::max_budget, ArrayDefault),
              field("budget_reset_at", &CompanySpendKey::budget_reset_at, ArrayDefault));

struct CompanySpendModel {
  std::string model{};
  double spend{};
  bool operator==(const CompanySpendModel&) const = default;
};
MARNOX_RECORD(CompanySpendModel, "CompanySpendModel",
              field("model", &CompanySpendModel::model),
              field("spend", &CompanySpendModel::spend));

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
              field("updated", &CompanySpend::updated, ArrayDefault),
              field("window_since", &CompanySpend::window_since, ArrayDefault),
              field("window_until", &CompanySpend::window_until, ArrayDefault),
              field("global", &CompanySpend::global, ArrayDefault),
              field("keys", &CompanySpend::keys, DefaultWhenMissing),
              field("models", &CompanySpend::models, DefaultWhenMissing));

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
              field("company_id", &CompanyUsage::company_id),
              field("spend", &CompanyUsage::spend, ArrayDefault),
              field("roles", &CompanyUsage::roles),
              field("total", &CompanyUsage::total),
              field("recent", &CompanyUsage::recent),
              field("warnings", &CompanyUsage::warnings, DefaultWhenMissing));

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
MARNOX_RECORD(SaveCompany, "SaveCompany", field("company", &SaveCompany::company));

struct DeleteCompany {
  Uuid id{};
  bool operator==(const DeleteCompany&) const = default;
};
MARNOX_RECORD(DeleteCompany, "DeleteCompany", field("id", &DeleteCompany::id));

struct SetCompanyToken {
  Uuid company_id{};
  std::string token{};
  bool operator==(const SetCompanyToken&) const = default;
};
MARNOX_RECORD(SetCompanyToken, "SetCompanyToken",
              field("company_id", &SetCompanyToken::company_id),
              field("token", &SetCompanyToken::token, Masked));

struct GetCompanySnapshot {
  Uuid company_id{};
  bool operator==(const GetCompanySnapshot&) const = default;
};
MARNOX_RECORD(GetCompanySnapshot, "GetCompanySnapshot",
              field("company_id", &GetCompanySnapshot::company_id));

struct RefreshCompany {
  Uuid company_id{};
  bool operator==(const RefreshCompany&) const = default;
};
MARNOX_RECORD(RefreshCompany, "RefreshCompany", field("company_id", &RefreshCompany::company_id));

struct GetCompanyThread {
  Uuid company_id{};
  std::uint64_t number{};
  bool operator==(const GetCompanyThread&) const = default;
};
MARNOX_RECORD(GetCompanyThread, "GetCompanyThread",
              field("company_id", &GetCompanyThread::company_id),
              field("number", &GetCompanyThread::number));

struct PostCompanyComment {
  Uuid company_id{};
  std::uint64_t number{};
  std::string body{};
  std::string request_id{};
  bool operator==(const PostCompanyComment&) const = default;
};
MARNOX_RECORD(PostCompanyComment, "PostCompanyComment",
              field("company_id", &PostCompanyComment::company_id),
              field("number", &PostCompanyComment::number),
              field("body", &PostCompanyComment::body),
              field("request_id", &PostCompanyComment::request_id));

struct CreateCeoThread {
  Uuid company_id{};
  std::string title{};
  std::string body{};
  std::string request_id{};
  bool operator==(const CreateCeoThread&) const = default;
};
MARNOX_RECORD(CreateCeoThread, "CreateCeoThread",
              field("company_id", &CreateCeoThread::company_id),
              field("title", &CreateCeoThread::title),
              field("body", &CreateCeoThread::body),
              field("request_id", &CreateCeoThread::request_id));

struct GetCompanyDocs {
  Uuid company_id{};
  bool operator==(const GetCompanyDocs&) const = default;
};
MARNOX_RECORD(GetCompanyDocs, "GetCompanyDocs", field("company_id", &GetCompanyDocs::company_id));

struct GetCompanyUsage {
  Uuid company_id{};
  bool operator==(const GetCompanyUsage&) const = default;
};
MARNOX_RECORD(GetCompanyUsage, "GetCompanyUsage",
              field("company_id", &GetCompanyUsage::company_id));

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
              field("company_id", &ResolveCompanyItem::company_id),
              field("number", &ResolveCompanyItem::number),
              field("decision", &ResolveCompanyItem::decision),
              field("note", &ResolveCompanyItem::note),
              field("close", &ResolveCompanyItem::close),
              field("expected_head_sha", &ResolveCompanyItem::expected_head_sha),
              field("request_id", &ResolveCompanyItem::request_id));

struct CompanyOwnerAction {
  Uuid company_id{};
  protocol::CompanyOwnerAction action{};
  std::string request_id{};
  bool operator==(const CompanyOwnerAction&) const = default;
};
MARNOX_RECORD(CompanyOwnerAction, "CompanyOwnerAction",
              field("company_id", &CompanyOwnerAction::company_id),
              field("action", &CompanyOwnerAction::action),
              field("request_id", &CompanyOwnerAction::request_id));

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Company workspace

struct Companies {
  std::vector<CompanyConfig> companies{};
  bool operator==(const Companies&) const = default;
};
MARNOX_RECORD(Companies, "Companies", field("companies", &Companies::companies));

struct CompanyTokenSaved {
  Uuid company_id{};
  GithubAuth auth{};
  bool operator==(const CompanyTokenSaved&) const = default;
};
MARNOX_RECORD(CompanyTokenSaved, "CompanyTokenSaved",
              field("company_id", &CompanyTokenSaved::company_id),
              field("auth", &CompanyTokenSaved::auth));

struct CompanySnapshot {
  protocol::CompanySnapshot snapshot{};
  bool operator==(const CompanySnapshot&) const = default;
};
MARNOX_RECORD(CompanySnapshot, "CompanySnapshot", field("snapshot", &CompanySnapshot::snapshot));

struct CompanyThread {
  protocol::CompanyThread thread{};
  bool operator==(const CompanyThread&) const = default;
};
MARNOX_RECORD(CompanyThread, "CompanyThread", field("thread", &CompanyThread::thread));

struct CompanyDocs {
  protocol::CompanyDocs docs{};
  bool operator==(const CompanyDocs&) const = default;
};
MARNOX_RECORD(CompanyDocs, "CompanyDocs", field("docs", &CompanyDocs::docs));

struct CompanyUsage {
  protocol::CompanyUsage usage{};
  bool operator==(const CompanyUsage&) const = default;
};
MARNOX_RECORD(CompanyUsage, "CompanyUsage", field("usage", &CompanyUsage::usage));

struct CompanyActionResult {
  std::string request_id{};
  Uuid company_id{};
  std::optional<std::uint64_t> number{};
  bool ok{};
  std::string message{};
  bool operator==(const CompanyActionResult&) const = default;
};
MARNOX_RECORD(CompanyActionResult, "CompanyActionResult",
              field("request_id", &CompanyActionResult::request_id),
              field("company_id", &CompanyActionResult::company_id),
              field("number", &CompanyActionResult::number),
              field("ok", &CompanyActionResult::ok),
              field("message", &CompanyActionResult::message));

struct CompanyError {
  std::optional<Uuid> company_id{};
  std::optional<std::string> request_id{};
  std::string message{};
  bool operator==(const CompanyError&) const = default;
};
MARNOX_RECORD(CompanyError, "CompanyError",
              field("company_id", &CompanyError::company_id),
              field("request_id", &CompanyError::request_id),
              field("message", &CompanyError::message));

}  // namespace marnox::protocol::server
