// Reading batch lists (kept apart from the import, so that it stands on the
// foundation alone).
#include "capture/NLBatchList.h"

#include "base/Assert.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/AppStrings.h"
#include "foundation/TimeValue.h"

namespace {

// The titles, each with the one byte 0xAA of its mark; a list saved as
// UTF-8 carries the mark as the two bytes 0xC2 0xAA.
const char kTitle10[] = "Nordix Edit\xAA Batch List 1.0";
const char kTitle15[] = "Montaq\xAA Batch List 1.5";
constexpr size_t kFieldLimit = 255;  // the most characters a field may hold

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points beyond U+10FFFF).
bool IsUtf8(const std::string& s, size_t from) {
  size_t i = from;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;  // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (s.size() - i <= n) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (size_t k = 2; k <= n; ++k)
      if (!IsContinuation(s[i + k])) return false;
    i += n + 1;
  }
  return true;
}

// Every line end (CR LF, LF, or CR alone as older spreadsheets write it) as
// one line feed.
std::string WithLineFeeds(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\r') {
      out.push_back(in[i]);
    } else {
      out.push_back('\n');
      if (i + 1 < in.size() && in[i + 1] == '\n') ++i;
    }
  }
  return out;
}

class Reader {
 public:
  // The text has line feeds only (WithLineFeeds); utf8 says how its
  // characters are counted.
  Reader(const std::string& s, bool utf8) : s_(s), utf8_(utf8) {}
  bool AtEnd() const { return p_ >= s_.size(); }
  int Line() const { return line_; }
  int TokenLine() const { return tokenLine_; }
  // Both are only asked after AtEnd said no.
  char Take() {
    MQ_ASSERT(!AtEnd());
    const char c = s_[p_++];
    if (c == '\n') ++line_;
    return c;
  }
  char Peek() const {
    MQ_ASSERT(!AtEnd());
    return s_[p_];
  }
  void SkipSpace() {
    while (!AtEnd() && IsSpace(Peek())) Take();
  }
  // Whether the character taken last is a tab.
  bool AfterTab() const { return p_ > 0 && s_[p_ - 1] == '\t'; }
  size_t Characters(const std::string& t) const {
    if (!utf8_) return t.size();
    size_t n = 0;
    for (const char c : t) n += !IsContinuation(c);
    return n;
  }
  // The text cut to the field limit, never inside a character.
  void Limit(std::string* t) const {
    size_t n = 0;
    for (size_t i = 0; i < t->size(); ++i) {
      if (utf8_ && IsContinuation((*t)[i])) continue;
      if (++n > kFieldLimit) {
        t->resize(i);
        return;
      }
    }
  }
  // One whitespace-delimited token; false when it is empty or too long.
  // TokenLine() is then the line it begins on.
  bool Token(std::string* out) {
    SkipSpace();
    tokenLine_ = line_;
    out->clear();
    while (!AtEnd() && !IsSpace(Peek())) out->push_back(Take());
    return !out->empty() && Characters(*out) <= kFieldLimit;
  }
  // Characters up to one of the stops (not taken); the dropped characters
  // are left out.
  bool Until(const char* stops, const char* dropped, std::string* out) {
    out->clear();
    while (!AtEnd() && !std::strchr(stops, Peek())) {
      const char c = Take();
      if (!std::strchr(dropped, c)) out->push_back(c);
    }
    return Characters(*out) <= kFieldLimit;
  }
  std::string Line1() {
    std::string line;
    while (!AtEnd() && Peek() != '\n') line.push_back(Take());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
  }
  void RestOfLine(std::string* out) {
    out->clear();
    while (!AtEnd() && Peek() != '\n') out->push_back(Take());
  }

 private:
  const std::string& s_;
  bool utf8_;
  size_t p_ = 0;
  int line_ = 1;
  int tokenLine_ = 1;
};

