// Reading batch lists (kept apart from the import, so that it stands on the
// foundation alone).
#include "capture/NLBatchList.h"

#include "base/Assert.h"

#include <cstring>

#include "foundation/AppStrings.h"
#include "foundation/TimeValue.h"

namespace {

const char kTitle10[] = "Nordix Edit\xAA Batch List 1.0";
const char kTitle15[] = "Montaq\xAA Batch List 1.5";
constexpr size_t kFieldLimit = 255;  // the longest field a list may hold

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

class Reader {
 public:
  explicit Reader(const std::string& s) : s_(s) {}
  bool AtEnd() const { return p_ >= s_.size(); }
  int Line() const { return line_; }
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
  // One whitespace-delimited token; false when it is empty or too long.
  bool Token(std::string* out) {
    SkipSpace();
    out->clear();
    while (!AtEnd() && !IsSpace(Peek())) out->push_back(Take());
    return !out->empty() && out->size() <= kFieldLimit;
  }
  // Characters up to one of the stops (not taken); carriage returns and the
  // dropped characters are left out.
  bool Until(const char* stops, const char* dropped, std::string* out) {
    out->clear();
    while (!AtEnd() && !std::strchr(stops, Peek())) {
      const char c = Take();
      if (c != '\r' && !std::strchr(dropped, c)) out->push_back(c);
    }
    return out->size() <= kFieldLimit;
  }
  std::string Line1() {
    std::string line;
    while (!AtEnd() && Peek() != '\r' && Peek() != '\n') line.push_back(Take());
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
  }
  void RestOfLine(std::string* out) {
    out->clear();
    while (!AtEnd() && Peek() != '\n') {
      const char c = Take();
      if (c != '\r') out->push_back(c);
    }
  }

 private:
  const std::string& s_;
  size_t p_ = 0;
  int line_ = 1;
};

// "hh:mm:ss:ff" (any of ':', ';', '.' between the fields) within the day
// and the rate, as frames.
bool ParseTimecodeToken(const std::string& t, short fps, bool dropFrame, long* frames) {
  if (t.size() != 11) return false;
  for (int i : {0, 1, 3, 4, 6, 7, 9, 10})
    if (t[i] < '0' || t[i] > '9') return false;
  for (int i : {2, 5, 8})
    if (!std::strchr(":;.", t[i])) return false;
  auto field = [&](int at) { return (t[at] - '0') * 10 + (t[at + 1] - '0'); };
  if (field(3) > 59 || field(6) > 59 || field(9) >= fps) return false;
  unsigned char text[16];
  text[0] = 11;
  std::memcpy(text + 1, t.data(), 11);
  ParseTimecode(frames, text, fps, dropFrame);
  return true;
}

// A batch list is 8-bit text (Latin-1): its names, reels and comments
// become UTF-8, the program's text.
std::string Latin1ToUtf8(const std::string& in) {
  std::string out;
  out.reserve(in.size());
  for (const char ch : in) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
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
  Reader in(bytes);
  auto refuse = [&](int line) {
    r.error = kErrBatchListFormat;
    r.errorLine = line;
    return r;
  };
  const std::string title = in.Line1();
  const bool v15 = title == kTitle15;
  if (!v15 && title != kTitle10) return refuse(1);

  // The labels as matched: the text itself and "V" before it, each of at
  // most 8 characters, trailing spaces removed.
  std::vector<std::string> plain, withVideo;
  for (std::string l : rawLabels) {
    while (!l.empty() && l.back() == ' ') l.pop_back();
    plain.push_back(l.substr(0, 8));
    withVideo.push_back(("V" + l).substr(0, 8));
  }

  std::string token;
  if (!in.Token(&token)) return refuse(in.Line());
  if (!in.Token(&token)) return refuse(in.Line());
  const size_t eq = token.find('=');
  if (eq == std::string::npos) return refuse(in.Line());
  const std::string count = token.substr(eq + 1);
  if (count.empty() || count.size() > 7 ||
      count.find_first_not_of("0123456789") != std::string::npos)
    return refuse(in.Line());
  r.declared = std::stoi(count);
  while (in.Token(&token) && token != "Data") {
  }

  while (int(r.entries.size()) < r.declared) {
    in.SkipSpace();
    if (in.AtEnd()) break;
    BatchListEntry e;
    e.line = in.Line();
    bool ok;
    if (v15) {
      ok = in.Until("\t\n", "", &e.name) && !e.name.empty();
      if (ok && !in.AtEnd() && in.Peek() == '\t') in.Take();
      ok = ok && in.Until("\t", "\n", &e.reel) && !in.AtEnd();
    } else {
      ok = in.Token(&e.name) && in.Token(&e.reel);
    }
    std::string inText, outText, tracks;
    ok = ok && in.Token(&inText) && in.Token(&outText) && in.Token(&tracks);
    if (!ok) return refuse(e.line);
    e.dropFrame = inText[8] == ';';
    if (!ParseTimecodeToken(inText, fps, e.dropFrame, &e.in) ||
        !ParseTimecodeToken(outText, fps, e.dropFrame, &e.out))
      return refuse(e.line);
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
    if (e.comment.size() > kFieldLimit) e.comment.resize(kFieldLimit);
    e.name = Latin1ToUtf8(e.name);
    e.reel = Latin1ToUtf8(e.reel);
    e.comment = Latin1ToUtf8(e.comment);
    r.entries.push_back(std::move(e));
  }
  if (int(r.entries.size()) != r.declared) return refuse(in.Line());
  return r;
}

