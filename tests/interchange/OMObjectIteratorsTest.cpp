// Walking the objects of a file and the property values of an object.
#include "interchange/OMIterators.h"
#include "interchange/OMMedia.h"
#include "storage/toolkit/OMAccess.h"
#include "storage/toolkit/OMFile.h"
#include "storage/toolkit/OMSession.h"
#include "OMTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using PropList = std::vector<std::pair<omfProperty_t, omfType_t>>;

// Gives the tests a scratch session and helpers that run a whole walk, handing back both what it
// met and the code that ended it, so a test can tell a walk that ran out from one that broke off.
class ObjectIteratorsTest : public testing::Test, public omtest::ScratchSession {
 protected:
  void SetUp() override {
    omfProductIdentification_t ident = {"Tests", "Iterators", nullptr, 1, nullptr, {1, 0, 0, 0, 1}};
    ASSERT_NO_FATAL_FAILURE(Begin(&ident));
  }

  void Create(omfFileRev_t rev) {
    // Qualified because this method hides the one it calls; without the qualifier the call would
    // find just the one-argument version and not compile.
    ScratchSession::Create(omtest::ScratchPath("object-iterators"), rev);
  }

  // Every (property, type) the iterator gives for the object, and the code
  // it ended with.
  PropList Walk(omfObject_t object, omfErr_t* end) {
    PropList seen;
    omfIterHdl_t iter = nullptr;
    EXPECT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
    omfProperty_t prop = 0;
    omfType_t type = 0;
    omfErr_t status = OM_ERR_NONE;
    // The size is tested after the step, so a walk that never ends stops at 100 entries with
    // OM_ERR_NONE in end, the 101st value being dropped. Callers that expect
    // OM_ERR_NO_MORE_OBJECTS then fail instead of hanging.
    while ((status = omfiGetNextProperty(iter, object, &prop, &type)) == OM_ERR_NONE &&
           seen.size() < 100)
      seen.emplace_back(prop, type);
    *end = status;
    EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);
    return seen;
  }

  std::vector<omfObject_t> AllObjects(omfErr_t* end) {
    std::vector<omfObject_t> seen;
    omfIterHdl_t iter = nullptr;
    EXPECT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
    omfObject_t object = nullptr;
    omfErr_t status = OM_ERR_NONE;
    // The same guard as in Walk, with room for 10000 objects: a runaway walk leaves OM_ERR_NONE as
    // the end code.
    while ((status = omfiGetNextObject(iter, &object)) == OM_ERR_NONE && seen.size() < 10000)
      seen.push_back(object);
    *end = status;
    EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);
    return seen;
  }

  // A value under a container property that has no toolkit code.
  void WriteForeignValue(omfObject_t object) {
    // Goes to the container directly, past the toolkit's write calls, because those take a numeric
    // property code and this name has none.
    CMProperty prop = CMRegisterProperty(file->container, "Other:Note");
    CMType type = CMRegisterType(file->container, "omfi:String");
    ASSERT_NE(prop, nullptr);
    ASSERT_NE(type, nullptr);
    CMValue value = CMNewValue(object, prop, type);
    ASSERT_NE(value, nullptr);
    CMWriteValueData(value, "x", 0, 2);
    CMReleaseValue(value);
  }
};

// One file revision and what a property walk must give for an object written under it. The class
// property and the type codes differ between the revisions, so the expected pairs are spelled out
// for each.
struct RevisionCase {
  const char* name;
  omfFileRev_t rev;
  const char* classID;
  omfProperty_t classProp;
  // Writes the object's properties after its class.
  std::function<void(omfHdl_t, omfObject_t)> write;
  PropList expected;  // in the order written, the class first
};

// 1.x: a clip with a length, a name and an edit rate. 2.x: a source clip
// whose length is held under both widths (two values of one property), and
// a source track.
const RevisionCase kRevisionCases[] = {
    {"1.x",
     kOmfRev1x,
     "CLIP",
     1,
     [](omfHdl_t f, omfObject_t o) {
       // The edit rate, 25, goes in after the name, 26, so the expected list can be met by writing
       // order but not by sorting on the property code.
       ASSERT_EQ(omfsWriteInt32(f, o, 18, 250), OM_ERR_NONE);
       ASSERT_EQ(omfsWriteString(f, o, 26, "take 1"), OM_ERR_NONE);
       ASSERT_EQ(omfsWriteExactEditRate(f, o, 25, 25, 1), OM_ERR_NONE);
     },
     {{1, 13}, {18, 9}, {26, 16}, {25, 6}}},
    {"2.x",
     kOmfRev2x,
     "SCLP",
     155,
     [](omfHdl_t f, omfObject_t o) {
       const omfUInt8 narrow[4] = {};
       const omfUInt8 wide[8] = {};
       // One property code under two types stays two values: the walk must give 31 twice, first
       // with type 27 (4 bytes), then with type 29 (8 bytes). The zero contents do not matter, as
       // the walk reports no data.
       ASSERT_EQ(OMWriteBaseProp(f, o, 31, 27, sizeof narrow, narrow), OM_ERR_NONE);
       ASSERT_EQ(OMWriteBaseProp(f, o, 31, 29, sizeof wide, wide), OM_ERR_NONE);
       ASSERT_EQ(omfsWriteUInt32(f, o, 90, 3), OM_ERR_NONE);
     },
     {{155, 30}, {31, 27}, {31, 29}, {90, 21}}},
};

