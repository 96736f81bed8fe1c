# The list manager.
torvane_test(test_lmlist SOURCES ${CMAKE_CURRENT_LIST_DIR}/lm_list_test.cpp LIBS applib)
