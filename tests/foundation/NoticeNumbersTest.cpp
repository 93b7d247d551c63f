// Every change notice is sent and heard by its name: a bare number at a
// send site (NotifyDependents, Broadcast, a forwarded OnProviderChange) or a
// receive site (a case label or a comparison in a function that takes the
// notice) is a notice that can drift from its sender unseen. The same holds
// for the changes an effect is told (NotifyChange), for the commands a
// window runs (a function that takes the command id) and sends (a WM_COMMAND
// message, a ...Command call), for the strings the program loads from its
// resource library and for the errors it fails with.
#include "support/TestPaths.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Source {
  std::string path;
  std::string text;
};

std::vector<Source> ReadSources(std::initializer_list<const char*> dirs) {
  namespace fs = std::filesystem;
  std::vector<Source> files;
  for (const char* dir : dirs) {
    for (const auto& e :
         fs::recursive_directory_iterator(fs::path(testsupport::SourceDir()) / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      files.push_back({fs::relative(e.path(), testsupport::SourceDir()).string(), text.str()});
    }
  }
  return files;
}

std::vector<Source> ReadProgramSources() { return ReadSources({"src", "apps", "platform"}); }

int LineOf(const std::string& text, size_t at) {
  return 1 + int(std::count(text.begin(), text.begin() + long(at), '\n'));
}

// The comments blanked out (newlines kept), so that a number in a comment
// is never taken for code.
std::string WithoutComments(const std::string& text) {
  std::string out = text;
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (out[i] == '"') {  // a string literal: skipped whole
      for (++i; i < out.size() && out[i] != '"'; ++i)
        if (out[i] == '\\') ++i;
    } else if (out[i] == '/' && out[i + 1] == '/') {
      for (; i < out.size() && out[i] != '\n'; ++i) out[i] = ' ';
    } else if (out[i] == '/' && out[i + 1] == '*') {
      for (; i + 1 < out.size() && !(out[i] == '*' && out[i + 1] == '/'); ++i)
        if (out[i] != '\n') out[i] = ' ';
      out[i] = out[i + 1] = ' ';
    }
  }
  return out;
}

// The body of the function whose parameter list ends at `close`: the text
// between its braces, or empty for a declaration.
std::string BodyAfter(const std::string& text, size_t close, size_t* bodyStart) {
  size_t i = text.find_first_of("{;", close);
  if (i == std::string::npos || text[i] == ';') return {};
  *bodyStart = i;
  int depth = 0;
  for (size_t j = i; j < text.size(); ++j) {
    depth += text[j] == '{';
    depth -= text[j] == '}';
    if (depth == 0) return text.substr(i, j - i + 1);
  }
  return {};
}

