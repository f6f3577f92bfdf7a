#pragma once
// The company workspace records: requests this client sends and what nodes answer.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "marnox/protocol/codec.hpp"
#include "marnox/protocol/messages/client_kind.hpp"
#include "marnox/protocol/messages/client_notice.hpp"
#include "marnox/protocol/messages/connected_client.hpp"
#include "marnox/protocol/messages/pairing.hpp"
#include "marnox/protocol/messages/shared_types.hpp"

namespace marnox::protocol::client {

// ---------------------------------------------------------------------------------------
// Company workspace

struct ListCompanies {
  bool operator==(const ListCompanies&) const = default;
};
MARNOX_RECORD(ListCompanies, "ListCompanies");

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

}  // namespace marnox::protocol::client

namespace marnox::protocol::server {

// ---------------------------------------------------------------------------------------
// Company workspace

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
