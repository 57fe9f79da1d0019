# The main loop while file reads hang, run by hand (not part of the default build):
#   cmake --build <build> --target stalled_read_bench && <build>/tests/stalled_read_bench
add_executable(stalled_read_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/stalled_read_bench.cpp)
target_link_libraries(stalled_read_bench PRIVATE vandrel_services vandrel_context platform_gtk shell_core)
