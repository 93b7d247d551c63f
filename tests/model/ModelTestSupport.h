/*
 * Gives the model tests a small, repeatable world in place of the real shell, media engine and
 * document. The fixture installs its fakes as the model's global services before a test and takes
 * them out afterwards, so tests steer the model by setting fields on the fakes and check it by
 * reading the logs and counters they keep. Movies travel through the fake engine as plain text,
 * which lets a test store one and open it again without any media. The sequence helpers work in
 * pairs: one builds children from a short string, the others turn a sequence back into a string to
 * compare.
 */
#pragma once
// Fakes of the services the model asks of the layers above it, a fixture
// with a toolkit session, an injected clock and a scratch folder, and a
// short notation for sequences: "C10 F5 T4/2 C20" is a source clip of
// length 10, a filler of 5, a transition of length 4 with its cut at 2 and a
// clip of 20.
#include <gtest/gtest.h>

#include "support/FailureCode.h"
#include "support/FakeDocument.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Failure.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLHeader.h"
#include "model/NLLinkRegistry.h"
#include "model/NLMediaTrack.h"
#include "model/NLMediaObject.h"
#include "model/NLNInputFilter.h"
#include "model/NLOMFFile.h"
#include "model/NLTransition.h"
#include "model/ModelUtilities.h"
#include "model/ObjectFactory.h"
#include "model/PrivateProperties.h"
#include "storage/compat/OMCompat.h"
#include "system/Clock.h"

namespace modeltest {

using testsupport::FakeDocument;

// Answers come from the public fields, which a test may change at any time. An id without a string
// gives an empty one, and each question asked is noted before the preset answer is returned.
class FakeShell : public NLShellServices {
 public:
  std::string LoadString(long id) override {
    auto found = strings.find(id);
    return found == strings.end() ? std::string() : found->second;
  }
  bool AskYesNo(long id) override {
    questions.push_back(id);
    return answerYes;
  }
  bool IsShiftKeyDown() override { return shift; }
  uint32_t GetMediaStatusValue() override { return statusValue; }

