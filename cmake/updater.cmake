# The updater plug-in's core: settings, release manifest, versions, signatures, download, install.
# No toolkit: the framework wires it into its plug-in.
if(NOT TARGET PkgConfig::SODIUM)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
endif()
if(NOT TARGET PkgConfig::SOUP)
  pkg_check_modules(SOUP REQUIRED IMPORTED_TARGET libsoup-3.0)
endif()
if(NOT TARGET PkgConfig::GIO)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
endif()

tessellane_sources(UPDATER_SOURCES src/framework/updater)
add_library(tessellane_updater STATIC ${UPDATER_SOURCES})
target_include_directories(tessellane_updater PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tessellane_updater PUBLIC
  tessellane_files tessellane_semver PkgConfig::SODIUM PkgConfig::SOUP PkgConfig::GIO nlohmann_json::nlohmann_json)

if(TESSELLANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  file(GLOB_RECURSE UPDATER_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/framework/updater/*.cpp)
  add_executable(test_updater ${UPDATER_TEST_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/tests/support/test_support.cpp)
  target_include_directories(test_updater PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_link_libraries(test_updater PRIVATE tessellane_updater GTest::gtest GTest::gtest_main)
  add_test(NAME test_updater COMMAND test_updater)
  set_tests_properties(test_updater PROPERTIES LABELS unit TIMEOUT 600)
endif()
