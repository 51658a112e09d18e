# The desktop program: the framework over GTK and WebKitGTK, and the executable.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1>=2.40)
pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)

file(GLOB TESSELLANE_FRAMEWORK_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/framework/plugins/*.cpp)
add_library(tessellane_framework STATIC ${TESSELLANE_FRAMEWORK_SOURCES})
target_include_directories(tessellane_framework PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tessellane_framework PUBLIC tessellane_files tessellane_updater tessellane_text
  PkgConfig::GTK3 PkgConfig::WEBKIT PkgConfig::SOUP PkgConfig::GIO
  nlohmann_json::nlohmann_json Threads::Threads)

file(GLOB TESSELLANE_STARTUP_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/shell/startup/*.cpp)
add_executable(tessellane ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp ${TESSELLANE_STARTUP_SOURCES})
target_link_libraries(tessellane PRIVATE tessellane_framework tessellane_shell tessellane_config)
