add_executable(startup_probe EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/startup_probe.cpp)
target_link_libraries(startup_probe PRIVATE vandrel_entry vandrel_context vandrel_assets platform_gtk shell_core)
add_dependencies(unit_tests startup_probe vandrel)
target_compile_definitions(unit_tests PRIVATE
  STARTUP_PROBE="$<TARGET_FILE:startup_probe>"
  VANDREL_EXECUTABLE="$<TARGET_FILE:vandrel>")
