// Damaged project files: references that lead back to an object still being
// read end the load with a numbered error, never an endless recursion.
#include "ModelTestSupport.h"

#include "model/NLComponentBin.h"
#include "model/NLSuperTrack.h"
#include "storage/toolkit/OMSession.h"

using namespace modeltest;

namespace {

// Projects are first written by the model's own code, then bent through the storage calls, so a
// file differs from a sound one just by the rewired reference.
class DamagedProject : public ModelTest {
 protected:
  // A project of one bin holding `component`; `damage` then rewires the
  // stored bin before the file is closed.
  void WriteProject(const std::string& path, std::unique_ptr<NLComponent> component,
                    const std::function<void(omfObject_t binObject)>& damage) {
    // The ASSERT macros need a function returning void, and a failure leaves this helper alone:
    // the calling test carries on.
    omfObject_t head = omfsCompatCreateFile(path.c_str());
    ASSERT_NE(head, nullptr);
    uint8_t version[2] = {5, 0};
    ASSERT_TRUE(WritePrivateBytes(head, kPrjpFileVersion, version, 2));
    NLComponentBin bin("Bin", 0);
    bin.Add(std::move(component));
    omfObject_t binObject = nullptr;
    bin.Write(head, &binObject);
    ASSERT_TRUE(binObject && omfsCompatAppendObjectSpine(head, binObject));
    // Has to run between Write and the close: earlier there are no stored objects to rewire, later
    // the file is finished.
    damage(binObject);
    ASSERT_TRUE(omfsCompatCloseFile(head));
  }

  // Uses EXPECT because the function returns a value; a failed lookup is reported and the result
  // stays null unless the call wrote to it. Positions count from 1.
  static omfObject_t FirstInBin(omfObject_t binObject) {
    omfObject_t element = nullptr;
    EXPECT_TRUE(GetNthPrivateObjRef(binObject, kCmbiComps, 1, &element));
    return element;
  }
  static omfObject_t NthTrack(omfObject_t group, int32_t n) {
    omfObject_t track = nullptr;
    EXPECT_TRUE(omfsCompatGetNthTrack(group, n, &track));
    return track;
  }
  static omfObject_t NthInSequence(omfObject_t sequence, int32_t n) {
    omfObject_t element = nullptr;
    EXPECT_TRUE(omfsCompatGetNthSequence(sequence, n, &element));
    return element;
  }

  // One track whose media track holds three elements: the two made from "C10 F5" and a nested
  // sequence. The damage cases rely on the nested sequence being element 3.
  static std::unique_ptr<NLNInputFilter> Composition() {
    auto composition = std::make_unique<NLNInputFilter>();
    composition->SetName("Sequence 1");
    auto track = MakeTrack("C10 F5");
    auto inner = std::make_unique<NLSequence>();
    inner->SetEditRate(EditRate{30, 1});
    Fill(*inner, "C4");
    track->AppendComponent(std::move(inner));
    track->UpdatePositions();
    // release() gives up the media track, so the super track has to take it over.
    composition->AddTrack(std::make_unique<NLSuperTrack>(nullptr, track.release(), 1));
    return composition;
  }
};

TEST_F(DamagedProject, AReferenceLoopEndsTheLoadWithAnError) {
  struct Case {
    const char* name;
    std::function<void(omfObject_t binObject)> damage;
  };
  const Case cases[] = {
      {"a sequence listing itself",
       [](omfObject_t bin) {
         omfObject_t sequence = nullptr;  // the media track of row 0
         ASSERT_TRUE(omfsCompatReadTrackComponent(NthTrack(FirstInBin(bin), 1), &sequence));
         // The shortest loop: the sequence becomes its own last element.
         ASSERT_TRUE(omfsCompatAppendSequence(sequence, sequence));
       }},
      {"a track whose component is its own parent",
       [](omfObject_t bin) {
         omfObject_t composition = FirstInBin(bin);
         // The loop now runs through two objects, composition to track and back to the
         // composition.
         ASSERT_TRUE(omfsCompatWriteTrackComponent(NthTrack(composition, 1), composition));
       }},
      {"a nested sequence holding its container",
       [](omfObject_t bin) {
         omfObject_t media = nullptr;
         ASSERT_TRUE(omfsCompatReadTrackComponent(NthTrack(FirstInBin(bin), 1), &media));
         omfObject_t inner = NthInSequence(media, 3);
         // Here the way back is indirect: the media track holds the inner sequence, which now
         // holds the media track.
         ASSERT_TRUE(omfsCompatAppendSequence(inner, media));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Path("loop.mtq");
    WriteProject(path, Composition(), c.damage);
    NLOMFFile file;
    file.SetFileName(path);
    EXPECT_EQ(ErrorOf([&] { file.Load(&doc_); }), 3101);
    // A failed load leaves no open file and no entries in the document's registry, so the next
    // case starts from an empty state.
    EXPECT_EQ(file.GetFileHandle(), nullptr);
    EXPECT_EQ(doc_.registry.CountEntries(), 0);
  }
  // The same project undamaged opens.
  WriteProject(Path("sound.mtq"), Composition(), [](omfObject_t) {});
  // This is the control: if WriteProject made files that never load, the cases above would pass
  // for the wrong reason.
  NLOMFFile file;
  file.SetFileName(Path("sound.mtq"));
  std::unique_ptr<NLHeader> header = file.Load(&doc_);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->GetBinList().Get(1)->Count(), 1);
}

}  // namespace
