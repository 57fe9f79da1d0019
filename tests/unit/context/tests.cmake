# The window icon test redraws the icon with the renderer; the icon file test
# reads what the build drew.
target_link_libraries(unit_tests PRIVATE icon_drawing)
add_dependencies(unit_tests vandrel_icons)
target_compile_definitions(unit_tests PRIVATE VANDREL_ICON_DIR="${VANDREL_ICON_DIR}")
