# Writes OUT, a C++ source holding every root certificate found in ROOTS_DIR (*.crt, PEM)
# as one PEM text, in file-name order. Run as: cmake -DROOTS_DIR=... -DOUT=... -P this.
if(NOT ROOTS_DIR OR NOT OUT)
  message(FATAL_ERROR "ROOTS_DIR and OUT are required")
endif()
file(GLOB crts LIST_DIRECTORIES false "${ROOTS_DIR}/*.crt")
list(SORT crts)
set(pem "")
set(count 0)
foreach(crt IN LISTS crts)
  file(READ "${crt}" text)
  string(REGEX MATCHALL "-----BEGIN CERTIFICATE-----[^-]+-----END CERTIFICATE-----" blocks "${text}")
  list(LENGTH blocks n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "${crt}: expected one PEM certificate, found ${n}")
  endif()
  get_filename_component(name "${crt}" NAME_WE)
  string(APPEND pem "# ${name}\n${blocks}\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "no root certificates in ${ROOTS_DIR} (install Debian's ca-certificates)")
endif()
file(WRITE "${OUT}.tmp"
"// Generated from ${ROOTS_DIR} by util/tools/public_roots.cmake; do not edit.
#include \"marnox/util/public_roots.hpp\"

namespace marnox::util::public_roots {
namespace {
constexpr char kPem[] = R\"MARNOXPEM(${pem})MARNOXPEM\";
}  // namespace

std::string_view pem() { return {kPem, sizeof kPem - 1}; }
std::size_t count() { return ${count}; }

}  // namespace marnox::util::public_roots
")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
