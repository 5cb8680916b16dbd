tavrel_add_test(gif_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gif_test.cpp
  LIBS tavrel_gifpcx tavrel_decode)
tavrel_add_test(pcx_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/pcx_test.cpp
  LIBS tavrel_gifpcx tavrel_decode)
