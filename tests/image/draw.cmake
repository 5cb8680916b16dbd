tavrel_add_test(image_draw_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/draw_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/draw_surface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/draw_encode_test.cpp
  LIBS tavrel_image JPEG::JPEG PNG::PNG
)

tavrel_add_test(image_draw_cli_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/draw_cli_test.cpp
  LIBS tavrel_image PNG::PNG JPEG::JPEG
)
target_compile_definitions(image_draw_cli_test PRIVATE TAVREL_CLI_PATH="$<TARGET_FILE:tavrel-cli>")
add_dependencies(image_draw_cli_test tavrel-cli)

# Cover and contain: geometry, the resampler and its quality on a committed photo, the size cap.
tavrel_add_test(image_fit_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/fit_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/size_cap_test.cpp
  LIBS tavrel_image
)