// The places a notice number is written bare, as "path:line: text".
std::vector<std::string> BareNoticeNumbers(const Source& source) {
  std::vector<std::string> found;
  const std::string text = WithoutComments(source.text);
  const auto report = [&](size_t at, const std::string& what) {
    found.push_back(source.path + ":" + std::to_string(LineOf(text, at)) + ": " + what);
  };
  // The sources are several megabytes: plain searches find the anchors and
  // the patterns run over the few lines around them.
  // Send sites: the notice is the first argument (the second of a forwarded
  // OnProviderChange; the only one of the sequencer services' Broadcast).
  // "Notify" anchors every Notify... call: a drag task's Notify, the project
  // editor's NotifyItem and NotifyBin, an effect's NotifyChange.
  static const std::regex send(
      R"(^(?:NotifyDependents|NotifyRenderer|Notify|NotifyItem|NotifyBin|NotifyChange)\s*\(\s*-?\d+\b|)"
      R"(^SendParameterChanged\s*\(\s*-?\d+\b|^Broadcast\s*\(\s*-?\d+\s*\)|)"
      R"(^OnProviderChange\s*\([^,()]*,\s*-?\d+\b)");
  for (const char* anchor : {"Notify", "SendParameterChanged", "Broadcast", "OnProviderChange"}) {
    for (size_t at = text.find(anchor); at != std::string::npos; at = text.find(anchor, at + 1)) {
      const std::string call = text.substr(at, 200);
      std::smatch m;
      if (std::regex_search(call, m, send)) report(at, m.str());
    }
  }
  // Receive sites: the body of each function whose parameter list holds
  // `parameter` (and, when given, whose name is `function`) is searched.
  const auto scanBodies = [&](const char* parameter, const char* function, const std::regex& bare) {
    for (size_t at = text.find(parameter); at != std::string::npos; at = text.find(parameter, at + 1)) {
      const size_t close = text.find(')', at);
      if (close == std::string::npos) break;
      if (function != nullptr) {
        const size_t open = text.rfind('(', at);
        const size_t name = open == std::string::npos ? 0 : text.rfind(function, open);
        if (name == std::string::npos || name + std::strlen(function) != open) continue;
      }
      size_t start = 0;
      const std::string body = BodyAfter(text, close, &start);
      for (auto b = std::sregex_iterator(body.begin(), body.end(), bare);
           b != std::sregex_iterator(); ++b)
        report(start + size_t(b->position()), b->str());
    }
  };
  // A function that takes the notice as `long reason` (or `long notice`):
  // no case label or comparison of it is a bare number.
  static const std::regex bareNotice(R"(\bcase\s+-?\d+\s*:|\b(reason|notice)\s*[=!<>]=?\s*-?\d{3,})");
  scanBodies("long reason", nullptr, bareNotice);
  scanBodies("long notice", nullptr, bareNotice);
  // An effect's NotifyChange: no comparison of the change code.
  static const std::regex bareChange(R"(\bcode\s*(?:==|!=)\s*-?\d+)");
  scanBodies("int16_t code", "NotifyChange", bareChange);
  // A function that takes a command id: no case label or comparison with a
  // command's five-digit number.
  static const std::regex bareCommand(R"(\bcase\s+\d{5}\s*:|\bid\s*(?:==|!=|>=|<=|<|>)\s*\d{5}\b)");
  scanBodies("unsigned id", nullptr, bareCommand);
  scanBodies("UINT id", nullptr, bareCommand);
  // Command sends: a WM_COMMAND message (to a window or not) and any call
  // whose name holds "Command" (DoCommand, MapCommand, OnCommand, ...) with
  // a command's five-digit number first.
  static const std::regex sendMessage(
      R"(^(?:Send|Post)Message\s*\((?:[^,()]*,)?\s*WM_COMMAND\s*,\s*(?:MAKEWPARAM\s*\(\s*)?\d+\b)");
  for (const char* anchor : {"SendMessage", "PostMessage"}) {
    for (size_t at = text.find(anchor); at != std::string::npos; at = text.find(anchor, at + 1)) {
      const std::string call = text.substr(at, 200);
      std::smatch m;
      if (std::regex_search(call, m, sendMessage)) report(at, m.str());
    }
  }
  static const std::regex commandCall(R"(^\w*Command\w*\s*\(\s*\d{5}\b)");
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (size_t at = text.find("Command"); at != std::string::npos; at = text.find("Command", at + 1)) {
    size_t start = at;
    while (start > 0 && word(text[start - 1])) --start;
    // A name holding "Command" twice is looked at once, from its first.
    if (text.substr(start, at - start).find("Command") != std::string::npos) continue;
    const std::string call = text.substr(start, 200);
    std::smatch m;
    if (std::regex_search(call, m, commandCall)) report(start, m.str());
  }
  return found;
}

// The places a resource string is loaded, or a failure thrown, by a bare
// number: a text the program shows, or an error it reports, that can drift
// from the library unseen, or that two libraries name apart.
std::vector<std::string> BareStringAndErrorIds(const Source& source) {
  std::vector<std::string> found;
  const std::string text = WithoutComments(source.text);
  static const std::regex load(
      R"(^(?:LoadAppString|LoadString|loadString|LoadResourceString|Text|FormatResource|)"
      R"(CGenericException)\s*\(\s*\d{3,}\b|)"
      R"(^(?:FailWithError|Failure|FailIfError)\s*\(\s*-?\d+\b)");
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const char* anchor :
       {"LoadAppString", "LoadString", "loadString", "LoadResourceString", "Text", "FormatResource",
        "CGenericException", "FailWithError", "Failure", "FailIfError"}) {
    for (size_t at = text.find(anchor); at != std::string::npos; at = text.find(anchor, at + 1)) {
      if (at > 0 && word(text[at - 1])) continue;  // SetWindowText, not Text
      const std::string call = text.substr(at, 80);
      std::smatch m;
      if (std::regex_search(call, m, load))
        found.push_back(source.path + ":" + std::to_string(LineOf(text, at)) + ": " + m.str());
    }
  }
  return found;
}