  std::map<long, std::string> strings{{19039, "Gap"}, {19000, "Bin"}, {19001, "Preset"}};
  std::vector<long> questions;
  bool answerYes = false;
  bool shift = false;
  uint32_t statusValue = 0;
};

// A movie of the fake engine: a name, and the media files it refers to.
class FakeMovie : public NLDigitalData {
 public:
  explicit FakeMovie(std::string name, bool placeholder = false)
      : name(std::move(name)), placeholder(placeholder) {}
  bool IsPlaceholder() const override { return placeholder; }
  NLMovieClass GetMovieClass() const override { return NLMovieClass::kMovie; }
  bool GetStatusRecord(NLMediaStatusRecord* record) const override {
    // A negative status means that no record is stored; the caller's record is then left as it
    // was.
    if (status < 0) return false;
    *record = {statusValue, status};
    return true;
  }
  long PutStatusRecord(const NLMediaStatusRecord& record) override {
    statusValue = record.applicationValue;
    status = record.status;
    return 0;
  }
  int32_t HasPicture() const override { return pictures; }
  int32_t GetAudioChannelCount() const override { return channels; }
  std::string name;
  bool placeholder;
  int32_t status = -1;  // none stored
  uint32_t statusValue = 0;
  int32_t pictures = 0, channels = 0;
  std::vector<std::string> refs;
};

// Movies are stored as "MOVIE:<name>|<ref>|<ref>..."; a name starting with "missing"
// or listed in `gone` cannot be opened (-2000), as media that has gone.
class FakeEngine : public NLMediaEngine {
 public:
  long PutMovieIntoHandle(const NLDigitalData& movie, std::vector<uint8_t>* bytes) override {
    // The cast is unchecked, so the movie passed in must be a FakeMovie. Name "a" with refs "x"
    // and "y" becomes "MOVIE:a|x|y". Bars are not escaped, so a name or ref holding one would come
    // back split.
    const auto& fake = static_cast<const FakeMovie&>(movie);
    std::string text = "MOVIE:" + fake.name;
    for (const std::string& ref : fake.refs) text += "|" + ref;
    bytes->assign(text.begin(), text.end());
    return 0;
  }
  std::vector<std::string> AliasDataRefPaths(const NLDigitalData& movie) override {
    return static_cast<const FakeMovie&>(movie).refs;
  }
  NLOpenedMovie OpenMovie(const std::vector<uint8_t>& record, int16_t mode, MediaFileFinder*,
                          const std::vector<uint8_t>* paths, bool) override {
    // Counted and noted before any check, so failed openings show up in the counters too.
    ++opens;
    lastMode = mode;
    lastPaths = paths ? std::string(paths->begin(), paths->end()) : std::string("<none>");
    NLOpenedMovie opened;
    std::string text(record.begin(), record.end());
    // rfind with position 0 matches at the start or not at all, so these are prefix tests:
    // "missing" and "missing clip" both fail.
    if (text.rfind("MOVIE:", 0) != 0 || text.rfind("MOVIE:missing", 0) == 0) {
      opened.error = -2000;
      return opened;
    }
    std::vector<std::string> parts;
    // 6 is the length of "MOVIE:". For "MOVIE:a|x" the loop cuts off "a" at the bar and the line
    // after it adds the rest, "x". That last push runs even without a bar, so parts[0] exists
    // below.
    size_t at = 6;
    for (size_t bar; (bar = text.find('|', at)) != std::string::npos; at = bar + 1)
      parts.push_back(text.substr(at, bar - at));
    parts.push_back(text.substr(at));
    // Matched against the whole name, unlike the prefix "missing", and looked up at each opening,
    // so a test can let a movie go between two openings.
    if (gone.count(parts[0])) {
      opened.error = -2000;
      return opened;
    }
    auto movie = std::make_unique<FakeMovie>(parts[0]);
    if (parts[0].rfind("status7", 0) == 0) movie->status = 7;
    movie->refs.assign(parts.begin() + 1, parts.end());
    opened.data = std::move(movie);
    return opened;
  }
  bool RelinkWithoutSearch(NLDigitalData&, const std::vector<uint8_t>*) override { return relinks; }
  std::unique_ptr<NLDigitalData> OpenMovieFile(const std::string& path, long* error) override {
    openedFiles.push_back(path);
    *error = 0;
    return std::make_unique<FakeMovie>(path);
  }
  void PushStandardCompressionSettings(const NLPreset&) override { ++pushes; }
  std::unique_ptr<NLThumbnail> NewThumbnail(long picture, NLDigitalData* media,
                                            const TimeValue& time) override {
    // Logs "frame shot 3" for a frame of the movie "shot" at count 3, or just the picture number
    // when there is no media.
    thumbnails.push_back(media ? "frame " + static_cast<FakeMovie*>(media)->name + " " +
                                     std::to_string(time.count)
                               : std::to_string(picture));
    return std::make_unique<NLThumbnail>();
  }

  int opens = 0;
  int16_t lastMode = -1;
  std::string lastPaths;
  bool relinks = true;
  std::set<std::string> gone;
  int pushes = 0;
  std::vector<std::string> openedFiles;
  std::vector<std::string> thumbnails;
};

using testsupport::ErrorOf;

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  // A file that cannot be opened gives no bytes, the same result as an empty file.
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    // An int, since fgetc returns EOF outside the range of a byte; in a char the byte 0xFF could
    // be taken for the end.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
    std::fclose(f);
  }
  return bytes;
}