// "hh:mm:ss:ff" (any of ':', ';', '.' between the fields), a time of the
// day at the rate, as frames; else what keeps it from being one.
BatchListEntryFault ParseTimecodeToken(const std::string& t, short fps, bool dropFrame,
                                       long* frames) {
  if (t.size() != 11) return BatchListEntryFault::kNotTimecode;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10})
    if (t[i] < '0' || t[i] > '9') return BatchListEntryFault::kNotTimecode;
  for (int i : {2, 5, 8})
    if (!std::strchr(":;.", t[i])) return BatchListEntryFault::kNotTimecode;
  auto field = [&](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  switch (CheckTimecodeFields(field(0), field(3), field(6), field(9), fps, dropFrame)) {
    case TimecodeFieldFault::kNone:
      break;
    case TimecodeFieldFault::kHours:
      return BatchListEntryFault::kHours;
    case TimecodeFieldFault::kMinutes:
      return BatchListEntryFault::kMinutes;
    case TimecodeFieldFault::kSeconds:
      return BatchListEntryFault::kSeconds;
    case TimecodeFieldFault::kFrames:
      return BatchListEntryFault::kFrames;
    case TimecodeFieldFault::kSkipped:
      return BatchListEntryFault::kSkipped;
    case TimecodeFieldFault::kNegative:
      return BatchListEntryFault::kNotTimecode;
  }
  // The parser reads ':' between the fields of a non-drop time.
  unsigned char text[16];
  text[0] = 11;
  std::memcpy(text + 1, t.data(), 11);
  if (!dropFrame)
    for (int i : {2, 5, 8}) text[i + 1] = ':';
  ParseTimecode(frames, text, fps, dropFrame);
  return BatchListEntryFault::kNone;
}

