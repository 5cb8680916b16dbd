# tavrel-cli run as a user runs it: options, batch, standard input and output, interruption.
tavrel_add_test(tools_cli_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_test.cpp
  LIBS tavrel_image
)
target_compile_definitions(tools_cli_test PRIVATE TAVREL_CLI_PATH="$<TARGET_FILE:tavrel-cli>")
add_dependencies(tools_cli_test tavrel-cli)
