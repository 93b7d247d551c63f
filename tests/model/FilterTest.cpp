// Effects: parameters found by name, control id and widget, key frames
// through the editor, controls pages, and the binding to their plug-ins.
#include "EffectTestSupport.h"

#include "model/ModelErrors.h"
#include "model/NLClip.h"
#include "model/NLFilter.h"

using namespace modeltest;

namespace {

class Filters : public EffectTest {
 protected:
  // Construction looks the plug-in up by name and opens it, so the name must be registered first
  // and a failure is thrown from here. The default flags also ask for the set-up call, which is
  // sent only if the plug-in implements it.
  std::unique_ptr<NLOneInputFilter> Effect(const std::string& name = "Tint", uint32_t flags = 1) {
    return std::make_unique<NLOneInputFilter>(nullptr, name, flags);
  }
};

std::vector<std::string> Names(const NLFilter& effect) {
  std::vector<std::string> names;
  for (int32_t i = 1; i <= effect.GetParameters()->Count(); ++i)
    names.push_back(effect.GetParameters()->Get(i)->GetName());
  return names;
}

}  // namespace

TEST_F(Filters, ANewEffectHasItsMasterListAndParametersAreDefinedOnce) {
  FakePlugin::Register("Tint");
  auto effect = Effect();
  ASSERT_EQ(Names(*effect), std::vector<std::string>{"Master"});
  NLKeyFrameList* master = effect->GetParameters()->Get(1);
  // The master list is born with one key frame at time 0 and the widget id -1, as it has no
  // control of its own. EnsureMasterList returns false because there is nothing left to create.
  EXPECT_EQ(master->Count(), 1);
  EXPECT_EQ(master->Get(1)->GetTime(), 0);
  EXPECT_EQ(master->GetWidgetID(), -1);
  EXPECT_FALSE(effect->EnsureMasterList());

  int32_t level = 40, other = 70;
  EXPECT_TRUE(effect->DefineParameter("Level", kParamLong, 0x0102, &level, nullptr));
  // Defining a name again returns false and leaves the existing key frame at 40, yet the default
  // value is still replaced: the two reads below get 40 from the key frame and 70 from the
  // default.
  EXPECT_FALSE(effect->DefineParameter("Level", kParamLong, 0x0102, &other, nullptr));
  NLKeyFrameList* list = effect->FindListByName("Level");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 1);
  int32_t value = 0;
  list->Get(1)->GetParameter()->GetValue(&value);
  EXPECT_EQ(value, 40);
  std::memcpy(&value, list->GetDefaultValueData(), 4);
  EXPECT_EQ(value, 70);
  int32_t size = 3;
  // A block has no size implied by its type, so its byte count is passed by pointer, where a long
  // passes null. Its key frame uses the constant method, which holds a value instead of blending
  // it.
  EXPECT_TRUE(effect->DefineParameter("Shape", kParamBlock, 0x0103, "abc", &size));
  EXPECT_EQ(effect->FindListByName("Shape")->Get(1)->GetMethod(), kMethodConstant);
  EXPECT_EQ(effect->GetParameterControlID("Level"), 0x0102);
  EXPECT_EQ(effect->GetParameterType("Shape"), kParamBlock);
  EXPECT_EQ(effect->GetParameterType("None"), 0);
  std::string name;
  EXPECT_TRUE(effect->GetParameterName(0x0103, &name));
  EXPECT_EQ(name, "Shape");
}

TEST_F(Filters, PluginsAreBoundByTheirExactName) {
  FakePlugin::Register("tint");
  FakePlugin::Register("TINT");
  // Three near misses are registered before the right plug-in: two that differ in case and one
  // with the exact name but another code as its third argument. None of them may satisfy the
  // lookup.
  FakePlugin::Register("Tint", kMQPluginOneInput, FOUR_CHAR("OTHR"));
  EXPECT_EQ(ErrorOf([&] { Effect("Tint"); }), kErrPluginOpen);
  FakePlugin::Register("Tint");
  // An existing plug-in that refuses to open is reported with the same kErrPluginOpen as a missing
  // one; its own code, -108, does not reach the caller.
  Plugin().refuseOpen = -108;
  EXPECT_EQ(ErrorOf([&] { Effect("Tint"); }), kErrPluginOpen);
  Plugin().refuseOpen = 0;
  // A plug-in without 10000 opens and gets no set-up call.
  auto effect = Effect("Tint");
  EXPECT_NE(effect->GetPluginInstance(), nullptr);
  EXPECT_TRUE(Plugin().log.empty());
  Plugin().implemented = {kMQSetup};
  auto second = Effect("Tint");
  EXPECT_EQ(Plugin().log, std::vector<std::string>{"10000"});
}

