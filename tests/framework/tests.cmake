# The framework's pieces without a display.
if(TARGET tessellane_framework)
  tessellane_test(test_framework framework tessellane_framework)
  if(TARGET test_framework)
    # The command table's fixture, for posted calls answered as the script messages are.
    target_sources(test_framework PRIVATE ${CMAKE_SOURCE_DIR}/src/shell/startup/fatal_messages.cpp
                                          ${CMAKE_SOURCE_DIR}/src/shell/startup/context_glue.cpp
                                          ${CMAKE_CURRENT_SOURCE_DIR}/shell/shell_fixture.cpp)
    target_link_libraries(test_framework PRIVATE tessellane_shell tessellane_config)
  endif()
endif()
