# Access check and scope test micro-benchmarks: build-*/tests/acl_bench
find_package(benchmark REQUIRED)
add_executable(acl_bench ${CMAKE_CURRENT_SOURCE_DIR}/bench/acl_bench.cpp)
target_link_libraries(acl_bench PRIVATE vandrel_context shell_core benchmark::benchmark)
