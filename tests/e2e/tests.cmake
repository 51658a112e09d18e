# The whole program under a display, driven through its web view, and the helpers those tests run.
if(TARGET tessellane)
  pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
  add_executable(x11_close_window ${CMAKE_CURRENT_SOURCE_DIR}/e2e/x11_close_window.c)
  target_link_libraries(x11_close_window PRIVATE PkgConfig::X11)
  add_executable(x11_watch_light ${CMAKE_CURRENT_SOURCE_DIR}/e2e/x11_watch_light.c)
  target_link_libraries(x11_watch_light PRIVATE PkgConfig::X11)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0)
  add_executable(fake_settings_portal ${CMAKE_CURRENT_SOURCE_DIR}/e2e/fake_settings_portal.c)
  target_link_libraries(fake_settings_portal PRIVATE PkgConfig::GIO)

  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    file(GLOB e2e_scripts CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_*.py)
    foreach(script IN LISTS e2e_scripts)
      get_filename_component(name ${script} NAME_WE)
      add_test(NAME e2e_${name} COMMAND ${Python3_EXECUTABLE} ${script} -v)
      set_tests_properties(e2e_${name} PROPERTIES
        LABELS e2e TIMEOUT 300 RUN_SERIAL TRUE
        ENVIRONMENT "TESSELLANE_PROGRAM=$<TARGET_FILE:tessellane>;TESSELLANE_CLOSE_HELPER=$<TARGET_FILE:x11_close_window>;TESSELLANE_WATCH_HELPER=$<TARGET_FILE:x11_watch_light>;TESSELLANE_FAKE_PORTAL=$<TARGET_FILE:fake_settings_portal>;PYTHONPATH=${CMAKE_CURRENT_SOURCE_DIR}/e2e")
    endforeach()
  endif()
endif()
