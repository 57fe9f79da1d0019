# The window probe: one native window from a JSON definition, for the
# end-to-end test of the window definition's members.
add_executable(window_probe ${CMAKE_CURRENT_LIST_DIR}/window_probe.cpp)
target_link_libraries(window_probe PRIVATE platform_gtk shell_core)
