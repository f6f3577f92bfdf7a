// Feeds arbitrary bytes to the readers of the docker program's output, as the scan reads
// it: the container list of "docker ps -q" (made valid UTF-8 first), and the description of
// "docker inspect". Each reads what it names from the input alone; what it read, written
// back in the program's own shape, reads the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "marnox/app/discovery.hpp"
#include "marnox/base/utf8.hpp"
#include "support/fuzz_support.hpp"

using namespace marnox::app::discovery;
using marnox::fuzz::require;
namespace json = boost::json;

namespace {

void check_list(std::string_view output) {
  std::vector<std::string> ids;
  {
    marnox::fuzz::AllocationWatch watch(output.size());
    ids = container_ids(marnox::base::utf8::to_valid(output));
  }
  std::string joined;
  for (const auto& id : ids) {
    require(!id.empty() && id.find('\n') == std::string::npos, "a container id that is no line's", id);
    // One carriage return before each line feed is the line end's, so an id that ends in
    // one (the last line's may) keeps it.
    joined += id + "\r\n";
  }
  require(ids.size() <= output.size(), "more ids than the output has bytes");
  require(container_ids(joined) == ids, "the ids, listed again, read differently", joined);
}

void check_inspect(std::string_view output) {
  std::vector<ContainerTarget> targets;
  {
    marnox::fuzz::AllocationWatch watch(output.size());
    boost::system::error_code ec;
    auto v = json::parse(output, ec);
    if (ec || !v.is_array()) return;
    targets = container_targets(v);
  }
  json::array again;
  for (const auto& t : targets) {
    require(t.name.empty() || t.name.front() != '/', "a container name keeps its leading slash", t.name);
    json::array bindings;
    for (const auto& p : t.published) {
      // Any split into a host the reader keeps as it is and a port that is not empty.
      std::size_t colon = std::string::npos;
      for (std::size_t i = p.size(); i-- > 0;) {
        if (p[i] != ':' || i + 1 == p.size()) continue;
        const std::string host = p.substr(0, i);
        if (host.empty() || host == "0.0.0.0") continue;
        colon = i;
        break;
      }
      require(colon != std::string::npos, "a published address that no binding gives", p);
      bindings.push_back(json::object{{"HostIp", p.substr(0, colon)}, {"HostPort", p.substr(colon + 1)}});
    }
    json::object settings;
    if (!bindings.empty()) settings["Ports"] = json::object{{"9178/tcp", std::move(bindings)}};
    if (t.network_address) settings["Networks"] = json::object{{"bridge", json::object{{"IPAddress", *t.network_address}}}};
    again.push_back(json::object{{"Name", t.name}, {"NetworkSettings", std::move(settings)}});
  }
  const std::string written = json::serialize(again);
  require(container_targets(json::parse(written)) == targets, "the containers, described again, read differently",
          written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view output(reinterpret_cast<const char*>(data), size);
  check_list(output);
  check_inspect(output);
  return 0;
}
