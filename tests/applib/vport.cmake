# The virtual screen's conversions and drawing, and the text consoles' rows.
torvane_test(test_applib_vport SOURCES ${CMAKE_CURRENT_LIST_DIR}/vport_test.cpp ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
  LIBS applib qvfonts qvgrph qvddoo qvd3d platform_gfx)
