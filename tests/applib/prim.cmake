# The 2-D primitives and list helpers, drawn on the recording device.
torvane_test(test_applib_prim SOURCES ${CMAKE_CURRENT_LIST_DIR}/prim_test.cpp LIBS applib qvddoo qvd3d platform_gfx)
