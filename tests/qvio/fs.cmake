# The file system, archives, the QZ decompressor and the archiver.
torvane_test(test_qvio_fs
  SOURCES fs_names_test.cpp fs_fdb_test.cpp fs_qz_test.cpp fs_archive_test.cpp fs_stream_test.cpp fs_fifo_test.cpp
  LIBS qvio xfsar)