// Each revision gets a newly created file, walked once as written and once after reopening, to
// show that the order and the types survive the save.
TEST_F(ObjectIteratorsTest, WalksPropertyValuesAndObjectsOfEachRevision) {
  for (const RevisionCase& c : kRevisionCases) {
    SCOPED_TRACE(c.name);
    Create(c.rev);
    std::vector<omfObject_t> made;
    for (int i = 0; i < 3; i++) {
      omfObject_t object = nullptr;
      ASSERT_EQ(omfsObjectNew(file, c.classID, &object), OM_ERR_NONE);
      c.write(file, object);
      made.push_back(object);
    }
    // The container's own property lies among the object's; it has no
    // code and is passed over.
    WriteForeignValue(made[1]);

    for (int pass = 0; pass < 2; pass++) {
      SCOPED_TRACE(pass == 0 ? "as written" : "reopened");
      omfErr_t end = OM_ERR_NONE;
      std::vector<omfObject_t> all = AllObjects(&end);
      EXPECT_EQ(end, OM_ERR_NO_MORE_OBJECTS);
      omfObject_t head = nullptr;
      ASSERT_EQ(omfsGetHeadObject(file, &head), OM_ERR_NONE);
      ASSERT_FALSE(all.empty());
      EXPECT_EQ(all.front(), head);
      std::vector<omfObject_t> ofClass;
      int identifications = 0;
      for (omfObject_t object : all) {
        // The container's own type and property definitions, such as Other:Note registered above,
        // must not be handed out as objects.
        EXPECT_FALSE(CMIsType(object) || CMIsProperty(object));
        char classID[5] = {};
        // An object whose class cannot be read under this property is passed over, not counted as
        // a failure.
        if (omfsReadClassID(file, object, c.classProp, classID) != OM_ERR_NONE) continue;
        if (std::strcmp(classID, c.classID) == 0) ofClass.push_back(object);
        identifications += std::strcmp(classID, "IDNT") == 0;
      }
      EXPECT_EQ(identifications, 1);
      // Handles are compared in the first pass alone: made holds those from before Reopen, so
      // afterwards the number of objects and their properties have to do.
      if (pass == 0) {
        EXPECT_EQ(ofClass, made);
      }
      ASSERT_EQ(ofClass.size(), 3u);
      for (omfObject_t object : ofClass) {
        PropList seen = Walk(object, &end);
        EXPECT_EQ(end, OM_ERR_NO_MORE_OBJECTS);
        // Holds for the middle object too, whose foreign value must cause no extra pair and no
        // early end.
        EXPECT_EQ(seen, c.expected);
      }
      if (pass == 0) Reopen();
    }
    ASSERT_EQ(omfsCloseFile(file), OM_ERR_NONE);
    file = nullptr;
  }
}

// The values are looked up afresh at every step: a property written to the
// object during the walk is met at its place at the end.
TEST_F(ObjectIteratorsTest, PropertyWalkSurvivesWritesToTheObject) {
  Create(kOmfRev1x);
  omfObject_t clip = nullptr;
  ASSERT_EQ(omfsObjectNew(file, "CLIP", &clip), OM_ERR_NONE);
  ASSERT_EQ(omfsWriteInt32(file, clip, 18, 10), OM_ERR_NONE);
  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfProperty_t prop = 0;
  omfType_t type = 0;
  // The first step gives the class property and leaves the iterator standing on it, with 18 still
  // ahead when the two writes below come.
  ASSERT_EQ(omfiGetNextProperty(iter, clip, &prop, &type), OM_ERR_NONE);
  EXPECT_EQ(prop, 1);
  ASSERT_EQ(omfsWriteInt32(file, clip, 18, 20), OM_ERR_NONE);  // rewrites the current one
  ASSERT_EQ(omfsWriteString(file, clip, 26, "late"), OM_ERR_NONE);
  PropList rest;
  omfErr_t status = OM_ERR_NONE;
  while ((status = omfiGetNextProperty(iter, clip, &prop, &type)) == OM_ERR_NONE)
    rest.emplace_back(prop, type);
  EXPECT_EQ(status, OM_ERR_NO_MORE_OBJECTS);
  // Property 18 keeps its place and is met once in spite of being rewritten, 26 follows although
  // it was added mid-walk, and the class property is not repeated.
  EXPECT_EQ(rest, (PropList{{18, 9}, {26, 16}}));
  EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);
}

