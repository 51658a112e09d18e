# Writes the bridge script into a C++ source as one raw string literal.
file(READ ${INPUT} script)
string(FIND "${script}" ")bridge_js\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "the bridge script contains the raw string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp
  "#include \"framework/bridge_protocol.hpp\"\n"
  "namespace tessellane::framework {\n"
  "namespace { constexpr char script[] = R\"bridge_js(${script})bridge_js\"; }\n"
  "std::string_view bridge_script() { return {script, sizeof(script) - 1}; }\n"
  "}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
