#pragma once
// A CMX 3600 list read by the rules of a strict reader written apart from
// the program, the one editors use to take lists into their timelines:
//
// - lines are split at any line break and stripped of white space (an end
//   of file byte is no white space); blank ones are dropped;
// - "TITLE:" and "FCM" lines are taken, a "SPLIT:" line names one delay
//   and is followed by the two event lines it joins; a line that begins
//   with a digit starts an event, the lines after it up to the next number
//   are its notes, and the next line of the same number is its transition
//   line; any other line is an unknown event type and refuses the list;
// - an event line has 8 fields and is a cut ("C"), or 9 and carries a
//   transition length;
// - an event whose source runs longer or shorter than its record range is
//   refused unless an M2 note gives its speed ("M2 <reel> <speed> <tc>");
//   a source that runs backwards is refused whatever the note says;
// - on each track (V, A1, A2, ... as the channel codes name them) an event
//   may not start before the one before it ends, and a transition may not
//   start a track.
#include <cctype>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace edltest {

struct StrictRead {
  std::string error;  // "" when the list is accepted
  int clips = 0;      // clips put on the tracks, black among them
};

namespace strict {

inline bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' ||
         (c >= '\x1C' && c <= '\x1F');
}

inline bool IsLineBreak(char c) {
  return c == '\n' || c == '\r' || c == '\v' || c == '\f' || (c >= '\x1C' && c <= '\x1E');
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  auto flush = [&] {
    size_t a = 0, b = line.size();
    while (a < b && IsSpace(line[a])) ++a;
    while (b > a && IsSpace(line[b - 1])) --b;
    if (b > a) lines.push_back(line.substr(a, b - a));
    line.clear();
  };
  for (char c : text) {
    if (IsLineBreak(c))
      flush();
    else
      line.push_back(c);
  }
  flush();
  return lines;
}

