// The rows of connect and the link commands, and the tunnel endpoint argument.
#include "marnox/protocol/codec_impl.hpp"

#include "marnox/app/command_rows.hpp"
#include "marnox/app/connection_commands.hpp"
#include "marnox/app/domains.hpp"

MARNOX_CODEC_INSTANTIATE(marnox::app::ConnectResult)
MARNOX_CODEC_INSTANTIATE(marnox::app::PilkNodeArg)
MARNOX_CODEC_INSTANTIATE(std::vector<marnox::app::PilkNodeArg>)

namespace marnox::app {

Expected<PilkNodeArg> read_pilk_node(const protocol::Value& v) {
  protocol::ArgumentReadingScope scope;
  PilkNodeArg out;
  std::string err;
  if (!protocol::Codec<PilkNodeArg>::read(v, out, err)) return unexpected(std::move(err));
  return out;
}

Expected<PilkNodeArg> read_pilk_node(const boost::json::value& v) {
  protocol::Document doc;
  return read_pilk_node(protocol::tree_from_json_value(v, doc));
}

namespace connection {
namespace {

Task<Expected<ConnectResult>> connect(CallContext& ctx, const ConnectArgs& a) {
  auto task = run_connect(ctx.state, a, ws::try_connect_any);
  co_return co_await std::move(task);
}

Task<Expected<bool>> is_connected(CallContext& ctx) {
  auto task = app::is_connected(*ctx.state);
  co_return co_await std::move(task);
}

Task<Status<>> disconnect(CallContext& ctx) {
  auto task = app::disconnect(*ctx.state);
  co_await std::move(task);
  co_return Unit{};
}

struct ProbeArgs {
  std::uint64_t timeout_ms = 0;
};
MARNOX_RECORD(ProbeArgs, "ProbeArgs", field("timeoutMs", &ProbeArgs::timeout_ms));

Task<Expected<bool>> probe_connection(CallContext& ctx, const ProbeArgs& a) {
  auto task = app::probe_connection(*ctx.state, a.timeout_ms);
  co_return co_await std::move(task);
}

const CommandRow kRows[] = {
    command<&connect>("connect"),
    command<&is_connected>("is_connected"),
    command<&disconnect>("disconnect"),
    command<&probe_connection>("probe_connection"),
};

}  // namespace

std::span<const CommandRow> commands() { return kRows; }

}  // namespace connection
}  // namespace marnox::app
