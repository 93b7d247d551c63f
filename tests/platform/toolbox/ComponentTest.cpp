/*
 * Exercises the component registry from registration and lookup through open, call and close,
 * using small entry functions in place of real components. A test registers an entry with Add,
 * opens an instance, and calls it by selector; the registry passes the call record and the
 * instance's storage to the entry. Adder records what it received in the global gCount, so a test
 * can check both the returned value and what reached the component. The registry is one shared
 * object, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "toolbox/ComponentRegistry.h"

namespace {

using toolbox::ComponentRegistry;
using toolbox::ComponentResource;

// A test component: adds (1), reports an error through the services (2),
// throws (3), calls another component from inside a call (4), answers
// can-do for its selectors and capability 20004 with a count.
struct Counter {
  int opens = 0;
  int closes = 0;
  MQComponentCall lastCall{};
  // Holds the storage pointer of the latest call, so a test can compare it with what the registry
  // reports for that instance.
  void* lastStorage = nullptr;
};
// Shared by all Adder instances, unlike Storage. It is a global because an entry is a plain
// function and has nowhere else to report to.
Counter gCount;

// Per-instance state: allocated on open, freed on close, and handed back to Adder on the calls
// between.
struct Storage {
  int64_t total = 0;
};

// The call is recorded before the switch, so even a selector that throws or is unknown leaves its
// trace. On open, params[0] is the address of the slot that receives the new Storage; later calls
// get that pointer back as the storage argument.
int32_t Adder(MQComponentCall* call, void* storage) {
  gCount.lastCall = *call;
  gCount.lastStorage = storage;
  switch (call->selector) {
    case kMQOpen:
      ++gCount.opens;
      *reinterpret_cast<void**>(call->params[0]) = new Storage();
      return 0;
    case kMQClose:
      ++gCount.closes;
      delete static_cast<Storage*>(storage);
      return 0;
    case kMQCanDo:
      // Here params[0] is the selector being asked about, not an argument to add. Any nonzero
      // answer means yes, and 20004 shows that the number itself reaches the caller.
      switch (call->params[0]) {
        case 1:
        case 2:
        case 3:
        case 4:
          return 1;
        case 20004:
          return 5;
        default:
          return 0;
      }
    case kMQVersion:
      return 0x00020001;
    case 1: {
      // The sum accumulates over the life of the instance: {2, -5} returns -3, and a following
      // {10, 0} returns 7.
      auto* s = static_cast<Storage*>(storage);
      s->total += call->params[0] + call->params[1];
      return int32_t(s->total);
    }
    case 2:
      // Returns 0 although an error was set, so the caller learns of -50 only by asking for the
      // instance error.
      call->cm->setInstanceError(call->instance, -50);
      return 0;
    case 3:
      throw std::runtime_error("boom");
    case 4: {  // open, use and close another component while this call runs
      // params[0] carries a Component cast to an integer. The new instance has its own Storage
      // starting at 0, so {20, 22} returns 42 whatever this instance has summed so far.
      ComponentInstance other = OpenComponent(reinterpret_cast<Component>(call->params[0]));
      if (!other) return -1;
      int32_t r = CallComponent(other, 1, {20, 22});
      CloseComponent(other);
      return r;
    }
    default:
      return kMQBadSelector;
  }
}

// Knows nothing, not even can-do.
int32_t Mute(MQComponentCall* call, void* storage) {
  // Open must succeed or no instance would exist to question. It stores nothing, so instances of
  // this component have no storage of their own.
  if (call->selector == kMQOpen || call->selector == kMQClose) return 0;
  return kMQBadSelector;
}

// Fails every open with -108, the value of memFullErr, and accepts every other selector.
int32_t Refuser(MQComponentCall* call, void*) { return call->selector == kMQOpen ? -108 : 0; }

// Gives each test an empty registry and zeroed counters.
class ComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reset comes before the counters are cleared, because it closes instances still open, and
    // those closes would otherwise be counted in the new test.
    ComponentRegistry::Instance().Reset();
    gCount = Counter{};
  }
  void TearDown() override { ComponentRegistry::Instance().Reset(); }

  // Registers a component from its bare fields. Adder is the default entry, so only tests that
  // need other behaviour name one.
  static Component Add(OSType type, OSType sub, OSType maker, uint32_t flags, const char* name,
                       MQComponentEntry entry = Adder) {
    ComponentResource r;
    r.type = type;
    r.subtype = sub;
    r.manufacturer = maker;
    r.flags = flags;
    r.name = name;
    return ComponentRegistry::Instance().Register(r, entry);
  }
};

// A zero type, subtype or manufacturer matches anything. Flags are compared only in the bits the
// mask selects, so a zero mask ignores them.
TEST_F(ComponentTest, FindByDescriptionWithMasks) {
  const OSType imdc = FOUR_CHAR("imdc"), spit = FOUR_CHAR("spit"), noxs = FOUR_CHAR("Noxs");
  Component dvc = Add(imdc, FOUR_CHAR("dvc "), noxs, 0, "DV NTSC");
  Component dvcp = Add(imdc, FOUR_CHAR("dvcp"), noxs, 0, "DV PAL");
  Component jpeg = Add(imdc, FOUR_CHAR("jpeg"), FOUR_CHAR("MNTQ"), 0, "JPEG");
  Component mov = Add(spit, FOUR_CHAR("MooV"), FOUR_CHAR("MNTQ"), 0x30, "Movie");  // file + dialog
  Component wav = Add(spit, FOUR_CHAR("WAVE"), FOUR_CHAR("MNTQ"), 0x10, "Wave");   // file only
  struct Case {
    // The fields are type, subtype, manufacturer, flags and flags mask. With flags 0x00 and mask
    // 0x20, Movie (0x30) is left out since 0x30 & 0x20 is 0x20, while Wave (0x10) gives 0 and
    // matches.
    ComponentDescription looking;
    std::vector<Component> found;
  } cases[] = {
      {{imdc, FOUR_CHAR("dvcp"), noxs, 0, 0}, {dvcp}},
      {{imdc, 0, 0, 0, 0}, {dvc, dvcp, jpeg}},
      {{imdc, 0, noxs, 0, 0}, {dvc, dvcp}},
      {{0, 0, FOUR_CHAR("MNTQ"), 0, 0}, {jpeg, mov, wav}},
      {{spit, 0, 0, 0x10, 0x10}, {mov, wav}},
      {{spit, 0, 0, 0x30, 0x30}, {mov}},
      {{spit, 0, 0, 0x00, 0x20}, {wav}},  // bit 5 must be clear
      {{FOUR_CHAR("clok"), 0, 0, 0, 0}, {}},
      {{}, {dvc, dvcp, jpeg, mov, wav}},
  };
  for (const Case& c : cases) {
    std::vector<Component> found;
    // A null start begins the search and each result is the start of the next one. The comparison
    // below is of ordered vectors, so matches must come in registration order.
    for (Component at = FindNextComponent(nullptr, &c.looking); at;
         at = FindNextComponent(at, &c.looking))
      found.push_back(at);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(CountComponents(&c.looking), long(c.found.size()));
  }
  EXPECT_EQ(ComponentRegistry::Instance().FindByName(spit, FOUR_CHAR("MNTQ"), "Wave"), wav);
  // Names are compared with case.
  EXPECT_EQ(ComponentRegistry::Instance().FindByName(spit, FOUR_CHAR("MNTQ"), "wave"), nullptr);
  // A start value that is not a registered component ends the search with null, even with no
  // description to filter by.
  EXPECT_EQ(FindNextComponent(reinterpret_cast<Component>(uintptr_t(12345)), nullptr), nullptr);
}

// Type, subtype, manufacturer and name together identify a component: registering the same four
// again returns the existing one, and a different name makes a new one.
TEST_F(ComponentTest, RegistrationRules) {
  Component first = Add(FOUR_CHAR("imdc"), FOUR_CHAR("dvc "), FOUR_CHAR("Noxs"), 0, "DV");
  EXPECT_EQ(Add(FOUR_CHAR("imdc"), FOUR_CHAR("dvc "), FOUR_CHAR("Noxs"), 0, "DV", Refuser), first);
  EXPECT_NE(Add(FOUR_CHAR("imdc"), FOUR_CHAR("dvc "), FOUR_CHAR("Noxs"), 0, "DV 2"), first);
  ComponentResource other;
  other.type = FOUR_CHAR("NLFI");
  other.abiMajor = 2;  // another call interface
  EXPECT_EQ(ComponentRegistry::Instance().Register(other, Adder), nullptr);
  other.abiMajor = 1;
  EXPECT_EQ(ComponentRegistry::Instance().Register(other, nullptr), nullptr);

  ComponentInstance ci = OpenComponent(first);
  ASSERT_NE(ci, nullptr);  // the first entry was kept, not the refuser
  // Starts at size 0; GetComponentInfo has to resize it to hold the name.
  Handle name = NewHandle(0);
  ComponentDescription cd;
  // An open instance, cast to Component, is accepted where a component is expected.
  ASSERT_EQ(GetComponentInfo(reinterpret_cast<Component>(ci), &cd, name, nullptr, nullptr), noErr);
  EXPECT_EQ(cd.componentSubType, FOUR_CHAR("dvc "));
  ASSERT_EQ(GetHandleSize(name), 3);
  // The name comes back as a length byte and two characters. The literal is split because D is a
  // hex digit, and "\x02DV" would be read as one longer escape.
  EXPECT_EQ(std::string(*name, 3), std::string("\x02"
                                               "DV"));
  DisposeHandle(name);
  SetComponentRefcon(first, 77);
  EXPECT_EQ(GetComponentRefcon(first), 77);
  CloseComponent(ci);
  EXPECT_EQ(GetComponentInfo(nullptr, &cd, nullptr, nullptr, nullptr), invalidComponentID);
}

// Follows two instances of one component to show that their storage is separate and that a closed
// instance is refused afterwards.
TEST_F(ComponentTest, OpenCallClose) {
  Component c = Add(FOUR_CHAR("test"), FOUR_CHAR("add "), FOUR_CHAR("MNTQ"), 0, "Adder");
  ComponentInstance a = nullptr, b = nullptr;
  ASSERT_EQ(OpenAComponent(c, &a), noErr);
  ASSERT_EQ(OpenAComponent(c, &b), noErr);
  EXPECT_NE(a, b);
  EXPECT_EQ(ComponentRegistry::Instance().OpenInstanceCount(c), 2);

  EXPECT_EQ(CallComponent(a, 1, {2, -5}), -3);
  // Two parameters of 8 bytes each.
  EXPECT_EQ(gCount.lastCall.paramBytes, 16);
  EXPECT_EQ(gCount.lastCall.abiVersion, MQ_ABI_VERSION);
  EXPECT_EQ(gCount.lastCall.instance, a);
  EXPECT_EQ(gCount.lastStorage, GetComponentInstanceStorage(a));
  EXPECT_EQ(CallComponent(a, 1, {10, 0}), 7);  // storage kept per instance
  EXPECT_EQ(CallComponent(b, 1, {1, 1}), 2);
  intptr_t nine[9] = {};
  // Nine parameters are more than a call accepts, and the registry answers paramErr.
  EXPECT_EQ(ComponentRegistry::Instance().Call(a, 1, nine, 9), paramErr);
  EXPECT_EQ(GetComponentVersion(a), 0x00020001);
  // Adder returns kMQBadSelector, which callers see as badComponentSelector.
  EXPECT_EQ(CallComponent(a, 99, {}), badComponentSelector);
  EXPECT_EQ(CallComponent(a, 3, {}), componentCallFailedErr);  // the throw stops at the registry

  EXPECT_EQ(CloseComponent(a), noErr);
  EXPECT_EQ(CallComponent(a, 1, {1, 1}), badComponentInstance);
  // The two close calls report a stale instance differently: CloseComponent gives
  // invalidComponentID, the registry's own Close gives badComponentInstance.
  EXPECT_EQ(CloseComponent(a), invalidComponentID);
  EXPECT_EQ(ComponentRegistry::Instance().Close(a), badComponentInstance);
  EXPECT_EQ(GetComponentInstanceStorage(a), nullptr);

  // Calls may nest: a component opens and calls another while it runs.
  EXPECT_EQ(CallComponent(b, 4, {intptr_t(c)}), 42);
  EXPECT_EQ(CloseComponent(b), noErr);
  // Instances a and b, plus the one opened inside selector 4.
  EXPECT_EQ(gCount.opens, 3);
  EXPECT_EQ(gCount.closes, 3);
}

TEST_F(ComponentTest, DefaultComponentsAndRefusals) {
  Add(FOUR_CHAR("scdi"), FOUR_CHAR("imag"), FOUR_CHAR("MNTQ"), 0, "Standard compression");
  Component refuses =
      Add(FOUR_CHAR("clok"), FOUR_CHAR("micr"), FOUR_CHAR("appl"), 0, "Clock", Refuser);
  ComponentInstance ci = OpenDefaultComponent(FOUR_CHAR("scdi"), FOUR_CHAR("imag"));
  ASSERT_NE(ci, nullptr);
  CloseComponent(ci);
  EXPECT_EQ(OpenDefaultComponent(FOUR_CHAR("scdi"), FOUR_CHAR("nope")), nullptr);
  EXPECT_EQ(OpenADefaultComponent(FOUR_CHAR("scdi"), FOUR_CHAR("nope"), &ci), invalidComponentID);
  EXPECT_EQ(OpenAComponent(refuses, &ci), memFullErr);
  // A refused open must leave null in the caller's variable and, as checked next, no instance
  // counted against the component.
  EXPECT_EQ(ci, nullptr);
  EXPECT_EQ(ComponentRegistry::Instance().OpenInstanceCount(refuses), 0);
  EXPECT_EQ(OpenComponent(reinterpret_cast<Component>(uintptr_t(1))), nullptr);
}

TEST_F(ComponentTest, CanDoAnswers) {
  Component c = Add(FOUR_CHAR("NLFI"), FOUR_CHAR("1INP"), FOUR_CHAR("MNTQ"), 0, "Effect");
  Component mute = Add(FOUR_CHAR("NLFI"), FOUR_CHAR("TRNS"), FOUR_CHAR("MNTQ"), 0, "Mute", Mute);
  ComponentInstance ci = OpenComponent(c), quiet = OpenComponent(mute);
  struct Case {
    ComponentInstance ci;
    int16_t selector;
    ComponentResult answer;
  } cases[] = {
      {ci, 1, 1},     {ci, 4, 1},  {ci, 20004, 5},
      {ci, 20005, 0}, {ci, 77, 0}, {quiet, 1, 0},  // a component without can-do answers no
  };
  for (const Case& k : cases)
    EXPECT_EQ(ComponentFunctionImplemented(k.ci, k.selector), k.answer) << k.selector;
  CloseComponent(ci);
  CloseComponent(quiet);
  // A closed instance gives an error code here, not the 0 that means "not implemented".
  EXPECT_EQ(ComponentFunctionImplemented(ci, 1), badComponentInstance);
}

TEST_F(ComponentTest, InstanceErrors) {
  Component c = Add(FOUR_CHAR("test"), FOUR_CHAR("add "), FOUR_CHAR("MNTQ"), 0, "Adder");
  ComponentInstance ci = OpenComponent(c);
  EXPECT_EQ(GetComponentInstanceError(ci), 0);
  EXPECT_EQ(CallComponent(ci, 2, {}), 0);
  EXPECT_EQ(GetComponentInstanceError(ci), -50);  // "0 means look at the instance's error"
  // Asked twice on purpose: reading the error does not clear it.
  EXPECT_EQ(GetComponentInstanceError(ci), -50);
  CallComponent(ci, 1, {0, 0});
  EXPECT_EQ(GetComponentInstanceError(ci), 0);  // each call starts clean
  SetComponentInstanceError(ci, 3703);
  EXPECT_EQ(GetComponentInstanceError(ci), 3703);
  CloseComponent(ci);
  // Once closed, the instance reports 0, not the 3703 set before.
  EXPECT_EQ(GetComponentInstanceError(ci), 0);
}

// The entry is fetched by a callback at open time. A failed fetch hands its error to the opener
// and is tried again at the next open; a successful one is kept.
TEST_F(ComponentTest, ModuleEntriesAreBoundOnFirstOpen) {
  int binds = 0;
  OSErr bindError = noErr;
  ComponentResource r;
  r.type = FOUR_CHAR("NLFI");
  r.subtype = FOUR_CHAR("1INP");
  r.manufacturer = FOUR_CHAR("MNTQ");
  r.name = "Blur";
  r.entrySymbol = "MQEntry_Blur";
  Component c = ComponentRegistry::Instance().RegisterLazy(
      r,
      [&](OSErr* err) -> MQComponentEntry {
        // Counts attempts, failed ones included. The lambda refers to this test's locals, so
        // changing bindError later changes what the next attempt does.
        ++binds;
        *err = bindError;
        return bindError ? nullptr : Adder;
      },
      intptr_t(42));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(binds, 0);  // registering loads nothing
  bindError = -2091;
  ComponentInstance ci = nullptr;
  EXPECT_EQ(OpenAComponent(c, &ci), -2091);
  EXPECT_EQ(ci, nullptr);
  bindError = noErr;
  ASSERT_EQ(OpenAComponent(c, &ci), noErr);
  ComponentInstance again = OpenComponent(c);
  // One failed attempt and one that worked; the third open reused the entry.
  EXPECT_EQ(binds, 2);  // bound once it worked
  EXPECT_EQ(GetComponentRefcon(c), 42);
  CloseComponent(again);
  // Reset closes what is still open.
  ComponentRegistry::Instance().Reset();
  // One close for again, and one made by Reset for ci.
  EXPECT_EQ(gCount.closes, 2);
  EXPECT_EQ(CallComponent(ci, 1, {1, 2}), badComponentInstance);
  EXPECT_EQ(CountComponents(nullptr), 0);
}

}  // namespace