inline std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  for (char c : line + " ") {
    if (IsSpace(c)) {
      if (!field.empty()) fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  return fields;
}

inline long Number(const std::string& line) {
  size_t n = 0;
  while (n < line.size() && std::isdigit(static_cast<unsigned char>(line[n]))) ++n;
  return n ? std::atol(line.substr(0, n).c_str()) : -1;
}

// "hh:mm:ss:ff" at the rate; -1 when it is none.
inline long Timecode(const std::string& t, int fps) {
  if (t.size() != 11 || t[2] != ':' || t[5] != ':' || t[8] != ':') return -1;
  long f[4];
  for (int i = 0; i < 4; ++i) {
    const char a = t[size_t(i) * 3], b = t[size_t(i) * 3 + 1];
    if (!std::isdigit(static_cast<unsigned char>(a)) || !std::isdigit(static_cast<unsigned char>(b)))
      return -1;
    f[i] = (a - '0') * 10 + (b - '0');
  }
  if (f[1] > 59 || f[2] > 59 || f[3] >= fps) return -1;
  return ((f[0] * 60 + f[1]) * 60 + f[2]) * fps + f[3];
}

struct Line {
  std::string number, reel, channels, type;
  long times[4] = {};
};

// The event line's fields into e; "" or the reason it is refused.
inline std::string Parse(const std::string& text, int fps, Line* e, bool* transition) {
  const std::vector<std::string> f = Fields(text);
  size_t at = 4;
  if (f.size() == 9) {
    *transition = true;
    at = 5;
  } else if (f.size() == 8) {
    *transition = false;
    if (f[3] != "C") return "incorrect edit type " + f[3] + ": " + text;
  } else {
    return "incorrect number of fields [" + std::to_string(f.size()) + "]: " + text;
  }
  e->number = f[0];
  e->reel = f[1];
  e->channels = f[2];
  e->type = f[3];
  for (int k = 0; k < 4; ++k) {
    e->times[k] = Timecode(f[at + size_t(k)], fps);
    if (e->times[k] < 0) return "bad timecode " + f[at + size_t(k)] + ": " + text;
  }
  return {};
}

// The speed of an M2 note ("M2 <reel> <speed> <timecode>"); false when the
// note is none or malformed.
inline bool M2Speed(const std::string& note, double* speed) {
  std::string body = note;
  if (!body.empty() && body[0] == '*') body.erase(0, 1);
  const std::vector<std::string> f = Fields(body);
  if (f.size() < 3 || f[0].rfind("M2", 0) != 0) return false;
  const std::string& tc = f.back();
  if (tc.size() != 11 || tc.find_first_not_of("0123456789:") != std::string::npos) return false;
  const std::string& s = f[f.size() - 2];
  if (s.empty() || s.find_first_not_of("-0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  *speed = std::strtod(s.c_str(), &end);
  return end && *end == 0;
}

}  // namespace strict

inline StrictRead ReadStrictCMX(const std::string& text, int fps) {
  using namespace strict;
  StrictRead read;
  struct Track {
    bool started = false;
    long start = 0, end = 0;
    int items = 0;
  };
  std::map<std::string, Track> tracks;
  const std::map<std::string, std::vector<std::string>> shorthand = {
      {"A", {"A1"}}, {"AA", {"A1", "A2"}}, {"B", {"V", "A1"}}, {"A2/V", {"V", "A2"}},
      {"AA/V", {"V", "A1", "A2"}}};
  auto add = [&](const std::string& first, const std::vector<std::string>& notes,
                 const std::string* transitionLine) -> std::string {
    Line e;
    bool transition = false;
    std::string error = Parse(first, fps, &e, &transition);
    if (!error.empty()) return error;
    const std::string number = transition ? std::string() : e.number;
    bool hasTransition = false;
    if (transitionLine) {
      error = Parse(*transitionLine, fps, &e, &hasTransition);
      if (!error.empty()) return error;
      if (!hasTransition) return "invalid transition " + *transitionLine;
      if (e.number != number) return "transition and event id mismatch: " + *transitionLine;
      if (e.type != "D" && !(e.type.size() == 4 && e.type[0] == 'W'))
        return "transition type not supported: " + e.type;
    }
    const long source = e.times[1] - e.times[0], record = e.times[3] - e.times[2];
    if (source < 0) return "source runs backwards: " + (transitionLine ? *transitionLine : first);
    if (source != record) {
      bool speed = false;
      for (const std::string& note : notes) {
        double s = 0;
        if (note.rfind("M2", 0) == 0 || note.rfind("* M2", 0) == 0) {
          if (!M2Speed(note, &s)) return "unreadable speed: " + note;
          speed = true;
        }
      }
      if (!speed)
        return "source and record duration don't match: " + std::to_string(source) +
               " != " + std::to_string(record) + " for " + first;
    }
    const auto mapped = shorthand.find(e.channels);
    const std::vector<std::string> names =
        mapped != shorthand.end() ? mapped->second : std::vector<std::string>{e.channels};
    for (const std::string& name : names) {
      Track& t = tracks[name];
      if (!t.started) {
        t.started = true;
        t.start = t.end = e.times[2];
      }
      if (e.times[2] < t.end) return "overlapping record in value: " + first;
      if (transitionLine && t.items == 0) return "transition at the very beginning of a track";
      t.end = e.times[2] + record;
      ++t.items;
      ++read.clips;
    }
    return {};
  };
  const std::vector<std::string> lines = strict::SplitLines(text);
  size_t i = 0;
  while (i < lines.size() && read.error.empty()) {
    const std::string& line = lines[i++];
    if (line.rfind("TITLE:", 0) == 0 || line.rfind("FCM", 0) == 0) continue;
    if (line.rfind("SPLIT", 0) == 0) {
      const bool audio = line.find("AUDIO DELAY") != std::string::npos;
      const bool video = line.find("VIDEO DELAY") != std::string::npos;
      if (audio == video || i + 2 > lines.size()) {
        read.error = "bad split: " + line;
        break;
      }
      const std::string first = lines[i++], second = lines[i++];
      std::vector<std::string> notes;
      while (i < lines.size() && !std::isdigit(static_cast<unsigned char>(lines[i][0])))
        notes.push_back(lines[i++]);
      read.error = add(first, notes, nullptr);
      if (read.error.empty()) read.error = add(second, notes, nullptr);
      continue;
    }
    if (!std::isdigit(static_cast<unsigned char>(line[0]))) {
      read.error = "Unknown event type: " + line;
      break;
    }
    const long number = Number(line);
    std::vector<std::string> notes;
    const std::string* transitionLine = nullptr;
    while (i < lines.size()) {
      const long next = Number(lines[i]);
      if (next < 0) {
        notes.push_back(lines[i++]);
      } else if (next == number) {
        if (transitionLine) {
          read.error = "invalid transition " + lines[i];
          break;
        }
        transitionLine = &lines[i++];
      } else {
        break;
      }
    }
    if (read.error.empty()) read.error = add(line, notes, transitionLine);
  }
  return read;
}

}  // namespace edltest