class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock comes first, so what is set up after it already sees the fixed time.
    clock_.SetWallTime(1700000000);
    sys::SetClock(&clock_);
    // A failed ASSERT leaves SetUp at once; gtest then skips the test body but still runs
    // TearDown.
    ASSERT_TRUE(folder_.ok());
    dir_ = folder_.path();
    // Toolkit, property registry and ID counter are shared by the whole process. They are reset
    // before the session begins, so a test does not depend on those run before it.
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ResetMobIDCounter();
    ASSERT_TRUE(omfsCompatBeginSession());
    doc_.path = Path("project.mtq");
    // The globals get addresses of fixture members, which therefore have to be taken out again in
    // TearDown, before the members are destroyed.
    SetCurrentDocument(&doc_);
    SetShellServices(&shell_);
    SetMediaEngine(&engine_);
  }

  void TearDown() override {
    SetSaveFaultHookForTests(nullptr);
    omfsCompatReset();
    ResetPrivatePropertyRegistry();
    ResetModelServices();
    sys::ResetClock();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  sys::SimClock clock_{1};
  testsupport::TempFolder folder_{"model"};
  std::string dir_;
  FakeDocument doc_;
  FakeShell shell_;
  FakeEngine engine_;
};

// ---- sequences in short notation ----

inline std::unique_ptr<NLComponent> MakeItem(char kind, int32_t length, int32_t cut) {
  EditRate rate{30, 1};
  // Any letter other than F and T makes a source clip, here one without a media object. The cut
  // matters to transitions alone.
  switch (kind) {
    case 'F':
      return std::make_unique<NLFillerClip>(rate, "Gap", length);
    case 'T': {
      auto t = std::make_unique<NLTransition>();
      t->SetEditRate(rate);
      t->SetLengthCount(length);
      t->SetCutPoint(cut);
      return t;
    }
    default: {
      auto clip = std::make_unique<NLSourceClip>(rate, "Clip", length, 0, nullptr, 1);
      return clip;
    }
  }
}

// "C10 F5 T4/2": kinds C (source clip), F (filler), T (transition with a
// cut point after the slash); appended in order.
inline void Fill(NLSequence& sequence, const std::string& items) {
  std::istringstream in(items);
  std::string item;
  while (in >> item) {
    char kind = item[0];
    int32_t cut = 0;
    size_t slash = item.find('/');
    // For "T4/2" the slash is at 2, so one character, "4", is the length. For "C10" slash is npos,
    // and the huge count makes substr take the rest, "10".
    int32_t length = std::atoi(item.substr(1, slash - 1).c_str());
    if (slash != std::string::npos) cut = std::atoi(item.substr(slash + 1).c_str());
    sequence.AppendComponent(MakeItem(kind, length, cut));
  }
  // Done once after the last item; Describe prints the cached positions of the children.
  sequence.UpdatePositions();
}

inline std::unique_ptr<NLMediaTrack> MakeTrack(const std::string& items) {
  auto track = std::make_unique<NLMediaTrack>(nullptr, EditRate{30, 1}, "V1");
  track->SetType(1);
  Fill(*track, items);
  return track;
}

// "C0+10 F10+5": kind, position and effective length of each child.
inline std::string Describe(const NLSequence& sequence) {
  std::string out;
  for (int32_t k = 1; k <= sequence.CountComponents(); ++k) {
    NLComponent* c = sequence.GetNthComponent(k);
    // Whatever is neither a transition nor a filler shows as C, not just source clips.
    char kind = dynamic_cast<NLTransition*>(c) ? 'T' : dynamic_cast<NLFillerClip*>(c) ? 'F' : 'C';
    if (!out.empty()) out += ' ';
    // to_string makes the right side a string, so the letter is joined to it and not added as a
    // number.
    out += kind + std::to_string(c->GetCachedPosition()) + "+" +
           std::to_string(c->GetEffectiveLengthCount());
  }
  return out;
}

// Start and Length of each child: "0:10 10:5".
inline std::string Ranges(const NLSequence& sequence) {
  std::string out;
  for (int32_t k = 1; k <= sequence.CountComponents(); ++k) {
    NLComponent* c = sequence.GetNthComponent(k);
    if (!out.empty()) out += ' ';
    // Shows where each child starts in its own media, while Describe shows where it lies in the
    // sequence.
    out += std::to_string(c->GetStart()) + ":" + std::to_string(c->GetLengthCount());
  }
  return out;
}

}  // namespace modeltest
