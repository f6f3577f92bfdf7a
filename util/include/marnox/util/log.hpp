#pragma once
// spdlog, for the sources that log: they write through its default logger, whichever sinks
// the program has given it.
#include <spdlog/spdlog.h>