TEST(NoticeNumbers, NoStringOrFailureIsWrittenByABareId) {
  // The scan itself finds each kind of load and failure, and only those.
  const Source planted{
      "planted.cpp",
      "std::string a = LoadAppString(19063) + Shell().LoadString(19039);\n"
      "std::string b = loadString(20520) + Text(kStrTrackLabelJoin);\n"
      "void C() { SetWindowText(Text(23501)); SetWindowText(\"12345\"); }\n"
      "void D() { throw CGenericException(21514, 0); }  // Text(20520)\n"
      "auto e = toolbox::LoadResourceString(22000).value_or(FormatResource(20519, 1, 2));\n"
      "void F() { FailWithError(-1); Failure(1053, kStrX); FailIfError(err); }\n"
      "void G() { FailWithError(kErrX); ClearLastFailure(); }\n"};
  EXPECT_EQ(BareStringAndErrorIds(planted).size(), 9u);

  std::string list;
  for (const Source& source : ReadProgramSources())
    for (const std::string& place : BareStringAndErrorIds(source)) list += "\n  " + place;
  EXPECT_TRUE(list.empty()) << "string and error ids written bare:" << list;
}

// The application's errors (kFirstAppError..kLastAppError, each also the
// string id of its text) declared in a source: value, name and place.
struct ErrorName {
  long value;
  std::string name;
  std::string where;
};
std::vector<ErrorName> AppErrorNames(const Source& source) {
  std::vector<ErrorName> found;
  const std::string text = WithoutComments(source.text);
  static const std::regex declared(R"(\b(kErr\w+)\s*=\s*(\d{4})\b)");
  for (size_t at = text.find("kErr"); at != std::string::npos; at = text.find("kErr", at + 1)) {
    std::smatch m;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    if (!std::regex_search(line, m, declared) || m.position(0) != 0) continue;
    const long value = std::stol(m[2]);
    if (value >= 1024 && value <= 3613)
      found.push_back({value, m[1], source.path + ":" + std::to_string(LineOf(text, at))});
  }
  return found;
}

TEST(NoticeNumbers, EachApplicationErrorIsDeclaredOnce) {
  const Source planted{"planted.h",
                       "constexpr long kErrEDLWrite = 3200;  // kErrOld = 3201\n"
                       "enum : long { kErrBatchListOpen = 3200, kErrOther = 77, kErrBig = 9000 };\n"
                       "if (error == kErrEDLWrite) {}\n"};
  const std::vector<ErrorName> names = AppErrorNames(planted);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[1].name, "kErrBatchListOpen");

  std::map<long, std::vector<ErrorName>> byValue;
  for (const Source& source : ReadProgramSources())
    for (ErrorName& name : AppErrorNames(source)) byValue[name.value].push_back(std::move(name));
  std::string list;
  for (const auto& [value, names] : byValue) {
    if (names.size() < 2) continue;
    list += "\n  " + std::to_string(value) + ":";
    for (const ErrorName& n : names) list += " " + n.name + " (" + n.where + ")";
  }
  EXPECT_TRUE(list.empty()) << "application errors declared more than once:" << list;
}

// The command ids (the program's 32768..43999, the framework's
// 57600..57855) a source names: value, name and place. A name that only
// stands for another name (= ID_...) declares nothing new.
std::vector<ErrorName> CommandNames(const Source& source) {
  std::vector<ErrorName> found;
  if (source.path.starts_with("platform/ui/demo/")) return found;  // a program of its own
  const std::string text = WithoutComments(source.text);
  static const std::regex declared(R"(^((?:ID_|kCmd|kId)\w*)\s*=\s*(0x[0-9A-Fa-f]{4}|\d{5})\b)");
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (const char* anchor : {"ID_", "kCmd", "kId"}) {
    for (size_t at = text.find(anchor); at != std::string::npos; at = text.find(anchor, at + 1)) {
      if (at > 0 && word(text[at - 1])) continue;
      const std::string line = text.substr(at, 80);
      std::smatch m;
      if (!std::regex_search(line, m, declared)) continue;
      const long value = std::stol(m[2], nullptr, 0);
      if ((value >= 32768 && value <= 43999) || (value >= 57600 && value <= 57855))
        found.push_back({value, m[1], source.path + ":" + std::to_string(LineOf(text, at))});
    }
  }
  return found;
}

