#pragma once
// What the tests of projects in the running program share: a fixture whose
// shell makes the program's own project documents with the presets in the
// test's folder, and the steps a user takes on a project through the
// program's commands (File > New, media imported, a clip placed on the
// sequence and its video rendered).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "ProjectAppHarness.h"
#include "ProjectTestSupport.h"
#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLProjectEditor.h"
#include "editing/NLSequencer.h"
#include "model/ModelServices.h"
#include "model/NLClip.h"
#include "model/NLComponentBin.h"
#include "model/NLHeader.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLTrack.h"
#include "model/ObjectFactory.h"
#include "support/TempFolder.h"
#include "ui/CDialog.h"
#include "ui/UiConstants.h"

namespace projecttest {

inline bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class ProjectDocumentFixture : public ::testing::Test {
 protected:
  explicit ProjectDocumentFixture(const char* folderName) : folder_(folderName) {}

  void SetUp() override {
    RegisterBuiltEffectModules();
    ASSERT_TRUE(folder_.ok());
    CMontaqDoc::SetPresetFolder(folder_ / "Presets");
    ShellWindowMakers makers;
    makers.projectDocument = [] { return static_cast<CDocument*>(new CMontaqDoc); };
    SetShellWindowMakers(makers);
  }
  void TearDown() override {
    SetMediaEngine(nullptr);
    SetShellWindowMakers(ShellWindowMakers{});
    CMontaqDoc::SetPresetFolder({});
  }

  // File > New with the presets dialog answered OK (the default preset, NTSC DV).
  static CMontaqDoc* NewProject(ProjectAppHarness& app) {
    return dynamic_cast<CMontaqDoc*>(app.NewProject());
  }
  // The program started, then File > New: the new project, null (the test
  // failing) when there is none.
  static CMontaqDoc* StartWithNewProject(ProjectAppHarness& app) {
    return dynamic_cast<CMontaqDoc*>(app.StartWithNewProject());
  }
  // The file chosen in the import dialog, which imports it and stays open
  // for more until it is cancelled (the user is done: a scripted choice
  // the dialog keeps open ends it).
  static void Import(ProjectAppHarness& app, const std::string& path) {
    app.Answers().AnswerFile({path});
    app.Send(ID_IMPORT_MEDIA);
  }
  // The bin imported media come into.
  static int CurrentBin(CMontaqDoc* doc) {
    const int bin = doc->GetProjectEditor()->GetCurrentBin();
    return bin < 1 ? 1 : bin;
  }
  // The clip with its sound on the sequence's first video track over
  // [0, its length), then the video rendered (media found offline are
  // rendered all the same): the render comes into the render bin and lies
  // on the video render track over the clip. Gives the two tracks.
  static void PlaceAndRenderVideo(CMontaqDoc* doc, NLComponent* clip, int32_t* content, int32_t* render) {
    NLNInputFilter* comp = doc->GetTopComposition();
    *content = *render = 0;
    for (int32_t i = 1; i <= comp->CountTracks(); ++i)
      if (comp->GetTrackType(i) == 1) *(comp->GetTrack(i)->IsAuxiliary() ? render : content) = i;
    ASSERT_GT(*content, 0);
    ASSERT_GT(*render, 0);
    doc->GetSequencer()->SetCurrentTrack(*content);
    const int32_t zero = 0, length = clip->GetLengthCount();
    ASSERT_GT(length, 0);
    ASSERT_EQ(doc->GetCompositionEditor()->InsertOrOverwrite(NLCompositionEditor::kThreePointEdit, 2,
                                                             clip, &zero, &length, &zero, &length,
                                                             true, true),
              0);
    doc->GetSequencer()->SetMarks(-1, -1);
    NLOMFDoc::SetOfflineMediaQuestion([] { return true; });
    doc->DoRenderCommand(kCmdRenderVideo);
    NLOMFDoc::SetOfflineMediaQuestion({});
    NLHeader* header = doc->GetHeader();
    int32_t renderBin = 0;
    ASSERT_TRUE(header->GetBinList().FindByName("Rendered Clips", &renderBin));
    EXPECT_EQ(header->GetBinList().CountBinItems(renderBin), 1);
    NLSequence* row = comp->GetTrackSequence(*render, 0);
    ASSERT_NE(row, nullptr);
    NLSourceClip* placed = GetSourceClip(row->GetComponentAtTime(0));
    ASSERT_NE(placed, nullptr) << "the render lies on the render track";
    EXPECT_EQ(placed->GetLengthCount(), length);
  }

  testsupport::TempFolder folder_;
};

}  // namespace projecttest