// A list that is not UTF-8 is 8-bit text in the Windows code page (1252),
// as spreadsheets and text editors save it: printable Latin-1 from 0xA0 up,
// and curly quotes, dashes, the euro sign and a few letters from 0x80 to
// 0x9F, where Latin-1 has only invisible control characters. The five bytes
// the code page leaves out become U+FFFD, visible as "not a character".
// Its names, reels and comments become UTF-8, the program's text.
std::string Cp1252ToUtf8(const std::string& in) {
  static const uint16_t kHigh[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,  // 88
      0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,  // 98
  };
  std::string out;
  out.reserve(in.size());
  for (const char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    const unsigned u = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
    if (u < 0x80) {
      out.push_back(ch);
    } else if (u < 0x800) {
      out.push_back(char(0xC0 | (u >> 6)));
      out.push_back(char(0x80 | (u & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (u >> 12)));
      out.push_back(char(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(char(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

// The title with its mark as one byte, whichever way the list wrote it.
std::string PlainTitle(std::string title) {
  const size_t mark = title.find("\xC2\xAA");
  if (mark != std::string::npos) title.erase(mark, 1);
  return title;
}

}  // namespace

std::vector<std::string> LoadTrackSelectionLabels() {
  std::vector<std::string> labels;
  for (long id = 24637; id <= 24645; ++id) labels.push_back(LoadAppString(id));
  return labels;
}

BatchListResult ParseBatchList(const std::string& bytes, const std::vector<std::string>& rawLabels,
                               short fps) {
  BatchListResult r;
  // A byte-order mark, as some programs begin UTF-8 text with, is no part
  // of the title.
  const bool bom = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0;
  const std::string text = WithLineFeeds(bom ? bytes.substr(3) : bytes);
  // The list is read as UTF-8 when all of it after the title is; else in
  // the Windows code page. (The title's one-byte mark is never UTF-8.)
  const size_t firstLineEnd = std::min(text.find('\n'), text.size());
  const bool utf8 = IsUtf8(text, firstLineEnd);
  Reader in(text, utf8);
  auto refuse = [&](int line, BatchListProblem problem) {
    r.error = kErrBatchListFormat;
    r.errorLine = line;
    r.problem = problem;
    return r;
  };
  const std::string title = PlainTitle(in.Line1());
  const bool v15 = title == kTitle15;
  if (!v15 && title != kTitle10) return refuse(1, BatchListProblem::kTitle);

  // The labels as matched: the text itself and "V" before it, each of at
  // most 8 characters, trailing spaces removed.
  std::vector<std::string> plain, withVideo;
  for (std::string l : rawLabels) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    plain.push_back(l.substr(0, 8));
    withVideo.push_back(("V" + l).substr(0, 8));
  }

  std::string token;
  auto refuseHeader = [&] { return refuse(in.Line(), BatchListProblem::kHeader); };
  if (!in.Token(&token)) return refuseHeader();
  if (!in.Token(&token)) return refuseHeader();
  const size_t eq = token.find('=');
  if (eq == std::string::npos) return refuseHeader();
  const std::string count = token.substr(eq + 1);
  if (count.empty() || count.size() > 7 ||
      count.find_first_not_of("0123456789") != std::string::npos)
    return refuseHeader();
  r.declared = std::stoi(count);
  while (in.Token(&token) && token != "Data") {
  }

  while (int(r.entries.size()) < r.declared) {
    in.SkipSpace();
    if (in.AtEnd()) break;
    BatchListEntry e;
    e.line = in.Line();
    // A version 1.5 entry whose line begins with a tab has no clip name: its
    // fields come one place early.
    const bool noName = v15 && in.AfterTab();
    auto refuseEntry = [&](BatchListEntryRefusal why) {
      // Fields read on past the entry's line end are the next entry's: the
      // entry itself is short of fields, and what it is refused for is on
      // its own line.
      if (noName)
        why = {BatchListEntryFault::kNoName};
      else if (why.fault != BatchListEntryFault::kTooLong && in.TokenLine() != e.line)
        why = {BatchListEntryFault::kMissing};
      r.entry = std::move(why);
      return refuse(e.line, BatchListProblem::kEntry);
    };
    // A field that could not be read: missing, or longer than a field holds.
    auto badField = [&](const std::string& read) {
      return refuseEntry({in.Characters(read) > kFieldLimit ? BatchListEntryFault::kTooLong
                                                            : BatchListEntryFault::kMissing});
    };
    if (v15) {
      if (!in.Until("\t\n", "", &e.name) || e.name.empty()) return badField(e.name);
      if (!in.AtEnd() && in.Peek() == '\t') in.Take();
      if (!in.Until("\t", "\n", &e.reel) || in.AtEnd()) return badField(e.reel);
    } else {
      if (!in.Token(&e.name)) return badField(e.name);
      if (!in.Token(&e.reel)) return badField(e.reel);
    }
    std::string inText, outText, tracks;
    if (!in.Token(&inText)) return badField(inText);
    if (!in.Token(&outText)) return badField(outText);
    if (!in.Token(&tracks) || in.TokenLine() != e.line) return badField(tracks);
    // The in point's ninth character says whether the entry counts
    // drop-frame; a token too short to have one is no timecode.
    if (inText.size() != 11)
      return refuseEntry({BatchListEntryFault::kNotTimecode, false, inText, fps});
    e.dropFrame = inText[8] == ';';
    for (const bool atOut : {false, true}) {
      const std::string& text = atOut ? outText : inText;
      const BatchListEntryFault fault =
          ParseTimecodeToken(text, fps, e.dropFrame, atOut ? &e.out : &e.in);
      if (fault != BatchListEntryFault::kNone) return refuseEntry({fault, atOut, text, fps});
    }
    // Unmatched: video with channels 1 and 2, which every deck records.
    for (size_t i = 0; i < plain.size(); ++i) {
      const bool v = !withVideo[i].empty() && tracks == withVideo[i];
      if (v || (!plain[i].empty() && tracks == plain[i])) {
        e.video = v;
        e.labelIndex = int(i) + 1;
        e.audioKind = i == 0 ? 0 : i <= 6 ? 1 : 2;
        break;
      }
    }
    if (!in.AtEnd() && in.Peek() != '\n') in.Take();  // the separator
    in.RestOfLine(&e.comment);
    in.Limit(&e.comment);
    if (!utf8) {
      e.name = Cp1252ToUtf8(e.name);
      e.reel = Cp1252ToUtf8(e.reel);
      e.comment = Cp1252ToUtf8(e.comment);
    }
    r.entries.push_back(std::move(e));
  }
  if (int(r.entries.size()) != r.declared) return refuse(in.Line(), BatchListProblem::kShort);
  return r;
}

