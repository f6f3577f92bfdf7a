// The saved-profile commands. Every change is all-or-nothing: the live list only changes
// once the profiles file holds the new content.
#include <fmt/format.h>

#include "marnox/app/app_log.hpp"
#include "marnox/app/async.hpp"
#include "marnox/app/command_rows.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/domains.hpp"
#include "marnox/util/text.hpp"

namespace marnox::app {

Status<> commit_profiles(std::vector<ConnectionProfile>& live, const ProfileChange& change,
                         const ProfileWriter& writer) {
  auto copy = live;
  if (auto changed = change(copy); !changed) return changed;
  if (auto written = writer(copy); !written) return written;
  live = std::move(copy);
  return Unit{};
}

Task<std::optional<std::string>> commands::relay_url_for_endpoint(std::shared_ptr<AppState> state,
                                                                  std::string endpoint_id,
                                                                  std::optional<std::string> profile_name) {
  auto list = co_await state->profile_list.read();
  for (auto& p : *list) {
    if (profile_name && p.name != *profile_name) continue;
    for (auto& n : p.nodes) {
      if (n.pilk_endpoint_id && *n.pilk_endpoint_id == endpoint_id) co_return n.pilk_relay_url;
    }
  }
  co_return std::nullopt;
}

ConnectionProfile with_legacy_addresses_as_nodes(ConnectionProfile profile) {
  if (profile.nodes.empty() && !profile.addresses.empty()) {
    for (auto& a : profile.addresses) {
      NodeEntry n;
      n.address = a;
      profile.nodes.push_back(std::move(n));
    }
  }
  // The legacy list is only ever an input.
  profile.addresses.clear();
  return profile;
}

Task<Status<>> save_profile(AppState& state, ConnectionProfile profile, const ProfileWriter& writer) {
  app_log::info(kConnectionLogTarget, "save_profile: saving profile",
                {{"name", profile.name}, {"is_default", profile.is_default ? "true" : "false"}});
  profile = with_legacy_addresses_as_nodes(std::move(profile));
  auto list = co_await state.profile_list.write();
  co_return commit_profiles(
      *list,
      [&](std::vector<ConnectionProfile>& l) -> Status<> {
        if (profile.is_default)
          for (auto& p : l) p.is_default = false;
        for (auto& p : l)
          if (p.name == profile.name) {
            p = profile;
            return Unit{};
          }
        l.push_back(profile);
        return Unit{};
      },
      writer);
}

Task<Status<>> rename_profile(AppState& state, std::string old_name, std::string new_name,
                              const ProfileWriter& writer) {
  app_log::info(kConnectionLogTarget, "rename_profile: renaming profile", {{"old_name", old_name}, {"new_name", new_name}});
  const std::string name(util::text::trim(new_name));
  if (name.empty()) co_return unexpected(std::string("Name cannot be empty"));
  auto list = co_await state.profile_list.write();
  co_return commit_profiles(
      *list,
      [&](std::vector<ConnectionProfile>& l) -> Status<> {
        if (name != old_name)
          for (auto& p : l)
            if (p.name == name) return unexpected(fmt::format("A profile named \"{}\" already exists", name));
        for (auto& p : l)
          if (p.name == old_name) {
            p.name = name;
            return Unit{};
          }
        return unexpected(fmt::format("Profile \"{}\" not found", old_name));
      },
      writer);
}

Task<Status<>> delete_profile(AppState& state, std::string name, const ProfileWriter& writer) {
  app_log::info(kConnectionLogTarget, "delete_profile: deleting profile", {{"name", name}});
  auto list = co_await state.profile_list.write();
  co_return commit_profiles(
      *list,
      [&](std::vector<ConnectionProfile>& l) -> Status<> {
        std::erase_if(l, [&](const ConnectionProfile& p) { return p.name == name; });
        return Unit{};
      },
      writer);
}

namespace profiles {
namespace {

Task<Expected<std::vector<ConnectionProfile>>> get_profiles(CallContext& ctx) {
  std::vector<ConnectionProfile> copy;
  {
    auto list = co_await ctx.state->profile_list.read();
    copy = *list;
  }
  co_return copy;
}

struct SaveArgs {
  ConnectionProfileArg profile;
};
MARNOX_RECORD(SaveArgs, "SaveArgs", field<&SaveArgs::profile>());

// The profile commands change the saved profiles file; nothing goes to a node.
Task<Status<>> save_command(CallContext& ctx, const SaveArgs& a) {
  // The writer outlives the task that keeps a reference to it.
  const ProfileWriter writer = profiles::save_profiles;
  auto task = save_profile(*ctx.state, a.profile, writer);
  co_return co_await std::move(task);
}

struct RenameArgs {
  std::string old_name;
  std::string new_name;
};
MARNOX_RECORD(RenameArgs, "RenameArgs", camel_case_keys, field<&RenameArgs::old_name>(),
              field<&RenameArgs::new_name>());

Task<Status<>> rename_command(CallContext& ctx, const RenameArgs& a) {
  const ProfileWriter writer = profiles::save_profiles;
  auto task = rename_profile(*ctx.state, a.old_name, a.new_name, writer);
  co_return co_await std::move(task);
}

struct DeleteArgs {
  std::string name;
};
MARNOX_RECORD(DeleteArgs, "DeleteArgs", field<&DeleteArgs::name>());

Task<Status<>> delete_command(CallContext& ctx, const DeleteArgs& a) {
  const ProfileWriter writer = profiles::save_profiles;
  auto task = delete_profile(*ctx.state, a.name, writer);
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&get_profiles>("get_profiles"),
    command<&save_command>("save_profile"),
    command<&rename_command>("rename_profile"),
    command<&delete_command>("delete_profile"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace profiles
}  // namespace marnox::app
