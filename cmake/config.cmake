# Configuration fixed at build time: the settings and grants of config/, the manifests, and the
# page's build turned into the embedded asset table.

pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlienc libbrotlidec)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)

set(TESSELLANE_CONFIG_GENERATED ${CMAKE_CURRENT_BINARY_DIR}/generated/config)
file(MAKE_DIRECTORY ${TESSELLANE_CONFIG_GENERATED})

# What the generators need as well as the program.
set(permission_sources
  ${CMAKE_CURRENT_SOURCE_DIR}/src/config/app_config.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/config/grant_resolution.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/src/config/manifests.cpp)
add_library(tessellane_permissions OBJECT ${permission_sources})
target_include_directories(tessellane_permissions PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tessellane_permissions PUBLIC tessellane_semver tessellane_text nlohmann_json::nlohmann_json)

add_executable(tessellane_config_gen tools/config_gen.cpp)
target_link_libraries(tessellane_config_gen PRIVATE tessellane_permissions)

add_custom_command(
  OUTPUT ${TESSELLANE_CONFIG_GENERATED}/settings.cpp ${TESSELLANE_CONFIG_GENERATED}/grants.cpp
  COMMAND tessellane_config_gen ${CMAKE_CURRENT_SOURCE_DIR}/config
          ${TESSELLANE_CONFIG_GENERATED}/settings.cpp ${TESSELLANE_CONFIG_GENERATED}/grants.cpp
  DEPENDS tessellane_config_gen ${CMAKE_CURRENT_SOURCE_DIR}/config/tessellane.json
          ${CMAKE_CURRENT_SOURCE_DIR}/config/grants.json
  COMMENT "Generating the configuration record and the permission tables"
  VERBATIM)

# The page is built whenever its sources change, so a plain build always embeds the current page.
file(GLOB_RECURSE page_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/frontend/src/*
  ${CMAKE_CURRENT_SOURCE_DIR}/frontend/public/*)
file(GLOB page_project CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/frontend/*.json
  ${CMAKE_CURRENT_SOURCE_DIR}/frontend/*.ts
  ${CMAKE_CURRENT_SOURCE_DIR}/frontend/*.html)
set(page_stamp ${CMAKE_CURRENT_BINARY_DIR}/frontend-build.stamp)
add_custom_command(
  OUTPUT ${page_stamp}
  COMMAND bash scripts/frontend.sh install
  COMMAND bash scripts/frontend.sh build
  COMMAND ${CMAKE_COMMAND} -E touch ${page_stamp}
  DEPENDS ${page_sources} ${page_project}
  WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
  COMMENT "Building the page"
  VERBATIM)

# The window icon's reader, a library of its own for its tests.
add_library(tessellane_png_icon STATIC tools/png_icon.cpp)
target_include_directories(tessellane_png_icon PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tools)
target_link_libraries(tessellane_png_icon PUBLIC PkgConfig::PNG)

add_executable(tessellane_asset_gen tools/asset_gen.cpp)
target_include_directories(tessellane_asset_gen PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tessellane_asset_gen PRIVATE tessellane_png_icon PkgConfig::BROTLI PkgConfig::SODIUM)

add_custom_command(
  OUTPUT ${TESSELLANE_CONFIG_GENERATED}/assets.cpp
  COMMAND tessellane_asset_gen ${CMAKE_CURRENT_SOURCE_DIR}/frontend/dist
          ${CMAKE_CURRENT_SOURCE_DIR}/src/config/init_script.js
          ${CMAKE_CURRENT_SOURCE_DIR}/config/icons/32x32.png
          ${TESSELLANE_CONFIG_GENERATED}/assets.cpp
  DEPENDS tessellane_asset_gen ${page_stamp}
          ${CMAKE_CURRENT_SOURCE_DIR}/src/config/init_script.js
          ${CMAKE_CURRENT_SOURCE_DIR}/config/icons/32x32.png
  COMMENT "Compressing the page into the asset table"
  VERBATIM)

file(GLOB config_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/config/*.cpp)
list(REMOVE_ITEM config_sources ${permission_sources})
add_library(tessellane_config STATIC
  ${config_sources}
  $<TARGET_OBJECTS:tessellane_permissions>
  ${TESSELLANE_CONFIG_GENERATED}/settings.cpp
  ${TESSELLANE_CONFIG_GENERATED}/grants.cpp
  ${TESSELLANE_CONFIG_GENERATED}/assets.cpp)
target_include_directories(tessellane_config PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_link_libraries(tessellane_config PUBLIC tessellane_text tessellane_semver nlohmann_json::nlohmann_json
  PRIVATE PkgConfig::BROTLI)
