# Mouse hot zones over the window-message mouse.
torvane_test(test_hotzone SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hz_test.cpp LIBS applib qvctrl qvcore)
