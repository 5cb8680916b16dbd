# Whole-file reading and atomic writing; no window needed.
tavrel_add_test(file_io_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/file_io_test.cpp
  LIBS tavrel_image_types)
