# Asset serving benchmark, run by hand (not part of the default build):
#
#   cmake --build <build> --target assets_bench && <build>/tests/assets_bench
#
# Embeds the face detector's WebAssembly runtime (present after `npm install`
# in ui/) with the same compression settings as the program, then measures
# serving it against a plain copy of its bytes, and the table lookup.
# Target: serving the ~14 MB runtime takes under 60 ms.
find_package(benchmark QUIET)
set(ASSETS_BENCH_WASM_DIR ${PROJECT_SOURCE_DIR}/ui/node_modules/@mediapipe/tasks-vision/wasm)
if(benchmark_FOUND AND EXISTS ${ASSETS_BENCH_WASM_DIR}/vision_wasm_internal.wasm)
  set(ASSETS_BENCH_DIR ${CMAKE_CURRENT_BINARY_DIR}/assets_bench_table)
  set(ASSETS_BENCH_SITE ${ASSETS_BENCH_DIR}/site)
  add_custom_command(
    OUTPUT ${ASSETS_BENCH_DIR}/site.stamp
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ASSETS_BENCH_SITE}/mediapipe/wasm
    COMMAND ${CMAKE_COMMAND} -E copy
      ${ASSETS_BENCH_WASM_DIR}/vision_wasm_internal.wasm ${ASSETS_BENCH_WASM_DIR}/vision_wasm_internal.js
      ${ASSETS_BENCH_SITE}/mediapipe/wasm/
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/assets/placeholder/index.html ${ASSETS_BENCH_SITE}/
    COMMAND ${CMAKE_COMMAND} -E touch ${ASSETS_BENCH_DIR}/site.stamp
    DEPENDS ${ASSETS_BENCH_WASM_DIR}/vision_wasm_internal.wasm ${PROJECT_SOURCE_DIR}/src/assets/placeholder/index.html
    VERBATIM)
  add_custom_command(
    OUTPUT ${ASSETS_BENCH_DIR}/bench_table.cpp ${ASSETS_BENCH_DIR}/bench_table.S ${ASSETS_BENCH_DIR}/bench_table.bin
    COMMAND asset_table
      --input ${ASSETS_BENCH_SITE}
      --cpp ${ASSETS_BENCH_DIR}/bench_table.cpp
      --asm ${ASSETS_BENCH_DIR}/bench_table.S
      --blob ${ASSETS_BENCH_DIR}/bench_table.bin
      --function vandrel_bench::bench_asset_descriptor
      --cache ${ASSETS_BENCH_DIR}/brotli-cache
    DEPENDS asset_table ${ASSETS_BENCH_DIR}/site.stamp
    VERBATIM)
  set_source_files_properties(${ASSETS_BENCH_DIR}/bench_table.S PROPERTIES
    OBJECT_DEPENDS ${ASSETS_BENCH_DIR}/bench_table.bin)
  add_executable(assets_bench EXCLUDE_FROM_ALL
    ${CMAKE_CURRENT_LIST_DIR}/assets_bench.cpp
    ${ASSETS_BENCH_DIR}/bench_table.cpp ${ASSETS_BENCH_DIR}/bench_table.S)
  vandrel_generated_sources(${ASSETS_BENCH_DIR}/bench_table.cpp)
  target_compile_definitions(assets_bench PRIVATE
    ASSETS_BENCH_WASM="${ASSETS_BENCH_SITE}/mediapipe/wasm/vision_wasm_internal.wasm")
  target_link_libraries(assets_bench PRIVATE shell_core benchmark::benchmark)
endif()
