#pragma once
// Lists of every format read back by their fixed columns, as a reader
// written apart from the program reads them: event lines, the notes after
// each, the CMX reel-number table, and every timecode turned into a frame
// count the way its format marks the mode (CMX record times by the list's
// frame code mode line at its head, source times by the one in force; GVG by
// ';' and Sony by ',' before the frames). A line out of its columns fails
// the test.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CMXColumns.h"
#include "edl/NLEDL.h"

namespace edltest {

struct ListEvent {
  int number = 0;
  std::string reel, channels, type;
  int transition = 0;
  long times[4] = {};              // source in, out, record in, out, as frame counts
  std::string labels[4];           // the same as written
  std::vector<std::string> notes;  // the lines after the event line
};

struct ReadBack {
  std::vector<ListEvent> events;
  std::map<std::string, std::string> table;  // CMX reel numbers: number -> name
  std::vector<std::string> lines;            // every line without its ending
  int modeLines = 0;                         // CMX frame code mode lines
};

// Frames of "hh:mm:ss?ff" at a rate; drop-frame labels skip frames 0 and 1
// of every minute but each tenth. -1 when malformed.
inline long LabelFrames(const std::string& text, int fps, bool drop) {
  if (text.size() != 11) return -1;
  long f[4];
  for (int i = 0; i < 4; ++i) {
    const char a = text[size_t(i) * 3], b = text[size_t(i) * 3 + 1];
    if (!std::isdigit(static_cast<unsigned char>(a)) ||
        !std::isdigit(static_cast<unsigned char>(b)))
      return -1;
    f[i] = (a - '0') * 10 + (b - '0');
  }
  const long frames = ((f[0] * 60 + f[1]) * 60 + f[2]) * fps + f[3];
  if (!drop) return frames;
  const long minutes = f[0] * 60 + f[1];
  return frames - 2 * (minutes - minutes / 10);
}

inline std::string Field(const std::string& line, size_t at, size_t width) {
  return at < line.size() ? Trim(line.substr(at, width)) : std::string();
}

// The plain text of any kind (a Sony list's plain copy, not its parity copy).
inline ReadBack ReadList(const std::string& text, int16_t kind, int fps, bool pal) {
  ReadBack out;
  const bool sony = kind >= kEdlSony;
  const bool gvg = kind == kEdlGVG;
  bool mode = false;      // CMX: the frame code mode in force
  bool listMode = false;  // CMX: the list's, at its head
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (sony && !line.empty() && line[0] == '\x0f') line.erase(0, 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.lines.push_back(line);
    const bool digits = line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                        std::isdigit(static_cast<unsigned char>(line[1])) &&
                        std::isdigit(static_cast<unsigned char>(line[2]));
    if (!sony && !gvg) {
      if (line == "FCM: DROP FRAME" || line == "FCM: NON-DROP FRAME") {
        mode = line == "FCM: DROP FRAME";
        if (out.modeLines == 0) listMode = mode;
        ++out.modeLines;
        continue;
      }
      if (line.rfind("->", 0) == 0) {
        // Table rows: "->   NAME    =001 \t" then "NAME    =002 \t" ...
        std::string row = line.substr(5);
        for (size_t at = 0; at + 13 <= row.size(); at += 14) {
          EXPECT_EQ(row[at + 8], '=') << line;
          out.table[row.substr(at + 9, 3)] = Trim(row.substr(at, 8));
        }
        continue;
      }
    }
    if (!digits) {
      if (!out.events.empty() && !line.empty()) out.events.back().notes.push_back(line);
      continue;
    }
    SCOPED_TRACE(line);
    ListEvent e;
    size_t times = 0, step = 12;
    std::string separators;
    if (sony) {
      EXPECT_EQ(line.size(), 128u);
      e.number = std::stoi(line.substr(0, 3));
      e.reel = line.substr(4, 3);
      e.channels = Field(line, 8, 5);
      e.type = Field(line, 14, 2);
      const std::string length = Field(line, 23, 5);
      if (!length.empty()) e.transition = LabelFrames("00:00:" + length, fps, false);
      times = 29;
      step = 13;
    } else if (gvg) {
      EXPECT_EQ(line.size(), 77u);
      e.number = std::stoi(line.substr(0, 4));
      e.reel = Field(line, 6, 6);
      e.channels = Field(line, 13, 6);
      e.type = Field(line, 20, 4);
      const std::string length = Field(line, 25, 3);
      if (!length.empty()) e.transition = std::stoi(length);
      times = 29;
    } else {
      EXPECT_EQ(line.size(), 78u);
      for (int blank : {3, 4, 13, 19, 24, 28, 40, 52, 64, 76, 77})
        EXPECT_EQ(line[size_t(blank)], ' ');
      e.number = std::stoi(line.substr(0, 3));
      e.reel = Field(line, 5, 8);
      e.channels = Field(line, 14, 5);
      e.type = Field(line, 20, 4);
      const std::string length = Field(line, 25, 3);
      if (!length.empty()) e.transition = std::stoi(length);
      times = 29;
    }
    for (size_t k = 0; k < 4; ++k) {
      std::string tc = line.substr(times + k * step, 11);
      e.labels[k] = tc;
      const char separator = tc[8];
      bool drop = (k < 2 ? mode : listMode) && !pal;
      if (sony || gvg) {
        drop = separator == ',' || separator == ';';
        EXPECT_TRUE(separator == (pal    ? ':'
                                  : sony ? (drop ? ',' : '.')
                                         : (drop ? ';' : ':')))
            << tc;
      } else {
        EXPECT_EQ(separator, ':') << tc;
      }
      tc[8] = ':';
      e.times[k] = LabelFrames(tc, fps, drop);
      EXPECT_GE(e.times[k], 0) << tc;
    }
    EXPECT_FALSE(e.reel.empty());
    out.events.push_back(e);
  }
  return out;
}

}  // namespace edltest
