#pragma once
// CMX 3600 lists read back by fixed columns, as other programs read them:
// event 1-3, reel 6-13, channels 15-19, edit type 21-24, transition 26-28,
// source in 30-40, source out 42-52, record in 54-64, record out 66-76, and
// M2 lines with the reel at 6-13, the speed at 15-19, the entry at 30-40.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

namespace edltest {

struct CMXEvent {
  int number = 0;
  std::string reel, channels, type;
  int transition = 0;
  long times[4] = {};  // source in, out, record in, out
};

// Frames of "hh:mm:ss:ff" at a rate, non-drop labels; -1 when malformed.
inline long Frames(const std::string& text, int fps) {
  if (text.size() != 11) return -1;
  for (int i : {2, 5, 8})
    if (text[size_t(i)] != ':') return -1;
  long f[4];
  for (int i = 0; i < 4; ++i) {
    const std::string d = text.substr(size_t(i) * 3, 2);
    if (!std::isdigit(static_cast<unsigned char>(d[0])) ||
        !std::isdigit(static_cast<unsigned char>(d[1])))
      return -1;
    f[i] = std::stol(d);
  }
  return ((f[0] * 60 + f[1]) * 60 + f[2]) * fps + f[3];
}

inline std::string Trim(const std::string& s) {
  size_t end = s.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Reads every event and M2 line; a line out of its columns fails the test.
inline std::vector<CMXEvent> ReadCMX(const std::string& text, int fps, std::vector<std::string>* m2) {
  std::vector<CMXEvent> events;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line == "\x1A\x1A") break;  // the end of the list
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << line;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("M2", 0) == 0) {
      EXPECT_EQ(line.size(), 40u) << line;
      EXPECT_EQ(line.substr(2, 3), "   ");
      EXPECT_EQ(line[13], ' ');
      EXPECT_GE(Frames(line.substr(29, 11), fps), 0) << line;
      m2->push_back(Trim(line.substr(5, 8)) + " " + line.substr(14, 5));
      continue;
    }
    if (line.size() < 3 || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    SCOPED_TRACE(line);
    EXPECT_EQ(line.size(), 78u);
    if (line.size() < 78) continue;
    CMXEvent e;
    e.number = std::stoi(line.substr(0, 3));
    for (int blank : {3, 4, 13, 19, 24, 28, 40, 52, 64, 76, 77})
      EXPECT_EQ(line[size_t(blank)], ' ');
    e.reel = Trim(line.substr(5, 8));
    e.channels = Trim(line.substr(14, 5));
    e.type = Trim(line.substr(20, 4));
    const std::string transition = line.substr(25, 3);
    if (transition != "   ") e.transition = std::stoi(transition);
    for (int k = 0; k < 4; ++k) {
      e.times[k] = Frames(line.substr(29 + size_t(k) * 12, 11), fps);
      EXPECT_GE(e.times[k], 0);
    }
    EXPECT_FALSE(e.reel.empty());
    EXPECT_FALSE(e.channels.empty());
    events.push_back(e);
  }
  return events;
}

}  // namespace edltest