// Walks hand out plain handles: after an object walk and a tree walk over
// references, the objects they met can be deleted, also the one a walk was
// left standing on.
TEST_F(ObjectIteratorsTest, WalkedObjectsCanStillBeDeleted) {
  Create(kOmfRev1x);
  omfErr_t end = OM_ERR_NONE;
  size_t before = AllObjects(&end).size();
  omfObject_t seq = nullptr, fill = nullptr;
  ASSERT_EQ(omfsObjectNew(file, "SEQU", &seq), OM_ERR_NONE);
  ASSERT_EQ(omfsObjectNew(file, "FILL", &fill), OM_ERR_NONE);
  ASSERT_EQ(omfsAppendObjRefArray(file, seq, 93, fill), OM_ERR_NONE);
  omfInt32 matches = 0;
  ASSERT_EQ(omfiMobMatchAndExecute(
                file, seq, 0, ReturnBoolTrue, nullptr,
                [](omfHdl_t, omfObject_t, omfInt32, void*) { return omfErr_t(OM_ERR_NONE); },
                nullptr, &matches),
            OM_ERR_NONE);
  // ReturnBoolTrue accepts each object, so the two are the sequence and the filler reached through
  // its reference.
  EXPECT_EQ(matches, 2);
  EXPECT_EQ(AllObjects(&end).size(), before + 2);
  EXPECT_EQ(end, OM_ERR_NO_MORE_OBJECTS);

  omfIterHdl_t iter = nullptr;
  ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
  omfObject_t object = nullptr;
  do {
    // The assertion also ends the loop if the filler is never met, because the end code would fail
    // it.
    ASSERT_EQ(omfiGetNextObject(iter, &object), OM_ERR_NONE);
  } while (object != fill);
  // The reference goes first, so that the sequence no longer refers to the filler when it is
  // deleted; the index counts from 1. The iterator still stands on the filler here and is disposed
  // of after the filler is gone.
  ASSERT_EQ(omfsRemoveNthObjRefArray(file, seq, 93, 1), OM_ERR_NONE);
  EXPECT_EQ(omfsObjectDelete(file, fill), OM_ERR_NONE);
  EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);
  EXPECT_EQ(omfsObjectDelete(file, seq), OM_ERR_NONE);
  EXPECT_EQ(AllObjects(&end).size(), before);
}

