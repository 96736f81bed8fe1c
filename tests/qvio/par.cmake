# Keyword scripts, the balanced tree and translations.
torvane_test(test_qvpar
  SOURCES par_fixture.cpp par_parser_test.cpp par_avl_test.cpp par_xlt_test.cpp
  LIBS qvio)
