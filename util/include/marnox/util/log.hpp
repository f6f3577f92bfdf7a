#pragma once
// spdlog, for the units that log. Its logger formats through fmt's vformat_to, a template
// whose definition fmt's own header shows, so every unit that logged compiled fmt's whole
// formatting engine (floating point included) once more. The shared fmt library already
// holds that function for char; declared here as instantiated there, units call it instead.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

// Only g++ names it as the library (built with g++) does: clang mangles the dependent
// `is_same` in its signature otherwise, so a clang build (the fuzz targets) compiles its own.
#if FMT_VERSION < 100000 && !defined(FMT_HEADER_ONLY) && defined(__GNUC__) && !defined(__clang__)
FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, basic_string_view<char>,
                                              basic_format_args<FMT_BUFFER_CONTEXT(type_identity_t<char>)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
#endif
