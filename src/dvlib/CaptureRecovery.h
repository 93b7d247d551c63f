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
// temporary file for "<name>.mov" left by a process that is gone), under
// "<name>.mov" (made unique with -n when taken): from its newest whole
// index with every whole frame written after it, or, with no index (cut
// short in its first seconds), from every whole frame the file holds, each
// with the sound it carries (of the channels the capture took, as its head
// says; of channels 1 and 2, or all four, for a file that does not) and the
// capture's timecode track. One whose
// movie was complete (cut short before it took its name) takes its name.
// No file is replaced: a name taken (a link to a missing file too) is
// passed over. A file killed before it wrote any footage goes; footage no
// movie can be made of is kept under the name and put in `keptAsData`.
// Files of other programs and captures still being written are left alone.
// Answers the movies made, for the caller to tell the user.
std::vector<std::string> RecoverCaptureFiles(const std::string& folder,
                                             std::vector<std::string>* keptAsData = nullptr);

// What the recovery of a folder did, for the caller to tell the user (paths).
struct CaptureRecoveryReport {
  std::vector<std::string> movies;      // movies made of captures cut short
  std::vector<std::string> keptAsData;  // footage no movie could be made of, under a name
  // Captures cut short before they wrote any footage, which went: each as
  // "<folder>/<name>.mov", the name the capture was to have.
  std::vector<std::string> removed;
};
// The same recovery as RecoverCaptureFiles, answering all it did. A capture
// whose head was cut short or damaged is one when its index is beside it:
// a movie is made of its footage, or it goes when it holds none. A capture
// is a leftover when no process holds its file, whatever process number
// its temporary name bears (an empty file with no index, which may be any
// writer's before it locks it, only once the process named is gone).
CaptureRecoveryReport RecoverCaptureFolder(const std::string& folder);
