# The preview box in the real main window, offscreen: grabbed pixels, GIF playback over time.
if(TAVREL_GUI)
  tavrel_add_test(controls_pic_box_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pic_box_test.cpp ${PROJECT_SOURCE_DIR}/tests/forms/qt_test_support.cpp
            ${PROJECT_SOURCE_DIR}/tests/image/intake_fixtures.cpp
    LIBS tavrel_app tavrel_preview Qt6::Test PNG::PNG PkgConfig::WebP PkgConfig::WebPMux PkgConfig::Heif PkgConfig::Tiff)
  set_target_properties(controls_pic_box_test PROPERTIES AUTOMOC ON)
  target_include_directories(controls_pic_box_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/forms)
endif()
