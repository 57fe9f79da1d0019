# The services' tests share a test application handle and a way to run as an
# ordinary user.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_app.cpp ${CMAKE_CURRENT_LIST_DIR}/unprivileged.cpp)
