# The services' tests share a test application handle.
target_sources(unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_app.cpp)
