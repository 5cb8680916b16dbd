# The real main window driven through its widgets, offscreen.
tavrel_add_test(main_window_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/url_catcher.h
          ${PROJECT_SOURCE_DIR}/tests/forms/qt_test_support.cpp
  LIBS tavrel_app Qt6::Test)
set_target_properties(main_window_test PROPERTIES AUTOMOC ON)
target_include_directories(main_window_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/forms)
# The same window on a desktop scaled 2x: twice the device pixels, the same places.
add_test(NAME main_window_scale_2
  COMMAND main_window_test
          --gtest_filter=MainWindowTest.ControlsSitWhereTheLayoutPutsThem:MainWindowTest.TheWindowFollowsTheDesktopScaleWithItsPlacesInLogicalPixels)
set_tests_properties(main_window_scale_2 PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_SCALE_FACTOR=2")

# The built program on a real X server: shown at its size, closed by Esc with exit code 0.
add_test(NAME app_smoke COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/smoke.sh $<TARGET_FILE:tavrel>)
set_tests_properties(app_smoke PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)

# `tavrel FILE` as a file manager starts it, on a real X server.
add_test(NAME app_open_with COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/open_with.sh $<TARGET_FILE:tavrel> ${PROJECT_VERSION})
set_tests_properties(app_open_with PROPERTIES TIMEOUT 90 SKIP_RETURN_CODE 77)
