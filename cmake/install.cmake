# Where `cmake --install` puts the program, and the Debian package made of that (`cpack -G DEB`).
include(GNUInstallDirs)

# The package carries the version the program reports (and the updater compares).
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/config/tessellane.json tessellane_config_json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/config/tessellane.json)
string(JSON TESSELLANE_VERSION GET "${tessellane_config_json}" version)
string(JSON TESSELLANE_DESCRIPTION GET "${tessellane_config_json}" package description)
string(JSON TESSELLANE_MAINTAINER GET "${tessellane_config_json}" package maintainer)

# An install and the package need only what they install: the program and its documents, which
# the program's target builds too. The tests and benchmarks are not built for them, and a stale
# program is built before it is copied.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
install(CODE "
  execute_process(COMMAND \"${CMAKE_COMMAND}\" --build \"${CMAKE_BINARY_DIR}\" --target tessellane
                  RESULT_VARIABLE built)
  if(NOT built EQUAL 0)
    message(FATAL_ERROR \"building the program before its install failed\")
  endif()")
install(TARGETS tessellane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/tessellane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/com.tessellane.app.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessellane)
# Compressed as Debian's tools do: best compression, no name or time stamp in the header.
set(packaging_gz ${CMAKE_CURRENT_BINARY_DIR}/packaging)
foreach(doc changelog tessellane.1)
  add_custom_command(
    OUTPUT ${packaging_gz}/${doc}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packaging_gz}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${doc} > ${packaging_gz}/${doc}.gz
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/packaging/${doc}
    VERBATIM)
endforeach()
add_custom_target(tessellane_packaging_docs DEPENDS ${packaging_gz}/changelog.gz ${packaging_gz}/tessellane.1.gz)
add_dependencies(tessellane tessellane_packaging_docs)
install(FILES ${packaging_gz}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tessellane)
install(FILES ${packaging_gz}/tessellane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The bundle's PNG icons, each in the icon theme's folder of its pixel size (read from the file).
string(JSON icon_count LENGTH "${tessellane_config_json}" bundle icon)
math(EXPR icon_last "${icon_count} - 1")
foreach(i RANGE ${icon_last})
  string(JSON icon GET "${tessellane_config_json}" bundle icon ${i})
  if(NOT icon MATCHES "\\.png$")
    continue()
  endif()
  set(icon_file ${CMAKE_CURRENT_SOURCE_DIR}/config/${icon})
  file(READ ${icon_file} png_size OFFSET 16 LIMIT 8 HEX)
  string(SUBSTRING "${png_size}" 0 8 width_hex)
  string(SUBSTRING "${png_size}" 8 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  install(FILES ${icon_file} RENAME tessellane.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${width}x${height}/apps)
endforeach()

set(CPACK_PACKAGE_NAME tessellane)
set(CPACK_PACKAGE_VERSION ${TESSELLANE_VERSION})
set(CPACK_PACKAGE_VENDOR "Tessellane developers")
set(CPACK_PACKAGE_CONTACT "${TESSELLANE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TESSELLANE_DESCRIPTION}")
# Lines of at most 80 characters, as Debian's tools show them.
set(CPACK_PACKAGE_DESCRIPTION "Tessellane runs reaction-time and visual-field tests with patients and keeps\ntheir results in one data file on this computer.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked: TLS for the update check, and the updater's installer.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
include(CPack)