TEST_F(Filters, CallsCarryPointerSizedSlotsAndResultsAreChecked) {
  FakePlugin::Register("Tint");
  Plugin().implemented = {kMQSetup, kMQParameterChanged, kMQPreview, kMQPlayPreview};
  auto effect = Effect();
  ASSERT_FALSE(Plugin().calls.empty());
  const MQComponentCall& setup = Plugin().calls.back();
  // Two slots of eight bytes each: the effect's address and the address of its host table. The
  // preview call below has seven, which makes 56 bytes.
  EXPECT_EQ(setup.paramBytes, 16);
  EXPECT_EQ(setup.params[0], reinterpret_cast<intptr_t>(effect.get()));
  EXPECT_EQ(setup.params[1], reinterpret_cast<intptr_t>(&effect->GetHostTable()));
  EXPECT_EQ(effect->GetHostTable().count, 92);
  EXPECT_EQ(effect->GetHostTable().version, 0x00010500);

  // A negative result is thrown as it is, except 0x80008002, which is let through although it is
  // negative as an int32_t. Positive results such as 5 are no errors. With a result of 0 the error
  // kept on the instance decides, so -108 is thrown in the last case.
  struct Case {
    int32_t result, instanceError;
    long thrown;
  } cases[] = {{0, 0, 0}, {int32_t(0x80008002), 0, 0}, {5, 0, 0}, {-50, 0, -50}, {0, -108, -108}};
  for (const Case& c : cases) {
    Plugin().results[kMQPlayPreview] = c.result;
    Plugin().instanceError = c.instanceError;
    EXPECT_EQ(ErrorOf([&] { effect->SendSelector10006(1, 2); }), c.thrown) << c.result;
  }
  // Cleared so that the last case's error does not make the preview call below throw.
  Plugin().instanceError = 0;

  // Left, top, right, bottom. The monitor is then asked for a frame of 330 - 10 = 320 by 260 - 20
  // = 240.
  monitor_.rect[0] = 10, monitor_.rect[1] = 20, monitor_.rect[2] = 330, monitor_.rect[3] = 260;
  effect->RenderPreview(4, 0x0102, 256);
  const MQComponentCall& preview = Plugin().calls.back();
  ASSERT_EQ(preview.selector, kMQPreview);
  EXPECT_EQ(preview.paramBytes, 56);
  auto* rect = reinterpret_cast<const MQPreviewRect*>(preview.params[2]);
  EXPECT_EQ(preview.params[6], reinterpret_cast<intptr_t>(monitor_.GetFXFrame()));
  (void)rect;  // valid during the call only
  EXPECT_EQ(monitor_.frameSize[0], 320);
  EXPECT_EQ(monitor_.frameSize[1], 240);
  EXPECT_EQ(monitor_.effectModes, 1);
}

TEST_F(Filters, NoticesWhileTransientAndPluginsThatDrawTheirOwnPreview) {
  FakePlugin::Register("Tint");
  Plugin().implemented = {kMQParameterChanged, kMQPreview};
  auto effect = Effect();
  sequencer_.inside = false;
  effect->SetTransientFlag();
  // While the effect is transient and not yet active, a notice is swallowed whole. Notice 2
  // activates it and sends both the change (10002) and a preview (10004); notice 3 ends the active
  // state.
  effect->NotifyChange(4, 0x0102, 256);
  EXPECT_TRUE(Plugin().log.empty());
  effect->NotifyChange(2, 0, 256);
  EXPECT_EQ(Plugin().log, (std::vector<std::string>{"10002(2,0)", "10004(2,0)"}));
  EXPECT_TRUE(effect->IsActive());
  Plugin().log.clear();
  effect->NotifyChange(2, 0, 256);  // transient and active: no preview
  EXPECT_EQ(Plugin().log, std::vector<std::string>{"10002(2,0)"});
  effect->NotifyChange(3, 0, 256);
  EXPECT_FALSE(effect->IsActive());

  effect->ClearTransientFlag();
  // A plug-in that draws its own preview still hears of the change, but gets no 10004. The
  // monitor's frame flag is set beforehand so that its being dropped can be seen.
  Plugin().capabilities[kMQCapOwnPreview] = 1;
  Plugin().log.clear();
  monitor_.frame = true;
  effect->NotifyChange(4, 7, 256);
  EXPECT_EQ(Plugin().log, std::vector<std::string>{"10002(4,7)"});
  EXPECT_FALSE(monitor_.frame);
}

