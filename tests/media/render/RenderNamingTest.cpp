// Render-file names: the document's name cut to fit, the counter, the draft
// marker, and the names skipped because a file or the project has them.
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "media/render/NLRenderer.h"
#include "media/render/RenderFileNaming.h"
#include "support/TempFolder.h"

namespace {

TEST(RenderFileName, CutsTheDocumentNameAndNeverGoesNegative) {
  struct Case {
    const char* document;
    int32_t counter;
    bool draft;
    const char* name;
  } cases[] = {
      {"Interview.mtq", 7, false, "Interview-pr007.mov"},
      {"Interview.mtq", 7, true, "Interview-DR007.mov"},
      // 30 characters: the first 20 before the suffix.
      {"abcdefghijklmnopqrstuvwxyz.mtq", 1, false, "abcdefghijklmnopqrst-pr001.mov"},
      // A seven-digit counter leaves 18 characters of a long name.
      {"abcdefghijklmnopqrstuvwxyz.mtq", 1234567, false, "abcdefghijklmnopqr-pr1234567.mov"},
      // Names shorter than the extension are kept whole.
      {"ab", 3, false, "ab-pr003.mov"},
      {"", 3, false, "-pr003.mov"},
      {".mtq", 12, false, "-pr012.mov"},
      // A character is never cut in two: "é" is two bytes at the cut.
      {"abcdefghijklmnopqrsé.mtq", 1, false, "abcdefghijklmnopqrs-pr001.mov"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RenderFileName(c.document, c.counter, c.draft), c.name) << c.document;
  EXPECT_EQ(RenderFileName("x.mtq", -1, false), "");
  EXPECT_TRUE(IsDraftRenderName("Interview-DR007.mov"));
  EXPECT_FALSE(IsDraftRenderName("Interview-pr007.mov"));
}

TEST(NameRenderFile, SkipsNamesOnDiskAndNamesTheProjectUses) {
  testsupport::TempFolder folder("naming");
  ASSERT_TRUE(folder.ok());
  const std::string dir = folder.path();
  std::ofstream(dir + "/Interview-pr007.mov") << "x";
  // A render the project refers to whose file is missing from the disk.
  const std::set<std::string> used = {dir + "/Interview-pr008.mov"};
  NLRenderRecord record;
  record.counter = 7;
  std::string path;
  ASSERT_TRUE(NameRenderFile(dir, "Interview.mtq", &record, 0,
                             [&](const std::string& p) { return used.count(p) > 0; }, &path));
  EXPECT_EQ(path, dir + "/Interview-pr009.mov");
  EXPECT_EQ(record.counter, 10);

  // Draft names need both the record's flag and a render without sound.
  record.flags = kRenderRecordDraft;
  ASSERT_TRUE(NameRenderFile(dir, "Interview.mtq", &record, kRenderNoAudio, {}, &path));
  EXPECT_EQ(path, dir + "/Interview-DR010.mov");
  ASSERT_TRUE(NameRenderFile(dir, "Interview.mtq", &record, 0, {}, &path));
  EXPECT_EQ(path, dir + "/Interview-pr011.mov");
}

TEST(NameRenderFile, RefusesWhatAFileRecordCannotHold) {
  NLRenderRecord record;
  std::string path = "unchanged";
  EXPECT_FALSE(NameRenderFile("", "a.mtq", &record, 0, {}, &path));
  EXPECT_FALSE(NameRenderFile("/" + std::string(240, 'f'), "a.mtq", &record, 0, {}, &path));
  EXPECT_EQ(path, "unchanged");
  EXPECT_EQ(record.counter, 1);
  EXPECT_TRUE(NameRenderFile("/" + std::string(200, 'f'), "a.mtq", &record, 0, {}, &path));
}

}  // namespace
