# Writes OUT: the pinned release key document KEYS as a string in the program.
file(READ ${KEYS} doc)
string(LENGTH "${doc}" n)
if(n GREATER 60000)
  message(FATAL_ERROR "${KEYS}: a release key document is a few hundred bytes, this one is ${n}")
endif()
file(WRITE ${OUT} "// Generated from ${KEYS}.\n#include <string_view>\n\n"
  "namespace marnox::util::release_signing::detail {\n"
  "std::string_view pinned_key_document() {\n"
  "  return R\"marnox_keys(${doc})marnox_keys\";\n}\n}\n")
