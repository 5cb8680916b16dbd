tavrel_add_test(image_probe_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/probe_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/decode_fixtures.cpp
  LIBS tavrel_decode JPEG::JPEG PNG::PNG
)
