# What `cmake --install` puts where on a Linux system: the two programs, the sample data the
# builder makes at install time (the game finds it there when no data folder is named), and the
# desktop entry with its icon.
include(GNUInstallDirs)
set(TORVANE_INSTALLED_DATA "${CMAKE_INSTALL_FULL_DATADIR}/torvane")
# The program looks for the data relative to its own folder, so an installed tree can be moved.
file(RELATIVE_PATH TORVANE_DATA_FROM_BIN "${CMAKE_INSTALL_FULL_BINDIR}" "${TORVANE_INSTALLED_DATA}")
target_compile_definitions(torvane PRIVATE TORVANE_INSTALLED_DATA="${TORVANE_DATA_FROM_BIN}")
install(TARGETS torvane pemcor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(CODE "
  set(dest \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/torvane\")
  message(STATUS \"Making the sample data in \${dest}\")
  execute_process(COMMAND \"$<TARGET_FILE:torvane-sampledata>\" \"${CMAKE_SOURCE_DIR}/data\" \"\${dest}\"
                  RESULT_VARIABLE rc OUTPUT_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR \"torvane-sampledata failed (\${rc})\")
  endif()")
install(CODE "
  set(TORVANE_SOURCE \"${CMAKE_SOURCE_DIR}\")
  set(TORVANE_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
  set(TORVANE_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
  set(TORVANE_WORK \"${CMAKE_BINARY_DIR}/install-desktop\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/linux/desktop.cmake)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/linux/torvane.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
