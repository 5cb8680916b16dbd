# The installed desktop files and the Debian package, checked as a user's system would see them.
# Each test installs or packages the build into its own folder, so they can run side by side.
if(TAVREL_GUI)
  foreach(_check installed_files desktop_entry metainfo deb lintian)
    add_test(NAME packaging_${_check}
      COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_packaging.sh ${_check}
              ${CMAKE_COMMAND} ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR}
              ${CMAKE_CURRENT_BINARY_DIR}/packaging_${_check} ${PROJECT_VERSION})
    # 77: a checking tool (desktop-file-validate, appstreamcli, dpkg-deb) is not installed.
    set_tests_properties(packaging_${_check} PROPERTIES SKIP_RETURN_CODE 77 LABELS packaging)
  endforeach()
endif()

# The installed package as a new, unprivileged user: drop, preset, save through the dialog as it
# opens. Installing needs root (CI runs as root); otherwise the test reports itself skipped.
if(TAVREL_GUI AND TARGET drag_source)
  add_test(NAME packaging_as_user
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/package_as_user.sh
            ${CMAKE_CPACK_COMMAND} ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/packaging_as_user
            ${PROJECT_VERSION} $<TARGET_FILE:drag_source>)
  set_tests_properties(packaging_as_user PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300 LABELS packaging RUN_SERIAL ON)
endif()
