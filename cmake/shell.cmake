# Tessellane's own glue over the framework. Files that need the toolkit live elsewhere,
# so this library builds and tests without a display.
file(GLOB SHELL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/*.cpp)
add_library(tessellane_shell STATIC ${SHELL_SOURCES})
target_include_directories(tessellane_shell PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tessellane_shell PUBLIC tessellane_commands)
