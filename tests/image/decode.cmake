tavrel_add_test(image_decode_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/decode_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_formats_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_malformed_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_fixtures.cpp
  LIBS tavrel_decode JPEG::JPEG PNG::PNG
)

# The newer kinds and upright pictures: fixtures made with libwebp, libheif and libtiff; the
# orientation rows also run tavrel-cli.
tavrel_add_test(image_intake_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/orientation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intake_formats_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webp_animation_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/intake_fixtures.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_fixtures.cpp
  LIBS tavrel_decode tavrel_preview JPEG::JPEG PNG::PNG PkgConfig::WebP PkgConfig::WebPMux PkgConfig::Heif
       PkgConfig::Tiff
)
target_compile_definitions(image_intake_test PRIVATE TAVREL_CLI_PATH="$<TARGET_FILE:tavrel-cli>")
if(TARGET tavrel-cli)
  add_dependencies(image_intake_test tavrel-cli)
endif()
