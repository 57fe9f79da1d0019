# The services' tests share a test application handle and a way to run as an
# ordinary user.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_app.cpp ${CMAKE_CURRENT_LIST_DIR}/unprivileged.cpp)

# The fs probe runs the services in a process of their own, for tests that
# preload a stand-in system call: a flock() which fails as on file systems
# without locks, an fsync() that lets another program take the output's name,
# or a readdir() which fails part way through a listing.
add_library(flock_unsupported SHARED ${CMAKE_CURRENT_LIST_DIR}/flock_unsupported.c)
add_library(name_taken_at_fsync SHARED ${CMAKE_CURRENT_LIST_DIR}/name_taken_at_fsync.c)
add_library(readdir_failing SHARED ${CMAKE_CURRENT_LIST_DIR}/readdir_failing.c)
add_executable(fs_probe ${CMAKE_CURRENT_LIST_DIR}/fs_probe.cpp ${CMAKE_CURRENT_LIST_DIR}/test_app.cpp)
target_link_libraries(fs_probe PRIVATE shell_core GTest::gtest)
add_dependencies(unit_tests fs_probe flock_unsupported name_taken_at_fsync readdir_failing)
target_compile_definitions(unit_tests PRIVATE
  FS_PROBE="$<TARGET_FILE:fs_probe>"
  FLOCK_SHIM="$<TARGET_FILE:flock_unsupported>"
  NAME_TAKEN_SHIM="$<TARGET_FILE:name_taken_at_fsync>"
  READDIR_SHIM="$<TARGET_FILE:readdir_failing>")
