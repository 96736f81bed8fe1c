// The data file a fatal report names, for the readers whose messages do not.
#pragma once

// Says which data file is being read, for a fatal report made meanwhile: out receives its name and
// whether it is still open (1) or the last one read whole (0); returns 0 when there is none. The
// file system installs it, so that a report of bad data names the file even where the message
// itself does not.
using QVFATALFILE = int (*)(char* out, int size, int* open);
void qvSetFatalFileSource(QVFATALFILE source);

// The name of the data file open for reading now, into out; returns 0 (out empty) when none is.
// For what a file names and a later step loads: that step's report can name the file it came from.
int qvFatalFileBeingRead(char* out, int size);

// Notes a data file found damaged that its reader let go without a report of its own (its caller
// then reports what it lacks, naming its own file): the next fatal report names it as well, unless
// it names it itself. A null name takes the note back (the file has since been read whole).
void qvFatalNoteDamagedFile(const char* name);