TEST_F(Filters, ControlIdsAndPages) {
  FakePlugin::Register("Tint");
  Plugin().implemented = {kMQDefinePages, kMQParameterChanged};
  // The page count has to be set before an effect is built with kUpdatePages, since the pages are
  // made during construction.
  controls_.pages = 3;
  auto paged = Effect("Tint", kUpdateSetup | kUpdatePages);
  EXPECT_EQ(paged->GetPageCount(), 3);
  // A control id carries its page in the high byte and the item in the low byte: 0x0305 is item 5
  // on page 3. A zero high byte, as in 0x0005, counts as page 1.
  EXPECT_EQ(paged->GetPageOfControl(0x0005), 1);
  EXPECT_EQ(paged->GetPageOfControl(0x0305), 3);
  paged->SetCurrentPage(3);
  EXPECT_EQ(paged->MakeControlID(5), 0x0305);
  // There are three pages, so a request for page 4 is ignored and page 3 stays current.
  paged->SetCurrentPage(4);
  EXPECT_EQ(paged->GetCurrentPage(), 3);

  controls_.pages = 1;
  auto single = Effect("Tint", kUpdatePages);
  single->SetCurrentPage(1);
  EXPECT_EQ(single->GetCurrentPage(), 1);
  EXPECT_EQ(single->GetPageCount(), 1);
  controls_.pages = 0;
  auto none = Effect("Tint", kUpdatePages);
  EXPECT_EQ(none->MakeControlID(5), 5);
}

TEST_F(Filters, ParametersAreEvaluatedAtATimeAndFoundOnTheirPage) {
  FakePlugin::Register("Tint");
  Plugin().implemented = {kMQDefinePages};
  controls_.pages = 3;
  auto effect = Effect("Tint", kUpdateSetup | kUpdatePages);
  int32_t v = 1;
  effect->DefineParameter("Level", kParamLong, 0x0302, &v, nullptr);
  effect->DefineParameter("Angle", kParamLong, 0x0005, &v, nullptr);
  v = 7;
  effect->GetParameters()->FindList("Level")->SetValueAtTime(&v, 10);
  // Level has key frames at 0 (value 1) and 10 (value 7), so the three times hit the first, hit
  // the second and run past the last, whose value holds. Values come in list order, which puts
  // Level and Angle at indexes 1 and 2.
  for (int32_t time : {0, 10, 50}) {
    std::vector<std::unique_ptr<NLParameter>> values = effect->EvaluateParametersAt(time);
    ASSERT_EQ(values.size(), 3u) << time;  // "Master" first
    int32_t level = 0, angle = 0;
    std::memcpy(&level, values[1]->GetData(), 4);
    std::memcpy(&angle, values[2]->GetData(), 4);
    EXPECT_EQ(level, time < 10 ? 1 : 7) << time;
    EXPECT_EQ(angle, 1) << time;
  }
  // The fake pages hand out a pointer computed as page * 256 + item, so comparing it shows both
  // that the id was split correctly and that the right page was asked.
  EXPECT_EQ(effect->GetParameterControl("Level"), FakePages::windows + 3 * 256 + 2);
  EXPECT_EQ(effect->GetParameterControl("Angle"), FakePages::windows + 1 * 256 + 5);
  EXPECT_EQ(effect->GetParameterControl("Missing"), nullptr);

  controls_.pages = 0;
  auto without = Effect("Tint", kUpdatePages);
  without->DefineParameter("Level", kParamLong, 0x0302, &v, nullptr);
  EXPECT_EQ(without->GetParameterControl("Level"), nullptr);
  EXPECT_TRUE(NLFilter().EvaluateParametersAt(0).empty());
}

TEST_F(Filters, TypesFollowThePluginKind) {
  struct Case {
    OSType subtype;
    uint16_t type;
  } cases[] = {{kMQPluginTransition, 1},      {kMQPluginOneInput, 1},      {kMQPluginManyInputs, 1},
               {kMQPluginSoundTransition, 2}, {kMQPluginOneSoundInput, 2}, {FOUR_CHAR("NINS"), 2},
               {FOUR_CHAR("ODD "), 7}};
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "Kind " + std::to_string(n++);
    FakePlugin::Register(name, c.subtype);
    auto effect = Effect(name);
    // Stores 7 through the base class, so that a wrong fallback would show. A known kind of
    // plug-in overrides it with 1 for picture or 2 for sound; only the unknown kind "ODD " lets
    // the stored 7 through.
    effect->NLComponent::SetType(7);
    EXPECT_EQ(effect->GetType(), c.type) << name;
  }
}

