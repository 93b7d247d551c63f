// Storage stays linear in what a project holds: saving and reading n clips,
// each a reference in one growing list value between other values (as a
// project's list of clips is written), takes reference-key comparisons and
// segment steps in proportion to n, not to its square. Operations are
// counted rather than timed, so the check holds on any machine.
#include "ContainerFixture.h"

using namespace cmtest;

namespace {

class ScalingTest : public ContainerTest {
 protected:
  struct Work {
    double keys = 0;   // reference-key comparisons per clip
    double steps = 0;  // segments looked at per clip while finding positions
  };

  // Writes `clips` clips into a new container, then reads every reference back.
  Work SaveAndRead(int revision, int clips) {
    std::string path = Path("clips" + std::to_string(revision) + "-" + std::to_string(clips));
    uint64_t keys = cm::ReferenceKeyComparisons(), steps = cm::SegmentSteps();
    CMContainer c = Create(path, revision);
    CMProperty name = CMRegisterProperty(c, "OMFI:CPNT:Name");
    CMProperty list = CMRegisterProperty(c, "OMFI:ObjectSpine");
    CMType text = CMRegisterType(c, "omfi:String");
    CMType refs = CMRegisterType(c, "omfi:ObjRefArray");
    CMObject head = CMNewObject(c);
    CMValue spine = CMNewValue(head, list, refs);
    for (int i = 0; i < clips; ++i) {
      CMObject clip = CMNewObject(c);
      CMWriteValueData(CMNewValue(clip, name, text), "a clip's name", 0, 13);
      CMReference key;
      CMNewReference(spine, clip, key);
      uint8_t element[8] = {};
      std::memcpy(element, key, 4);
      CMWriteValueData(spine, element, 8 * static_cast<CMSize>(i), 8);
    }
    EXPECT_GT(spine->SegmentCount(), static_cast<uint32_t>(clips / 2));  // one piece a clip
    for (int i = 0; i < clips; ++i) {
      uint8_t key[4];
      CMReadValueData(spine, key, 8 * static_cast<CMSize>(i), 4);
      EXPECT_NE(CMGetReferencedObject(spine, key), nullptr);
    }
    CMCloseContainer(c);
    EXPECT_TRUE(Reports().empty()) << Reports().front().message;
    return {static_cast<double>(cm::ReferenceKeyComparisons() - keys) / clips,
            static_cast<double>(cm::SegmentSteps() - steps) / clips};
  }
};

TEST_F(ScalingTest, WorkPerClipStaysFlatFromOneThousandToSixteenThousandClips) {
  for (int revision : {0, 1}) {
    SCOPED_TRACE(revision);
    Work small = SaveAndRead(revision, 1000);
    Work large = SaveAndRead(revision, 16000);
    // A binary search adds a few steps per doubling; a walk or scan would
    // multiply the work per clip by sixteen.
    EXPECT_LE(large.keys, small.keys * 1.5 + 2) << small.keys << " -> " << large.keys;
    EXPECT_LE(large.steps, small.steps * 1.5 + 8) << small.steps << " -> " << large.steps;
  }
}

}  // namespace
