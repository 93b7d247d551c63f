/*
 * Exercises links between providers and dependents, the supervisor chain with its single command
 * target, and notice names that fix their payload type at compile time. Listener and Clerk append
 * what they hear to one global log, and the tests compare that log with the expected order, reason
 * and value. The fixture empties the log and resets the command target before each of its tests,
 * because both are global and would carry over. The typing rules are checked with static_asserts,
 * so breaking one stops the build rather than failing a run.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/CBureaucrat.h"
#include "foundation/CCollaborator.h"
#include "foundation/CTCLArray.h"
#include "foundation/CTask.h"
#include "foundation/ReasonCodes.h"
#include "FoundationTestSupport.h"

namespace {

// One notice as it was heard. The provider serves for comparing identity and must not be
// dereferenced, since the log can outlive the object, as it does when a command target is
// destroyed.
struct Heard {
  std::string who;
  const CCollaborator* provider = nullptr;
  long reason = 0;
  bool infoWasNull = false;
  long value = 0;
};

// Everyone writes into one shared log so the order across objects shows.
std::vector<Heard> gLog;

class Listener : public CCollaborator {
 public:
  explicit Listener(std::string name) : itsName(std::move(name)) {}
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override {
    // A null info is logged as value 0 without being read, so infoWasNull is what tells a missing
    // info from a real 0.
    gLog.push_back({itsName, provider, reason, info == nullptr, info ? NoticeLong(info) : 0});
    // The entry is already logged when the reaction runs, so a listener that unlinks itself here
    // still shows as told.
    if (onChange) onChange(provider);
  }
  std::function<void(CCollaborator*)> onChange;
  std::string itsName;
};

class Clerk : public CBureaucrat {
 public:
  Clerk(std::string name, CBureaucrat* supervisor)
      : CBureaucrat(supervisor), itsName(std::move(name)) {}
  void OnProviderChange(CCollaborator* provider, long reason, void* info) override {
    // NoticeLong gets the info even when it is null, unlike in Listener, so it has to answer 0 for
    // null.
    gLog.push_back({itsName, provider, reason, info == nullptr, NoticeLong(info)});
    // The base class still gets the notice with the provider unchanged, so this override only adds
    // the log entry.
    CBureaucrat::OnProviderChange(provider, reason, info);
  }
  // A refusal returns before the base class is asked, so the refusing object changes nothing. Each
  // flag blocks one direction only.
  bool BecomeCommandTarget(bool take) override {
    if (!take && refuseToLeave) return false;
    if (take && refuseToTake) return false;
    return CBureaucrat::BecomeCommandTarget(take);
  }
  std::string itsName;
  bool refuseToLeave = false;
  bool refuseToTake = false;
};

class CollaboratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    ResetCommandTarget();
  }
  // Runs after the test body's locals are destroyed, and also when a failed ASSERT leaves the body
  // early.
  void TearDown() override { ResetCommandTarget(); }

  // Reduces the log to who heard, in order, for tests where only sequence and count matter. A name
  // appears twice if it was told twice.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& h : gLog) names.push_back(h.who);
    return names;
  }
};

TEST_F(CollaboratorTest, DependentsReadZeroWhereTheSupervisorSeesNull) {
  Clerk boss("boss", nullptr);
  Clerk clerk("clerk", &boss);
  Listener a("a");
  a.AddDependency(&clerk);

  clerk.NotifyDependents(FOUR_CHAR("TEST"), nullptr);
  ASSERT_EQ(gLog.size(), 2u);
  // The supervisor hears first and gets the info exactly as given.
  EXPECT_EQ(gLog[0].who, "boss");
  EXPECT_TRUE(gLog[0].infoWasNull);
  EXPECT_EQ(gLog[0].value, 0);  // read through the null guard
  EXPECT_EQ(gLog[1].who, "a");
  // The dependent gets a pointer to a zero long in place of the null, so it can read the info
  // without a check.
  EXPECT_FALSE(gLog[1].infoWasNull);
  EXPECT_EQ(gLog[1].value, 0);

  gLog.clear();
  // With a real info nothing is replaced: supervisor and dependent both read 7.
  long position = 7;
  clerk.NotifyDependents(FOUR_CHAR("TEST"), &position);
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0].value, 7);
  EXPECT_EQ(gLog[1].value, 7);
}

// Dependents that change the list while they are told: each dependent still
// in the list when its turn comes is told exactly once.
TEST_F(CollaboratorTest, DependentsMayRelinkDuringANotice) {
  struct Case {
    const char* name;
    // Sets up the reactions of a, b, c (and d, linked by a reaction).
    std::function<void(Listener& a, Listener& b, Listener& c, Listener& d, CCollaborator& p)> react;
    std::vector<std::string> told;
  };
  const std::vector<Case> cases = {
      {"first removes itself",
       [](Listener& a, Listener&, Listener&, Listener&, CCollaborator& p) {
         // The reaction runs after this setup function has returned. That works because a and p
         // are references to objects of the loop body below, which are still alive then.
         a.onChange = [&](CCollaborator*) { a.RemoveDependency(&p); };
       },
       {"a", "b", "c"}},
      {"second removes the first",
       [](Listener& a, Listener& b, Listener&, Listener&, CCollaborator& p) {
         // With a gone, b and c move from places 2 and 3 to 1 and 2. A walk that simply stepped on
         // to place 3 would miss c.
         b.onChange = [&](CCollaborator*) { a.RemoveDependency(&p); };
       },
       {"a", "b", "c"}},
      {"first removes the second",
       [](Listener& a, Listener& b, Listener&, Listener&, CCollaborator& p) {
         // b was in the list when the notice began but leaves before its turn, so it is not told.
         a.onChange = [&](CCollaborator*) { b.RemoveDependency(&p); };
       },
       {"a", "c"}},
      {"first links a new one",
       [](Listener& a, Listener&, Listener&, Listener& d, CCollaborator& p) {
         // d joins behind c during the walk and still gets this notice, so the walk can't stop at
         // the three entries it began with.
         a.onChange = [&](CCollaborator*) { d.AddDependency(&p); };
       },
       {"a", "b", "c", "d"}},
      {"second removes everyone",
       [](Listener& a, Listener& b, Listener& c, Listener&, CCollaborator& p) {
         // Emptying the list in the middle of a notice also makes the provider drop it, so the
         // walk must not go on using the old list. c goes before its turn and hears nothing.
         b.onChange = [&](CCollaborator*) {
           a.RemoveDependency(&p);
           b.RemoveDependency(&p);
           c.RemoveDependency(&p);
         };
       },
       {"a", "b"}},
  };
  for (const auto& c : cases) {
    gLog.clear();
    CCollaborator provider;
    Listener a("a"), b("b"), cc("c"), d("d");
    // Dependents are told in the order they were linked, so these three lines fix the sequence the
    // cases expect.
    a.AddDependency(&provider);
    b.AddDependency(&provider);
    cc.AddDependency(&provider);
    c.react(a, b, cc, d, provider);
    provider.NotifyDependents(FOUR_CHAR("TEST"), nullptr);
    EXPECT_EQ(Names(), c.told) << c.name;
  }
}

TEST_F(CollaboratorTest, LinksAreMadeOnceAndListsLiveOnlyWhileFull) {
  CCollaborator provider;
  Listener a("a");
  a.AddDependency(&provider);
  // The second link is recognised as a duplicate, which is why both sides still count 1 below.
  a.AddDependency(&provider);
  ASSERT_NE(provider.Dependents(), nullptr);
  EXPECT_EQ(provider.Dependents()->GetCount(), 1);
  EXPECT_EQ(a.Providers()->GetCount(), 1);
  EXPECT_EQ(provider.Dependents()->GetBlockSize(), 3);

  a.RemoveDependency(&provider);
  // Removing the last link leaves null rather than an empty list on both sides, so callers must
  // check for null before using either.
  EXPECT_EQ(provider.Dependents(), nullptr);
  EXPECT_EQ(a.Providers(), nullptr);
  a.RemoveDependency(&provider);  // absent: nothing happens

  // Linking again after the lists are gone builds new ones, and a is told once, with no leftover
  // from the earlier links.
  a.AddDependency(&provider);
  provider.NotifyDependents(FOUR_CHAR("TEST"), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));

  // A copy starts without links, and the original keeps its own.
  Listener copy(a);
  EXPECT_EQ(copy.Providers(), nullptr);
  // A count of 1 shows that the provider was not given the copy as a dependent either.
  EXPECT_EQ(provider.Dependents()->GetCount(), 1);
}

TEST_F(CollaboratorTest, DestroyingEitherSideUnlinksBoth) {
  CCollaborator keeper;
  Listener a("a"), b("b");
  {
    CCollaborator provider;
    a.AddDependency(&provider);
    b.AddDependency(&provider);
    // The second provider keeps a's list alive, so the test can see that only the dead provider's
    // entry was removed.
    a.AddDependency(&keeper);
  }
  EXPECT_EQ(b.Providers(), nullptr);
  ASSERT_NE(a.Providers(), nullptr);
  EXPECT_EQ(a.Providers()->GetCount(), 1);
  // Items are numbered from 1, so with a count of 1 this is the sole remaining provider.
  EXPECT_EQ(a.Providers()->GetItem(1), &keeper);

  {
    // The same from the other side: a dependent that dies takes itself out of its provider's list,
    // bringing the count from 2 back to 1.
    Listener dependent("gone");
    dependent.AddDependency(&keeper);
    EXPECT_EQ(keeper.Dependents()->GetCount(), 2);
  }
  ASSERT_NE(keeper.Dependents(), nullptr);
  EXPECT_EQ(keeper.Dependents()->GetCount(), 1);
  // Sending after the death shows that the provider no longer tries to reach the destroyed
  // dependent.
  keeper.NotifyDependents(FOUR_CHAR("TEST"), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"a"}));
}

TEST_F(CollaboratorTest, NoticesClimbTheChainNamingTheLowestProvider) {
  Clerk top("top", nullptr);
  Clerk middle("middle", &top);
  Clerk bottom("bottom", &middle);
  Listener watcher("watcher");
  watcher.AddDependency(&bottom);

  bottom.NotifyDependents(FOUR_CHAR("TEST"), nullptr);
  EXPECT_EQ(Names(), (std::vector<std::string>{"middle", "top", "watcher"}));
  // top also sees bottom as the provider, not middle, so a supervisor can tell where a notice
  // began however far it climbed.
  for (const auto& h : gLog) EXPECT_EQ(h.provider, &bottom) << h.who;
}

TEST_F(CollaboratorTest, CommandTargetMovesWithAnnouncements) {
  Clerk app("app", nullptr);
  Clerk window("window", &app);
  // Without a supervisor, view's announcements reach only its dependent b.
  Clerk view("view", nullptr);
  Listener a("a"), b("b");
  a.AddDependency(&window);
  b.AddDependency(&view);

  EXPECT_TRUE(window.BecomeCommandTarget(true));
  EXPECT_EQ(CommandTarget(), &window);
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0].who, "app");
  EXPECT_EQ(gLog[1].who, "a");
  EXPECT_EQ(gLog[1].reason, kReasonBecameTarget);

  // Asking for a role already held succeeds, but must not announce it a second time.
  gLog.clear();
  EXPECT_TRUE(window.BecomeCommandTarget(true));  // already the target
  EXPECT_TRUE(gLog.empty());

  // The old target resigns before the new one announces.
  EXPECT_TRUE(view.BecomeCommandTarget(true));
  EXPECT_EQ(CommandTarget(), &view);
  // app and a hear window resign, then b hears view take over. view has no supervisor, so its
  // announcement adds one entry, making three.
  ASSERT_EQ(gLog.size(), 3u);
  EXPECT_EQ(gLog[1].who, "a");
  EXPECT_EQ(gLog[1].reason, kReasonResignedTarget);
  EXPECT_EQ(gLog[2].who, "b");
  EXPECT_EQ(gLog[2].reason, kReasonBecameTarget);

  // An old target that refuses keeps the role; nothing is announced.
  gLog.clear();
  Clerk other("other", nullptr);
  Listener c("c");
  c.AddDependency(&other);
  view.refuseToLeave = true;
  EXPECT_FALSE(other.BecomeCommandTarget(true));
  EXPECT_EQ(CommandTarget(), &view);
  EXPECT_TRUE(gLog.empty());
  view.refuseToLeave = false;
}

TEST_F(CollaboratorTest, ADestroyedTargetHandsTheRoleUp) {
  Clerk app("app", nullptr);
  Listener a("a");
  a.AddDependency(&app);
  {
    // A plain CBureaucrat logs nothing itself, so the entries checked below come from app and a
    // alone.
    CBureaucrat window(&app);
    EXPECT_TRUE(window.BecomeCommandTarget(true));
    // Drops the entries from taking the role. What is checked below comes from the destructor at
    // the closing brace.
    gLog.clear();
  }
  EXPECT_EQ(CommandTarget(), &app);
  // The dying window resigns (its supervisor hears it), then the app announces.
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[0].who, "app");
  EXPECT_EQ(gLog[0].reason, kReasonResignedTarget);
  // a depends on app and not on the window, so it hears only that app took the role.
  EXPECT_EQ(gLog[1].who, "a");
  EXPECT_EQ(gLog[1].reason, kReasonBecameTarget);

  {
    // With no supervisor to hand the role to, destruction leaves no command target at all.
    CBureaucrat orphan(nullptr);
    orphan.BecomeCommandTarget(true);
  }
  EXPECT_EQ(CommandTarget(), nullptr);

  // A supervisor that will not take the role must not leave the role with
  // the destroyed object.
  Clerk shy("shy", nullptr);
  shy.refuseToTake = true;
  {
    CBureaucrat window(&shy);
    window.BecomeCommandTarget(true);
  }
  EXPECT_EQ(CommandTarget(), nullptr);
}

// Stands at the top of a chain and records the requests that reach it. It takes ownership of
// posted tasks, and leaves RelayQueryB to the base class so that the default answer can be seen.
class Desk : public CBureaucrat {
 public:
  void PostTask(CTask* task) override { tasks.emplace_back(task); }
  void DoCommand(long command) override { calls.push_back("command " + std::to_string(command)); }
  void RelayCallB(long a, long b, long c) override {
    calls.push_back("B " + std::to_string(a + b + c));
  }
  bool RelayQueryA() override { return true; }
  std::vector<std::unique_ptr<CTask>> tasks;
  std::vector<std::string> calls;
};

// Counts its destruction in an int owned by the caller, which must outlive the task.
struct CountedTask : CTask {
  explicit CountedTask(int* deaths) : itsDeaths(deaths) {}
  ~CountedTask() override { ++*itsDeaths; }
  int* itsDeaths;
};

TEST_F(CollaboratorTest, RequestsReachTheTopOfTheChain) {
  // Counted first: the desk deletes the task it still holds when it goes.
  int deaths = 0;
  Desk desk;
  CBureaucrat middle(&desk);
  CBureaucrat bottom(&middle);
  auto* task = new CountedTask(&deaths);
  bottom.PostTask(task);
  bottom.DoCommand(57600);
  // The desk sums the arguments, so "B 6" from 1 + 2 + 3 shows that all three travelled up.
  bottom.RelayCallB(1, 2, 3);
  ASSERT_EQ(desk.tasks.size(), 1u);
  EXPECT_EQ(desk.tasks[0].get(), task);
  EXPECT_EQ(desk.calls, (std::vector<std::string>{"command 57600", "B 6"}));
  EXPECT_TRUE(bottom.RelayQueryA());
  // Desk overrides RelayQueryA but not this one, so the default false comes back even with a full
  // chain above.
  EXPECT_FALSE(bottom.RelayQueryB());

  // With nobody above, the queries answer false and a posted task is not lost.
  CBureaucrat alone(nullptr);
  EXPECT_FALSE(alone.RelayQueryA());
  alone.DoCommand(1);
  alone.PostTask(new CountedTask(&deaths));
  // The task nobody took is already deleted. The count is 1 and not 2 because the desk still holds
  // its own.
  EXPECT_EQ(deaths, 1);
}

}  // namespace

namespace {

struct RowNotice {
  long row = 0;
};
// Has the same member as RowNotice on purpose: payloads must be told apart by type, not by layout.
struct OtherNotice {
  long row = 0;
};
struct DerivedRowNotice : RowNotice {};
// A const payload is one that dependents may only read; a payload without const is one they may
// write an answer into. A void name carries none.
constexpr NoticeName<const RowNotice> kNoticeRowSample{9101};
constexpr NoticeName<OtherNotice> kNoticeAnswerSample{9102};
constexpr NoticeName<void> kNoticePlainSample{9103};

// Turns a call that would not compile into a plain false, so forbidden pairings can be asserted.
template <class Name, class Info>
concept Sendable = requires(CCollaborator sender, Name name, Info* info) {
  sender.NotifyDependents(name, info);
};

// A named notice goes out only with its own payload, and a dependent reads
// it as that type.
static_assert(Sendable<decltype(kNoticeRowSample), RowNotice>);
// A read-only payload accepts const and writable pointers, and also a derived type, since each
// converts to const RowNotice*.
static_assert(Sendable<decltype(kNoticeRowSample), const RowNotice>);
static_assert(Sendable<decltype(kNoticeRowSample), DerivedRowNotice>);
static_assert(!Sendable<decltype(kNoticeRowSample), OtherNotice>);
static_assert(!Sendable<decltype(kNoticeRowSample), long>);
// An untyped pointer is refused too, otherwise any payload could slip in through void*.
static_assert(!Sendable<decltype(kNoticeRowSample), void>);
static_assert(Sendable<decltype(kNoticeAnswerSample), OtherNotice>);
static_assert(!Sendable<decltype(kNoticeAnswerSample), const OtherNotice>);  // it is answered
static_assert(!Sendable<decltype(kNoticePlainSample), long>);
static_assert(std::is_same_v<decltype(NoticePayload<kNoticeRowSample>(0, static_cast<void*>(nullptr))),
                             const RowNotice*>);

// The receiving side: a name fixes its payload type at compile time, so a
// receiver that reads one notice's info as another's payload type, or a
// read-only payload as writable, or lists names of different payloads
// together, does not compile.
constexpr NoticeName<const RowNotice> kNoticeOtherRowSample{9104};
static_assert(std::is_same_v<NoticeTraits<kNoticeRowSample>::Payload, const RowNotice>);
static_assert(std::is_same_v<NoticeTraits<kNoticeAnswerSample>::Payload, OtherNotice>);
static_assert(NoticeTraits<kNoticeRowSample>::number == 9101);
// Tests what type a receiver may store the returned pointer as, which is where a wrong payload
// type or a dropped const would show.
template <auto Name, class As>
concept ReadableAs = requires(long reason, void* info) {
  { NoticePayload<Name>(reason, info) } -> std::convertible_to<As*>;
};
static_assert(ReadableAs<kNoticeRowSample, const RowNotice>);
static_assert(!ReadableAs<kNoticeRowSample, const OtherNotice>);
static_assert(!ReadableAs<kNoticeAnswerSample, const RowNotice>);
static_assert(!ReadableAs<kNoticeRowSample, RowNotice>);
// Several names may share one read only when their payload type is the same, because the result
// has a single pointer type.
template <auto... Names>
concept ReadTogether = requires(long reason, void* info) { NoticePayload<Names...>(reason, info); };
static_assert(ReadTogether<kNoticeRowSample, kNoticeOtherRowSample>);
static_assert(!ReadTogether<kNoticeRowSample, kNoticeAnswerSample>);
template <auto Name>
concept ReadableFromReadOnly = requires(long reason, const void* info) { NoticePayload<Name>(reason, info); };
static_assert(ReadableFromReadOnly<kNoticeRowSample>);
static_assert(!ReadableFromReadOnly<kNoticeAnswerSample>);  // its dependents write the answer

}  // namespace

TEST_F(CollaboratorTest, NamedNoticesCarryTheirPayloadToDependents) {
  Listener provider("provider"), dependent("dependent");
  dependent.AddDependency(&provider);
  long heardRow = -1;
  OtherNotice* answered = nullptr;
  struct Reader : CCollaborator {
    // Must be set before the first notice arrives, because calling an empty std::function throws.
    std::function<void(long, void*)> heard;
    void OnProviderChange(CCollaborator*, long reason, void* info) override { heard(reason, info); }
  } reader;
  reader.AddDependency(&provider);
  reader.heard = [&](long reason, void* info) {
    switch (reason) {
      case kNoticeRowSample:
        // Inside its own case the number matches and the sender passed a row, so the result is not
        // null and may be dereferenced.
        heardRow = NoticePayload<kNoticeRowSample>(reason, info)->row;
        break;
      case kNoticeAnswerSample:
        answered = NoticePayload<kNoticeAnswerSample>(reason, info);
        // The payload is the sender's own object, so this 7 is in answer.row once NotifyDependents
        // returns.
        answered->row = 7;
        break;
      default:
        break;
    }
  };
  const RowNotice row{4};
  provider.NotifyDependents(kNoticeRowSample, &row);
  OtherNotice answer;
  provider.NotifyDependents(kNoticeAnswerSample, &answer);
  provider.NotifyDependents(kNoticePlainSample, nullptr);
  EXPECT_EQ(heardRow, 4);
  EXPECT_EQ(answered, &answer);
  EXPECT_EQ(answer.row, 7);
  // Three notices give three entries because only dependent logs: Reader keeps no log, and the
  // sender is not its own dependent.
  ASSERT_EQ(gLog.size(), 3u);
  EXPECT_EQ(gLog[2].reason, kNoticePlainSample);
  EXPECT_EQ(gLog[2].value, 0) << "a named notice without info still reaches them as a 0";
}

// A payload is handed over only under its own notice's number: read
// through another notice's name, another notice's info is null.
TEST(NoticePayloads, AreReadOnlyUnderTheirOwnNotice) {
  const RowNotice row{4};
  OtherNotice answer;
  EXPECT_EQ(NoticePayload<kNoticeRowSample>(kNoticeRowSample, &row), &row);
  EXPECT_EQ(NoticePayload<kNoticeRowSample>(kNoticeAnswerSample, &answer), nullptr);
  // The cast is needed because a writable payload can't be read from a const pointer. Nothing is
  // written, since the number doesn't match and the result is null.
  EXPECT_EQ(NoticePayload<kNoticeAnswerSample>(kNoticeRowSample, const_cast<RowNotice*>(&row)), nullptr);
  EXPECT_EQ(NoticePayload<kNoticeAnswerSample>(kNoticeAnswerSample, &answer), &answer);
  // Names read together: the info under any of them, nothing under another.
  EXPECT_EQ((NoticePayload<kNoticeRowSample, kNoticeOtherRowSample>(kNoticeOtherRowSample, &row)), &row);
  // The pointer is the same row as above, but 9103 is the number of neither name, so the number
  // alone decides.
  EXPECT_EQ((NoticePayload<kNoticeRowSample, kNoticeOtherRowSample>(kNoticePlainSample, &row)), nullptr);
}
