# Run by `cmake --install`: writes the desktop entry with the installed game's full path in its
# Exec line, so that the entry starts the game whether or not the prefix's bin/ is on PATH. Given
# TORVANE_SOURCE, TORVANE_BINDIR, TORVANE_DATADIR and TORVANE_WORK (a folder of the build tree).
foreach(dir BINDIR DATADIR)
  if(IS_ABSOLUTE "${TORVANE_${dir}}")
    set(${dir} "${TORVANE_${dir}}")
  else()
    set(${dir} "${CMAKE_INSTALL_PREFIX}/${TORVANE_${dir}}")
  endif()
endforeach()
set(program "${BINDIR}/torvane")
# The Exec key's quoting: a path holding a blank or a character the key reserves goes in double
# quotes, with '"', '`', '$' and '\' escaped by a backslash; then the value's own escape doubles
# every backslash.
if(program MATCHES "[] \t\n\"'\\\\><~|&;$*?#()`[]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" program "${program}")
  set(program "\"${program}\"")
endif()
string(REPLACE "\\" "\\\\" TORVANE_EXEC "${program}")
configure_file("${TORVANE_SOURCE}/cmake/linux/torvane.desktop.in" "${TORVANE_WORK}/torvane.desktop" @ONLY)
file(INSTALL "${TORVANE_WORK}/torvane.desktop" DESTINATION "${DATADIR}/applications")