TEST(NoticeNumbers, EachCommandHasOneName) {
  const Source planted{"planted.h",
                       "constexpr UINT ID_EDIT_CLEAR = 0xE120;  // kCmdOld = 57632\n"
                       "enum : long { kCmdDelete = 57632, kCmdOpen = 32782, kStrX = 32782 };\n"
                       "constexpr UINT kCmdAlias = ID_EDIT_CLEAR; constexpr UINT kIdBig = 61000;\n"};
  const std::vector<ErrorName> names = CommandNames(planted);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].value, 57632);
  EXPECT_EQ(names[2].name, "kCmdOpen");

  std::map<long, std::vector<ErrorName>> byValue;
  for (const Source& source : ReadProgramSources())
    for (ErrorName& name : CommandNames(source)) byValue[name.value].push_back(std::move(name));
  std::string list;
  for (const auto& [value, names] : byValue) {
    bool other = false;
    for (const ErrorName& n : names) other = other || n.name != names[0].name;
    if (!other) continue;
    list += "\n  " + std::to_string(value) + ":";
    for (const ErrorName& n : names) list += " " + n.name + " (" + n.where + ")";
  }
  EXPECT_TRUE(list.empty()) << "command ids with more than one name:" << list;
}

// The named notices a source declares ("NoticeName<Payload> kName{number}").
std::vector<ErrorName> NoticeNames(const Source& source) {
  std::vector<ErrorName> found;
  const std::string text = WithoutComments(source.text);
  static const std::regex declared(R"(^NoticeName<[^;{]*>\s*(k\w+)\s*\{\s*(-?\d+)\s*\})");
  for (size_t at = text.find("NoticeName<"); at != std::string::npos;
       at = text.find("NoticeName<", at + 1)) {
    std::smatch m;
    const std::string line = text.substr(at, 160);
    if (std::regex_search(line, m, declared))
      found.push_back({std::stol(m[2]), m[1], source.path + ":" + std::to_string(LineOf(text, at))});
  }
  return found;
}

// A receiver tells notices apart by their number alone, so two names of one
// number (each with its own payload) let it read one notice's info as the
// other's.
TEST(NoticeNumbers, EachNoticeNumberHasOneName) {
  const Source planted{"planted.h",
                       "inline constexpr NoticeName<const A> kNoticeA{7603};\n"
                       "// inline constexpr NoticeName<B> kNoticeOld{7603};\n"
                       "inline constexpr NoticeName<void> kNoticeB{ 7604 };\n"};
  const std::vector<ErrorName> names = NoticeNames(planted);
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0].value, 7603);
  EXPECT_EQ(names[1].name, "kNoticeB");

  std::map<long, std::vector<ErrorName>> byValue;
  for (const Source& source : ReadProgramSources())
    for (ErrorName& name : NoticeNames(source)) byValue[name.value].push_back(std::move(name));
  std::string list;
  for (const auto& [value, names] : byValue) {
    if (names.size() < 2) continue;
    list += "\n  " + std::to_string(value) + ":";
    for (const ErrorName& n : names) list += " " + n.name + " (" + n.where + ")";
  }
  EXPECT_FALSE(byValue.empty());
  EXPECT_TRUE(list.empty()) << "notice numbers with more than one name:" << list;
}

TEST(NoticeNumbers, NoSendOrReceiveSiteWritesABareNumber) {
  // The scan itself finds each kind of site.
  const Source planted{"planted.cpp",
                       "void A::OnProviderChange(CCollaborator* p, long reason, void* info) {\n"
                       "  switch (reason) { case 3001: break; case kNoticeMarks: break; }\n"
                       "  if (reason == 77520107) return;  // not 4029\n"
                       "  other->NotifyDependents(3023, &time);\n"
                       "  director_->OnProviderChange(nullptr, 8002, nullptr);\n"
                       "  NotifyDependents(kNoticeMarks, nullptr);\n"
                       "}\n"
                       "void B(long notice) { Broadcast(notice); if (notice != 4048) {} }\n"
                       "void C() { list.Broadcast(-1, 0); Sequencer().Broadcast(3022); }\n"
                       "void F::NotifyChange(int16_t code, int32_t v, int16_t q) {\n"
                       "  if (code == 2) SendParameterChanged(2, v); NotifyChange(kChangeShown, 0, q);\n"
                       "}\n"
                       "bool Run(unsigned id) { switch (id) { case 32813: break; } return id >= 32865; }\n"
                       "void D() { editor->NotifyItem(5009, nullptr); Notify(3023, &t); }\n"
                       "void E() { main->SendMessage(WM_COMMAND, 57643, 0); }\n"
                       "void G() { PostMessage(h, WM_COMMAND, MAKEWPARAM(32777, 0), 0); }\n"
                       "void H() { doc->DoCommand(32782); app.OnCommand(57601, 0); }\n"
                       "void I() { MapCommand(ID_IMPORT_MEDIA, f); MapCommandRange(kA, kB, f); }\n"
                       "void J() { SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0); DeckCommand(h, 3); }\n"};
  EXPECT_EQ(BareNoticeNumbers(planted).size(), 16u);

  std::vector<std::string> all;
  for (const Source& source : ReadProgramSources())
    for (std::string& place : BareNoticeNumbers(source)) all.push_back(std::move(place));
  std::string list;
  for (const std::string& place : all) list += "\n  " + place;
  EXPECT_TRUE(all.empty()) << "notice numbers written bare:" << list;
}

