// The timeline check finds each broken rule in a timeline that is otherwise
// sound, and says where.
#include <gtest/gtest.h>

#include <functional>

#include "ModelTestSupport.h"
#include "model/NLLinkRegistry.h"
#include "model/NLNInputFilter.h"
#include "model/NLTransition.h"
#include "model/TimelineCheck.h"

namespace modeltest {
namespace {

class TimelineCheck : public ModelTest {
 public:
  // Also called by hand for each case below, so it empties the links and builds a new timeline;
  // harm done by one case must not reach the next.
  void SetUp() override {
    ModelTest::SetUp();
    links = NLLinkRegistry{};
    root = std::make_unique<NLNInputFilter>();
    root->SetEditRate(EditRate{30, 1});
    root->AddTracks(1, 1);
    root->AddTracks(1, 2);
    // Items count from 1: clip, transition, clip, filler, clip. The transition is 4 long and takes
    // 2 from the clip before it.
    Fill(*root->GetTrackSequence(1, 0), "C10 T4/2 C20 F5 C8");
    Fill(*root->GetTrackSequence(2, 0), "C30 C7");
  }
  NLComponent* Item(int32_t track, int32_t n) {
    return root->GetTrackSequence(track, 0)->GetNthComponent(n);
  }
  std::vector<std::string> Faults() { return FindTimelineFaults(*root, &links); }

  std::unique_ptr<NLNInputFilter> root;
  NLLinkRegistry links;
};

TEST_F(TimelineCheck, ASoundTimelineHasNoFaults) {
  links.Register(LinkID{1, 2}, Item(1, 1));
  links.Register(LinkID{1, 2}, Item(2, 1));
  EXPECT_TRUE(Faults().empty()) << DescribeTimelineFaults(Faults());
}

TEST_F(TimelineCheck, EachBrokenRuleIsFoundWhereItIs) {
  struct Case {
    const char* name;
    std::function<void(TimelineCheck&)> harm;
    const char* found;  // the start of the first fault
  };
  const Case cases[] = {
      {"a stale cached position", [](TimelineCheck& t) { t.Item(1, 4)->SetCachedPosition(3); },
       "track 1 row 0 item 4: is cached at 3"},
      {"an item at another rate",
       [](TimelineCheck& t) { t.Item(2, 2)->SetEditRate(EditRate{25, 1}); },
       "track 2 row 0 item 2: counts at 25/1"},
      {"a clip the transition does not shorten",
       [](TimelineCheck& t) {
         // Undoes the cut the transition made in the clip. Positions are then refreshed, so that
         // the missing cut is reported and not a stale cached position.
         t.Item(1, 1)->SetEffEndOff(0);
         t.root->GetTrackSequence(1, 0)->UpdatePositions();
       },
       "track 1 row 0 item 2: takes 2 from the clip before it"},
      {"a transition naming a clip that is not beside it",
       [](TimelineCheck& t) {
         // Item 5 is the clip after the filler; the transition's real neighbour is item 3.
         static_cast<NLTransition*>(t.Item(1, 2))->SetIncomingClip(t.Item(1, 5));
       },
       "track 1 row 0 item 2: names an incoming clip"},
      {"a clip cut short with no transition",
       [](TimelineCheck& t) {
         // A negative end offset shortens the clip: here 3 of its 7 frames go, with no transition
         // to account for them.
         t.Item(2, 2)->SetEffEndOff(-3);
         t.root->GetTrackSequence(2, 0)->UpdatePositions();
       },
       "track 2 row 0 item 2: ends 3 early"},
      {"a negative length", [](TimelineCheck& t) { t.Item(1, 4)->SetLengthCount(-1); },
       "track 1 row 0 item 4: has a negative length"},
      {"a linked clip the links do not hold",
       [](TimelineCheck& t) { t.Item(1, 3)->SetLinkID(LinkID{7, 7}); },
       "a linked clip is missing"},
      {"a clip held under an id it does not carry",
       [](TimelineCheck& t) {
         // Register also gives the clip its id, so the other id has to be set afterwards; the
         // links then still hold the clip under 5, 5.
         t.links.Register(LinkID{5, 5}, t.Item(2, 1));
         t.Item(2, 1)->SetLinkID(LinkID{6, 6});
       },
       "a clip is linked under an id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.harm(*this);
    auto faults = Faults();
    ASSERT_FALSE(faults.empty());
    // Searching back from position 0 can match only at the very start. Further faults may follow
    // the first and are not compared.
    EXPECT_EQ(faults[0].rfind(c.found, 0), 0u) << DescribeTimelineFaults(faults);
  }
}

}  // namespace
}  // namespace modeltest
