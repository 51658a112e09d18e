# The install layout, and the Debian package installed, started and removed (as root only).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND TARGET tessellane)
  add_test(NAME install_layout COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/install_layout_test.py -v)
  set_tests_properties(install_layout PROPERTIES
    LABELS unit TIMEOUT 600
    ENVIRONMENT "TESSELLANE_BUILD_DIR=${CMAKE_BINARY_DIR};TESSELLANE_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  # Needs a display: it runs with the end-to-end tests.
  add_test(NAME e2e_deb_package COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/deb_package_test.py -v)
  set_tests_properties(e2e_deb_package PROPERTIES
    LABELS "e2e;package" TIMEOUT 1800 RUN_SERIAL TRUE
    SKIP_REGULAR_EXPRESSION "OK \\(skipped="
    ENVIRONMENT "TESSELLANE_BUILD_DIR=${CMAKE_BINARY_DIR};TESSELLANE_PROGRAM=/usr/bin/tessellane;TESSELLANE_CLOSE_HELPER=$<TARGET_FILE:x11_close_window>;PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR}/e2e")
endif()
