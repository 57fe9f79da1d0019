# Asset table tests: a small site written by make_asset_fixture.py (which also
# computes the expected hashes independently), embedded with asset_table into
# a table of its own that joins unit_tests.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(ASSET_FIXTURE_DIR ${CMAKE_CURRENT_BINARY_DIR}/asset_fixture)
set(ASSET_FIXTURE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/make_asset_fixture.py)

add_custom_command(
  OUTPUT ${ASSET_FIXTURE_DIR}/asset_fixture_expectations.h
  COMMAND Python3::Interpreter ${ASSET_FIXTURE_SCRIPT} ${ASSET_FIXTURE_DIR}
  DEPENDS ${ASSET_FIXTURE_SCRIPT}
  COMMENT "Writing the asset test site"
  VERBATIM)

add_custom_command(
  OUTPUT ${ASSET_FIXTURE_DIR}/fixture_table.cpp ${ASSET_FIXTURE_DIR}/fixture_table.S ${ASSET_FIXTURE_DIR}/fixture_table.bin
  COMMAND asset_table
    --input ${ASSET_FIXTURE_DIR}/site
    --cpp ${ASSET_FIXTURE_DIR}/fixture_table.cpp
    --asm ${ASSET_FIXTURE_DIR}/fixture_table.S
    --blob ${ASSET_FIXTURE_DIR}/fixture_table.bin
    --function vandrel_test::fixture_asset_descriptor
  DEPENDS asset_table ${ASSET_FIXTURE_DIR}/asset_fixture_expectations.h
  COMMENT "Embedding the asset test site"
  VERBATIM)
set_source_files_properties(${ASSET_FIXTURE_DIR}/fixture_table.S PROPERTIES
  OBJECT_DEPENDS ${ASSET_FIXTURE_DIR}/fixture_table.bin)

add_library(asset_fixture_table STATIC
  ${ASSET_FIXTURE_DIR}/fixture_table.cpp ${ASSET_FIXTURE_DIR}/fixture_table.S)
vandrel_generated_sources(${ASSET_FIXTURE_DIR}/fixture_table.cpp)
target_include_directories(asset_fixture_table PUBLIC ${PROJECT_SOURCE_DIR}/src)

target_sources(unit_tests PRIVATE ${ASSET_FIXTURE_DIR}/asset_fixture_expectations.h)
target_include_directories(unit_tests PRIVATE ${ASSET_FIXTURE_DIR} ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(unit_tests PRIVATE asset_fixture_table)
