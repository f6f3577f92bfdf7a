#pragma once
// The GTK 3 / WebKitGTK 4.1 implementation of the seam. Available only when the project
// is built with MARNOX_GUI; otherwise make_desktop_framework fails with a text.
#include <memory>

#include "marnox/web/framework.hpp"

namespace marnox::web {

// Does not touch GTK yet (that happens in run()), so environment variables such as
// WEBKIT_DISABLE_DMABUF_RENDERER may still be set after this call.
Expected<std::unique_ptr<Framework>> make_desktop_framework(ApplicationContext ctx);

}  // namespace marnox::web
