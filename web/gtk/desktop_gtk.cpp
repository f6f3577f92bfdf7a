#include "marnox/web/desktop.hpp"
namespace marnox::web {
Expected<std::unique_ptr<Framework>> make_desktop_framework(ApplicationContext) {
  return unexpected(std::string("not yet"));
}
}  // namespace marnox::web
