#pragma once
// The recovery of captures cut short: what a killed capture left in a
// folder becomes a movie under the capture's name.
#include <string>
#include <vector>

// A capture is written under a temporary name of the program's beside its
// own (sys::CreateTempBeside) until its movie is complete, so a capture cut
// short never stands under the name unreadable.
// The file beside a capture file that holds, every few seconds, the movie
// of the samples on the disk so far and the end of the data they lie in. It
// stays when the movie is completed, until the caller has renamed the file.
std::string CaptureIndexPath(const std::string& captureFile);
// Makes a movie of every capture of the folder that was cut short (a
// temporary file for "<name>.mov", left by a process that is gone, with an
// index beside it) from its index, under "<name>.mov" (made unique with -n
// when taken); one whose index is torn, or that has none and was cut short
// in its first seconds, is deleted, and one whose movie was complete (cut
// short before it took its name) takes its name. Files of other programs
// and captures still being written are left alone. Answers the movies made.
std::vector<std::string> RecoverCaptureFiles(const std::string& folder);