TEST_F(Filters, ValuesAtTheCurrentTimeGoThroughTheEditorWithMasterKeyFrames) {
  FakePlugin::Register("Tint");
  auto effect = Effect();
  NLOMFObject place;
  effect->SetOwner(&place);  // placed: changes are broadcast
  int32_t v = 1;
  effect->DefineParameter("Level", kParamLong, 0x0102, &v, nullptr);
  effect->DefineParameter("Angle", kParamLong, 0x0103, &v, nullptr);
  sequencer_.now = 12;
  v = 9;
  // One value set through the editor records two key frames, Master first and then the parameter,
  // and each is broadcast, hence two notices. The value then holds after its key frame: asking at
  // 20 finds the 9 set at 12.
  effect->SetParameterAtCurrentTime(0x0102, &v, 0);
  EXPECT_EQ(editor_.recorded, (std::vector<std::string>{"Master@12", "Level@12"}));
  EXPECT_EQ(sequencer_.notices,
            (std::vector<long>{kNoticeParameterChanged, kNoticeParameterChanged}));
  int32_t got = 0;
  EXPECT_TRUE(effect->GetParameterValue("Level", 20, &got));
  EXPECT_EQ(got, 9);
  EXPECT_FALSE(effect->GetParameterValue("Missing", 20, &got));

  // A band effect broadcasts no change for each value it sets.
  Plugin().capabilities[kMQCapBand] = 1;
  sequencer_.notices.clear();
  sequencer_.now = 30;
  effect->SetParameterAtCurrentTime(0x0102, &v, 0);
  EXPECT_EQ(sequencer_.notices,
            std::vector<long>{kNoticeParameterChanged});  // the master key frame's

  editor_.recorded.clear();
  sequencer_.now = 40;
  // Both parameters are keyed inside a single undo group. Master is recorded ahead of each of
  // them, so it appears twice at 40.
  effect->AddKeyFramesAtCurrentTime();
  EXPECT_EQ(editor_.groups, (std::vector<std::string>{"begin 22", "end"}));
  EXPECT_EQ(editor_.recorded,
            (std::vector<std::string>{"Master@40", "Level@40", "Master@40", "Angle@40"}));

  std::string name;
  // The name goes in empty and comes back as the parameter found. Level has key frames at 12, 30
  // and 40: with 1 the search runs forward, 20 to 30, and with 2 it runs back, 35 to 30.
  EXPECT_EQ(effect->FindKeyFrameTime(&name, 20, 1, true), 30);
  EXPECT_EQ(name, "Level");
  EXPECT_EQ(effect->FindKeyFrameTime(&name, 35, 2, true), 30);
  EXPECT_EQ(effect->FindKeyFrameTime(&name, 40, 9, true), 40);
  name = "Angle";
  // With false the search stays with the parameter named. Angle has nothing between 10 and 40, so
  // Level's key frames at 12 and 30 are passed over.
  EXPECT_EQ(effect->FindKeyFrameTime(&name, 10, 1, false), 40);
  // The owner is a local declared after the effect and so is destroyed before it; detaching here
  // keeps the effect from ending its life with a dangling owner.
  effect->SetOwner(nullptr);
}

TEST_F(Filters, StoredEffectsKeepTheirParametersAndNameOnlyWhenNamed) {
  FakePlugin::Register("Tint");
  Plugin().implemented = {kMQSetup};
  omfObject_t head = omfsCompatCreateFile(Path("fx.mtq").c_str());
  auto effect = Effect();
  int32_t v = 5;
  effect->DefineParameter("Level", kParamLong, 0x0102, &v, nullptr);
  effect->FindListByName("Level")->SetValueAtTime(&v, 15);
  effect->SetLengthCount(60);
  omfObject_t object = nullptr;
  effect->Write(head, &object);
  // Emptied after writing, so the set-up call checked below can only come from reading the effect
  // back.
  Plugin().log.clear();
  NLOneInputFilter back;
  back.Read(nullptr, object);
  EXPECT_EQ(back.GetPlugInName(), "Tint");
  EXPECT_EQ(Plugin().log, std::vector<std::string>{"10000"});  // bound again by name
  EXPECT_EQ(Names(back), (std::vector<std::string>{"Master", "Level"}));
  EXPECT_EQ(back.FindListByName("Level")->Count(), 2);
  EXPECT_EQ(back.GetParameters()->Get(1)->GetWidgetID(), -1);
  EXPECT_EQ(back.GetLengthCount(), 60);

  // A filler filter has a component name but no plug-in, so the plug-in name property must be
  // absent from the file, not stored as "Gap".
  NLFillerFilter gap(nullptr, "Gap", 30);
  omfObject_t gapObject = nullptr;
  gap.Write(head, &gapObject);
  char name[256];
  EXPECT_FALSE(ReadPrivateString(gapObject, kFobjPIName, name, sizeof name));
  omfsCompatCloseFile(head);
}

