// The saved-profile commands. Every change is all-or-nothing: the live list only changes
// once the profiles file holds the new content.
#include <fmt/format.h>

#include <boost/json.hpp>

#include "marnox/app/app_log.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/util/text.hpp"

namespace marnox::app {

namespace {

namespace json = boost::json;

Task<CommandResult> get_profiles_command(CallContext ctx, ArgReader) {
  std::vector<ConnectionProfile> copy;
  {
    auto list = co_await ctx.state->profile_list.read();
    copy = *list;
  }
  co_return ok_record(copy);
}

Task<CommandResult> save_profile_command(CallContext ctx, ArgReader args) {
  MARNOX_CO_ARG(raw, args.required<json::value>("profile"));
  auto profile = profiles::read_profile_arg(raw);
  if (!profile) co_return unexpected(args.invalid("profile", profile.error()));
  auto r = co_await save_profile(*ctx.state, std::move(*profile));
  if (!r) co_return unexpected(r.error());
  co_return ok_null();
}

Task<CommandResult> rename_profile_command(CallContext ctx, ArgReader args) {
  MARNOX_CO_ARG(old_name, args.required<std::string>("oldName"));
  MARNOX_CO_ARG(new_name, args.required<std::string>("newName"));
  auto r = co_await rename_profile(*ctx.state, std::move(old_name), std::move(new_name));
  if (!r) co_return unexpected(r.error());
  co_return ok_null();
}

Task<CommandResult> delete_profile_command(CallContext ctx, ArgReader args) {
  MARNOX_CO_ARG(name, args.required<std::string>("name"));
  auto r = co_await delete_profile(*ctx.state, std::move(name));
  if (!r) co_return unexpected(r.error());
  co_return ok_null();
}

}  // namespace

Status<> commit_profiles(std::vector<ConnectionProfile>& live, const ProfileChange& change,
                         const ProfileWriter& writer) {
  auto copy = live;
  if (auto changed = change(copy); !changed) return changed;
  if (auto written = writer(copy); !written) return written;
  live = std::move(copy);
  return Unit{};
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

std::vector<CommandRow> profile_commands() {
  return {
      {"get_profiles", AsyncBody(get_profiles_command)},
      {"save_profile", AsyncBody(save_profile_command)},
      {"rename_profile", AsyncBody(rename_profile_command)},
      {"delete_profile", AsyncBody(delete_profile_command)},
  };
}

}  // namespace marnox::app
