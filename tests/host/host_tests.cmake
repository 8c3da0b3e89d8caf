# host_tests link the host's platform library and run with a GUI application on a private X
# display with a window manager (their own main starts it); some of them start the real program.
if(TARGET host_tests AND TARGET oxlen_host_platform)
  target_link_libraries(host_tests PRIVATE oxlen_host_platform oxlen_core)
  get_target_property(oxlen_host_test_sources host_tests SOURCES)
  list(REMOVE_ITEM oxlen_host_test_sources ${CMAKE_CURRENT_SOURCE_DIR}/support/main/test_main.cpp)
  set_target_properties(host_tests PROPERTIES SOURCES "${oxlen_host_test_sources}")
  target_sources(host_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/host/main/host_test_main.cpp)
  target_compile_definitions(host_tests PRIVATE OXLEN_HOST_PROGRAM="$<TARGET_FILE:oxlen>"
                                                OXLEN_SCREENSHOT_DIR="${PROJECT_SOURCE_DIR}/build/screenshots")
  add_dependencies(host_tests oxlen)
endif()
