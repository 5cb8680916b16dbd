# The user operations on the real window, offscreen: intake by drop, by a file named at start, by
# paste and by the open dialog, square scaling, custom sizes and presets, saving through the real
# dialog, and the drop target.
tavrel_add_test(operations_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/operations_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_save_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_drop_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_intake_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_orientation_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_desktop_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_fixture.cpp
          ${PROJECT_SOURCE_DIR}/tests/forms/qt_test_support.cpp
          ${PROJECT_SOURCE_DIR}/tests/image/intake_fixtures.cpp
  LIBS tavrel_app Qt6::Test JPEG::JPEG PNG::PNG PkgConfig::WebP PkgConfig::WebPMux PkgConfig::Heif PkgConfig::Tiff)
target_include_directories(operations_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/forms ${PROJECT_SOURCE_DIR}/tests/image)

# A real drop from another process on a private X server; the drag source watches the X protocol.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVREL_XCB REQUIRED IMPORTED_TARGET xcb)
add_executable(drag_source ${CMAKE_CURRENT_LIST_DIR}/drag_source.cpp)
target_link_libraries(drag_source PRIVATE Qt6::Widgets PkgConfig::TAVREL_XCB)
add_test(NAME operations_xdnd
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/operations_xdnd.sh $<TARGET_FILE:tavrel> $<TARGET_FILE:drag_source>)
set_tests_properties(operations_xdnd PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77)

# The output options: the preview box's menu, the modes, the crop moved in the box, the size cap.
tavrel_add_test(output_options_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/output_options_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/operations_fixture.cpp
          ${PROJECT_SOURCE_DIR}/tests/forms/qt_test_support.cpp
  LIBS tavrel_app Qt6::Test)
target_include_directories(output_options_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/forms)
# The window's results are compared with tavrel-cli's for the same source and options.
target_compile_definitions(output_options_test PRIVATE TAVREL_CLI_PATH="$<TARGET_FILE:tavrel-cli>")
add_dependencies(output_options_test tavrel-cli)