// The tree walk steps through each object's references with the property
// iterator; a damaged file's loop or endless chain of references must end
// it, not the stack.
TEST_F(ObjectIteratorsTest, TreeWalkEndsOnLoopsAndChainsTooDeep) {
  Create(kOmfRev1x);
  const struct {
    const char* name;
    int length;  // objects chained through their ObjAttribute (14) reference
    bool loop;   // the last refers back to the first
    omfErr_t expected;
    omfInt32 matches;
  } cases[] = {
      {"short chain", 3, false, OM_ERR_NONE, 3},
      {"loop", 3, true, OM_ERR_NONE, 3},
      {"chain past any real nesting", 1100, false, OM_ERR_TRAVERSAL_FAILED, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<omfObject_t> chain(c.length);
    for (omfObject_t& o : chain) {
      ASSERT_EQ(omfsObjectNew(file, "ATTB", &o), OM_ERR_NONE);
    }
    for (int i = 0; i + 1 < c.length; i++) {
      ASSERT_EQ(omfsWriteObjRef(file, chain[i], 14, chain[i + 1]), OM_ERR_NONE);
    }
    if (c.loop) {
      ASSERT_EQ(omfsWriteObjRef(file, chain.back(), 14, chain.front()), OM_ERR_NONE);
    }
    // Starts at -1 so that the 0 expected of the chain of 1100 has to be written by the call even
    // though it fails. In the loop, the count of 3 means that each object is met once.
    omfInt32 matches = -1;
    EXPECT_EQ(omfiMobMatchAndExecute(
                  file, chain.front(), 0, ReturnBoolTrue, nullptr,
                  [](omfHdl_t, omfObject_t, omfInt32, void*) { return omfErr_t(OM_ERR_NONE); },
                  nullptr, &matches),
              c.expected);
    EXPECT_EQ(matches, c.matches);
  }
}

TEST_F(ObjectIteratorsTest, RefusedSteps) {
  Create(kOmfRev1x);
  omfObject_t head = nullptr, clip = nullptr;
  ASSERT_EQ(omfsGetHeadObject(file, &head), OM_ERR_NONE);
  ASSERT_EQ(omfsObjectNew(file, "CLIP", &clip), OM_ERR_NONE);
  omfProperty_t prop = 0;
  omfType_t type = 0;
  omfObject_t object = nullptr;
  auto propertyStep = [&](omfIterHdl_t it, omfObject_t o) {
    return omfiGetNextProperty(it, o, &prop, &type);
  };
  // Takes an object it ignores, so both kinds of step share one signature and fit the step field
  // of the table.
  auto objectStep = [&](omfIterHdl_t it, omfObject_t) { return omfiGetNextObject(it, &object); };
  auto exhaust = [&](omfIterHdl_t it, auto step) {
    while (step(it, clip) == OM_ERR_NONE) {
    }
  };
  using Step = std::function<omfErr_t(omfIterHdl_t, omfObject_t)>;
  // Each row puts a fresh iterator in some state with prepare, when there is one, then takes one
  // step that must be refused. The end of a walk outranks the object check: another object gives
  // OM_ERR_INVALID_OBJECT in mid-walk but OM_ERR_NO_MORE_OBJECTS after the last.
  const struct {
    const char* name;
    std::function<void(omfIterHdl_t)> prepare;
    Step step;
    omfObject_t object;
    omfErr_t expected;
  } cases[] = {
      {"property step, no object", nullptr, propertyStep, nullptr, OM_ERR_NULL_OBJ},
      {"property step on another object", [&](omfIterHdl_t it) { propertyStep(it, clip); },
       propertyStep, head, OM_ERR_INVALID_OBJECT},
      {"property step on an object walk", [&](omfIterHdl_t it) { objectStep(it, nullptr); },
       propertyStep, clip, OM_ERR_WRONG_ITER_KIND},
      {"object step on a property walk", [&](omfIterHdl_t it) { propertyStep(it, clip); },
       objectStep, nullptr, OM_ERR_WRONG_ITER_KIND},
      {"property step on a mob walk",
       [&](omfIterHdl_t it) {
         omfMobObj_t mob = nullptr;
         omfiGetNextMob(it, nullptr, &mob);
       },
       propertyStep, clip, OM_ERR_WRONG_ITER_KIND},
      {"property step after the last", [&](omfIterHdl_t it) { exhaust(it, propertyStep); },
       propertyStep, clip, OM_ERR_NO_MORE_OBJECTS},
      {"after the last, another object", [&](omfIterHdl_t it) { exhaust(it, propertyStep); },
       propertyStep, head, OM_ERR_NO_MORE_OBJECTS},
      {"object step after the last", [&](omfIterHdl_t it) { exhaust(it, objectStep); }, objectStep,
       nullptr, OM_ERR_NO_MORE_OBJECTS},
      {"property step without outputs", nullptr,
       [](omfIterHdl_t it, omfObject_t o) { return omfiGetNextProperty(it, o, nullptr, nullptr); },
       clip, OM_ERR_NULL_PARAM},
      {"object step without output", nullptr,
       [](omfIterHdl_t it, omfObject_t) { return omfiGetNextObject(it, nullptr); }, nullptr,
       OM_ERR_NULL_PARAM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    omfIterHdl_t iter = nullptr;
    ASSERT_EQ(omfiIteratorAlloc(file, &iter), OM_ERR_NONE);
    if (c.prepare) c.prepare(iter);
    EXPECT_EQ(c.step(iter, c.object), c.expected);
    // A cleared iterator walks again from the start, of either kind.
    ASSERT_EQ(omfiIteratorClear(file, iter), OM_ERR_NONE);
    // A property step works even where the iterator had been walking objects or mobs, and it
    // starts at the class property, 1.
    EXPECT_EQ(propertyStep(iter, clip), OM_ERR_NONE);
    EXPECT_EQ(prop, 1);
    EXPECT_EQ(omfiIteratorDispose(file, iter), OM_ERR_NONE);
  }

  // Handles that are not iterators.
  omfIterRec stale;
  // A null handle and a record that omfiIteratorAlloc never set up: both must give an error code,
  // and the object output must be null afterwards.
  for (omfIterHdl_t bad : {static_cast<omfIterHdl_t>(nullptr), &stale}) {
    EXPECT_EQ(omfiGetNextProperty(bad, clip, &prop, &type), OM_ERR_BAD_ITER_HDL);
    EXPECT_EQ(omfiGetNextObject(bad, &object), OM_ERR_BAD_ITER_HDL);
    EXPECT_EQ(object, nullptr);
  }
}

}  // namespace
