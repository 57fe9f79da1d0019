# Memory of a large write_file, run by hand (not part of the default build):
#   cmake --build <build> --target write_memory_bench && <build>/tests/write_memory_bench
add_executable(write_memory_bench EXCLUDE_FROM_ALL ${CMAKE_CURRENT_LIST_DIR}/write_memory_bench.cpp)
target_link_libraries(write_memory_bench PRIVATE vandrel_services vandrel_context platform_gtk shell_core)