TEST_F(Filters, SettingsDialogsAreOneUndoStep) {
  FakePlugin::Register("Tint");
  Plugin().implemented = {kMQSettingsEvent};
  auto effect = Effect();
  effect->RunSettingsDialog(nullptr);
  // A failing dialog closes its undo group as "failed" instead of "end", and the error still
  // reaches the caller.
  Plugin().results[kMQSettingsEvent] = -50;
  EXPECT_EQ(ErrorOf([&] { effect->RunSettingsDialog(nullptr); }), -50);
  EXPECT_EQ(editor_.groups, (std::vector<std::string>{"begin 22", "end", "begin 22", "failed"}));
}

namespace {

// A plug-in that answers every sound request with the code and value set.
class SoundAnswer : public NLFilter {
 public:
  bool CanHandle(int32_t kind) override { return kind == kSelectAudio; }
  // The answer goes back through the attribute: the code becomes the kind the caller sees and the
  // value becomes the output, unless the dispatcher converts them.
  void SendSelector10005() override { SetAttribute(2, code, value); }
  int16_t code = 0;
  intptr_t value = 0;
};

// Stands in for the sound engine. MovieFromSound notes what it was given and returns 555, a value
// no case uses as an answer, so a converted result cannot be mistaken for one passed on.
struct SoundToMovie : NLSoundSegments {
  void SetSoundLevels(intptr_t, const NLComponent&, int32_t, int16_t) override {}
  void TagSoundTrack(intptr_t, const NLRequest*) override {}
  intptr_t ConvertAndDispose(intptr_t, uint32_t, bool) override { return 0; }
  intptr_t NewSilence(int32_t, uint32_t) override { return 0; }
  void Dispose(intptr_t) override {}
  int32_t Duration(intptr_t) override { return 0; }
  intptr_t MovieFromSound(intptr_t sound, int32_t timeScale) override {
    given = sound;
    scale = timeScale;
    return 555;
  }
  intptr_t given = 0;
  int32_t scale = 0;
};

}  // namespace

// Asked for a movie segment, a plug-in that answers with sound data has it
// placed in a movie; any other answer reaches the caller as it was given.
TEST(FilterSound, ASoundAnswerToASegmentRequestBecomesAMovie) {
  SoundToMovie segments;
  SetSoundSegments(&segments);
  // Here 3 asks for a movie segment and 5 is sound data. Only the first case converts: 77 becomes
  // 555 and the kind returns to 3. A sound answer to a sound request, an empty sound and a ready
  // movie segment all pass through, and `converted` is 0 because the engine is not called.
  struct Case {
    int16_t asked, answered;
    intptr_t value;
    int16_t kind;
    intptr_t out;
    intptr_t converted;
  } cases[] = {{3, 5, 77, 3, 555, 77},
               {5, 5, 77, 5, 77, 0},
               {3, 5, 0, 5, 0, 0},
               {3, 3, 66, 3, 66, 0}};
  for (const Case& c : cases) {
    SoundAnswer filter;
    filter.code = c.answered;
    filter.value = c.value;
    // Resets the recorded sound and scale between cases; the object stays at the same address, so
    // the installed pointer still holds.
    segments = SoundToMovie{};
    int16_t kind = c.asked;
    intptr_t out = 0;
    TimeValue time{4, {30, 1}}, length{10, {30, 1}};
    filter.DispatchAtTime(kSelectAudio, &kind, &out, &time, &length, nullptr);
    EXPECT_EQ(kind, c.kind) << c.asked << "/" << c.answered;
    EXPECT_EQ(out, c.out) << c.asked << "/" << c.answered;
    EXPECT_EQ(segments.given, c.converted) << c.asked << "/" << c.answered;
    if (c.converted) {
      EXPECT_EQ(segments.scale, 600);
    }
  }
  // Without an engine the sound is handed on as it came.
  SetSoundSegments(nullptr);
  SoundAnswer filter;
  filter.code = 5;
  filter.value = 77;
  // The request was for a segment but 5 comes back, so the caller must look at the kind it gets
  // and not assume the one it asked for. The length may be null here.
  int16_t kind = 3;
  intptr_t out = 0;
  TimeValue time{4, {30, 1}};
  filter.DispatchAtTime(kSelectAudio, &kind, &out, &time, nullptr, nullptr);
  EXPECT_EQ(kind, 5);
  EXPECT_EQ(out, 77);
}
