#pragma once
// The GitHub values that the company workspace and Azure DevOps records hold unchanged. They
// live apart from the rest of the GitHub records so that a unit reading those domains parses
// only these, not GitHub's whole set of records and messages.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "marnox/protocol/codec.hpp"

namespace marnox::protocol {

enum class GithubMergeMethod : std::uint8_t { Merge, Squash, Rebase };
MARNOX_UNIT_ENUM(GithubMergeMethod, "GithubMergeMethod",
                 unit<GithubMergeMethod::Merge>(),
                 unit<GithubMergeMethod::Squash>(),
                 unit<GithubMergeMethod::Rebase>());

enum class GithubChecks : std::uint8_t { None, Pending, Success, Failure };
MARNOX_UNIT_ENUM(GithubChecks, "GithubChecks",
                 unit<GithubChecks::None>(),
                 unit<GithubChecks::Pending>(),
                 unit<GithubChecks::Success>(),
                 unit<GithubChecks::Failure>());

struct GithubAuth {
  bool token_set{};
  std::optional<std::string> login{};
  bool operator==(const GithubAuth&) const = default;
};
MARNOX_RECORD(GithubAuth, "GithubAuth",
              field<&GithubAuth::token_set>(),
              field<&GithubAuth::login>(ArrayDefault));

struct GithubRateLimit {
  std::uint64_t limit{};
  std::uint64_t remaining{};
  UtcTime reset_at{};
  bool operator==(const GithubRateLimit&) const = default;
};
MARNOX_RECORD(GithubRateLimit, "GithubRateLimit",
              field<&GithubRateLimit::limit>(),
              field<&GithubRateLimit::remaining>(),
              field<&GithubRateLimit::reset_at>());

struct GithubPrFile {
  std::string filename{};
  std::string status{};
  std::uint64_t additions{};
  std::uint64_t deletions{};
  std::optional<std::string> previous_filename{};
  std::optional<std::string> patch{};
  bool operator==(const GithubPrFile&) const = default;
};
MARNOX_RECORD(GithubPrFile, "GithubPrFile",
              field<&GithubPrFile::filename>(),
              field<&GithubPrFile::status>(),
              field<&GithubPrFile::additions>(),
              field<&GithubPrFile::deletions>(),
              field<&GithubPrFile::previous_filename>(ArrayDefault),
              field<&GithubPrFile::patch>(ArrayDefault));

// Compiled once, in github.cpp, with the rest of MARNOX_GITHUB_CODECS.
MARNOX_CODEC_EXTERN(GithubMergeMethod)
MARNOX_CODEC_EXTERN(GithubChecks)
MARNOX_CODEC_EXTERN(GithubAuth)
MARNOX_CODEC_EXTERN(GithubRateLimit)
MARNOX_CODEC_EXTERN(GithubPrFile)
MARNOX_CODEC_EXTERN(std::vector<GithubPrFile>)

}  // namespace marnox::protocol
