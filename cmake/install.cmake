# Where `cmake --install` puts the program, and the Debian package made of that (`cpack -G DEB`).
include(GNUInstallDirs)

# The package carries the version the program reports (and the updater compares).
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/config/tessellane.json tessellane_config_json)
string(JSON TESSELLANE_VERSION GET "${tessellane_config_json}" version)
string(JSON TESSELLANE_DESCRIPTION GET "${tessellane_config_json}" package description)

install(TARGETS tessellane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES packaging/tessellane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/com.tessellane.app.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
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
set(CPACK_PACKAGE_CONTACT "Tessellane developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${TESSELLANE_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "Tessellane runs reaction-time and visual-field tests with patients and keeps their results in one data file on this computer.")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded at run time rather than linked: TLS for the update check, and the updater's installer.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "glib-networking")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pkexec")
include(CPack)
