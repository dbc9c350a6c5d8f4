# Writes OUTPUT, a C++ file defining `std::string_view FUNCTION()` that returns
# the bytes of INPUT: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -DHEADER=... -P embed_text.cmake
file(READ "${INPUT}" text)
if(text MATCHES "\\)embedded\"")
  message(FATAL_ERROR "${INPUT} holds the raw string's delimiter")
endif()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT}; edit that file.\n#include \"${HEADER}\"\n\nnamespace tapwright {\n\n"
  "std::string_view ${FUNCTION}() {\n  static constexpr std::string_view kText = R\"embedded(${text})embedded\";\n"
  "  return kText;\n}\n\n}  // namespace tapwright\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