// The places in a receiver (a function or lambda that takes "long reason")
// that cast the notice's info to a payload type by hand, as "path:line: text".
std::vector<std::string> RawPayloadCasts(const Source& source) {
  std::vector<std::string> found;
  const std::string text = WithoutComments(source.text);
  // Each "info" of a receiver's body is looked at with the text just before it.
  static const std::regex cast(R"((?:(?:static|reinterpret)_cast\s*<[^<>;]*\*\s*>\s*\(\s*)"
                               R"((?:const_cast\s*<[^<>;]*>\s*\(\s*)?|\(\s*(?:const\s+)?\w+\s*\*\s*\)\s*)info$)");
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  size_t scanned = 0;  // the end of the last body searched (bodies nest in none)
  for (size_t at = text.find("long reason"); at != std::string::npos; at = text.find("long reason", at + 1)) {
    const size_t close = text.find(')', at);
    if (close == std::string::npos) break;
    size_t start = 0;
    const std::string body = BodyAfter(text, close, &start);
    if (body.empty() || start < scanned) continue;
    scanned = start + body.size();
    for (size_t i = body.find("info"); i != std::string::npos; i = body.find("info", i + 1)) {
      if ((i > 0 && word(body[i - 1])) || (i + 4 < body.size() && (word(body[i + 4]) || body[i + 4] == '.')))
        continue;
      const size_t from = i < 80 ? 0 : i - 80;
      const std::string before = body.substr(from, i + 4 - from);
      std::smatch m;
      if (std::regex_search(before, m, cast))
        found.push_back(source.path + ":" + std::to_string(LineOf(text, start + i)) + ": " + m.str());
    }
  }
  return found;
}

// A receiver reads a notice's payload through the notice's name
// (NoticePayload), which fixes its type and hands it over only under that
// notice's number; a hand-written cast reads any notice's info as any type.
TEST(NoticeNumbers, NoReceiverCastsANoticesInfoByHand) {
  const Source planted{"planted.cpp",
                       "void A::OnProviderChange(CCollaborator*, long reason, void* info) {\n"
                       "  auto* a = static_cast<const TimeNotice*>(info);\n"
                       "  short s = *static_cast<short*>( info );\n"
                       "  auto* b = reinterpret_cast<NLEditLocation *>(info);\n"
                       "  auto* c = (NLEditLocation*)info;\n"
                       "  // static_cast<X*>(info) in a comment\n"
                       "  auto* d = NoticePayload<kNoticeCurrentTime>(reason, info);\n"
                       "  auto* e = static_cast<X*>(infoBlock);\n"
                       "}\n"
                       "auto heard = [&](long reason, void* info) { return static_cast<Y*>(info); };\n"
                       "void Other(void* info) { auto* f = static_cast<Z*>(info); }\n"};
  EXPECT_EQ(RawPayloadCasts(planted).size(), 5u);

  std::string list;
  for (const Source& source : ReadSources({"src", "apps", "platform", "tests"})) {
    // Where an info becomes its payload, and the foundation's reader of its
    // own notices' longs.
    // (This file plants casts in its samples.)
    if (source.path == "src/foundation/NoticeName.h" || source.path == "src/foundation/ReasonCodes.h" ||
        source.path == "tests/foundation/NoticeNumbersTest.cpp")
      continue;
    for (const std::string& place : RawPayloadCasts(source)) list += "\n  " + place;
  }
  EXPECT_TRUE(list.empty()) << "notice payloads cast by hand:" << list;
}

}  // namespace
