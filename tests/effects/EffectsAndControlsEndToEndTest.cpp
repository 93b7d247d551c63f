// An effect from choosing to rendering, offscreen: the effects window lists
// the "Shade" module, its drag is dropped on a clip, the controls window
// shows its page, and a slider drag, a typed number, key frames at two
// times, a picked colour and a typed title each become one undoable step;
// the project is saved and reopened, and at each time the frame the module
// renders shows the parameters that were set.
#include "EditingTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>

#include <algorithm>

#include "EffectFixtures.h"
#include "app/toolkit/DragPlugin.h"
#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/ControlsNotices.h"
#include "controls/InstallControls.h"
#include "foundation/Preferences.h"
#include "system/SettingsStore.h"
#include "controls/RichTextWidget.h"
#include "effects/CEffectsWindow.h"
#include "effects/EffectDrag.h"
#include "editing/NLEffectEditorAdapter.h"
#include "media/pixelservices/HostServiceTable.h"
#include "media/NLPixMap.h"
#include "media/NLTweener.h"
#include "model/NLHeader.h"
#include "model/NLOMFFile.h"
#include "model/NLSuperTrack.h"
#include "movie/EffectSequence.h"
#include "support/TempFolder.h"
#include "toolbox/ComponentRegistry.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

using namespace edittest;
using controls::ColourValue;

namespace {

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Pixel& p) {
  return o << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

class EffectsAndControls : public EditingTest {
 protected:
  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir()).Reset();
    ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
    main_ = new CMDIFrameWnd();
    ASSERT_TRUE(main_->LoadFrame(128));
    app_.m_pMainWnd = main_;
    main_->MoveWindow(0, 0, 520, 360);
    main_->ShowWindow(SW_SHOW);
    toolbox::ComponentRegistry::Instance().Reset();
    media::InstallHostServices();
    SetControlsServices(&controls::TheControlsServices());
    effects::Copy(testsupport::InBuild(MQ_SHADE), folder_ / "Shades/Shade.mfx");
    effects::Copy(testsupport::InBuild(MQ_SIMPLE_TITLE_FORM),
                  folder_ / "Video Effects/Simple Title.mfx");
    director_.InitializeWithFolder(folder_.path(), nullptr, effects::SyntheticHostLists());
    Load("V: C100");
    composition->EnsureEffectRow(1);
    SetEffectEditor(&adapter_);
    SetSequencerServices(&sequencerServices_);
  }
  void TearDown() override {
    controls::TheControlsServices().SetWindow(nullptr);
    controls::TheControlsServices().Follower().Follow(nullptr);
    window_.reset();
    SetEffectEditor(nullptr);
    SetSequencerServices(nullptr);
    SetControlsServices(nullptr);
    controls::SetSwatchChooser(nullptr);
    EditingTest::TearDown();
    header_.reset();
    if (app_.m_pMainWnd != nullptr) app_.m_pMainWnd->DestroyWindow();
    ui::PumpEvents();
    ui::UiTestApp::Get().Reset();
    toolbox::ComponentRegistry::Instance().Reset();
  }

  // The frame the effect renders at the time: its top-left pixel, and how
  // many pixels of the top rows carry the title's colour.
  static Pixel Render(NLFilter& effect, int32_t time, int* titlePixels = nullptr) {
    int16_t kind = 0;
    intptr_t out = 0;
    TimeValue at{time, kRate}, one{1, kRate};
    effect.DispatchAtTime(kSelectVideo, &kind, &out, &at, &one, nullptr);
    auto frame = reinterpret_cast<PixMapHandle>(out);
    if (frame == nullptr) {
      ADD_FAILURE() << "no frame at " << time;
      return {};
    }
    auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(frame));
    const int32_t rowBytes = GetPixRowBytes(frame);
    const uint8_t* p = base + 10 * rowBytes + 10 * 4;
    Pixel pixel{p[2], p[1], p[0], p[3]};
    if (titlePixels) {
      *titlePixels = 0;
      for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 64; ++x) {
          const uint8_t* q = base + y * rowBytes + x * 4;
          if (q[2] == 255 && q[1] == 255 && q[0] == 0) ++*titlePixels;
        }
    }
    DisposeEffectFrame(frame);
    return pixel;
  }
  // The module's effect dropped on the clip through the toolkit's drag
  // objects, its page shown in the controls window the program shows.
  // Takes the named effect of the "Video Effects" bin in the effects window
  // as a drag takes it, and drops it on video track 1's effect row.
  void DropVideoEffect(const std::string& name, int32_t at, int32_t length) {
    director_.ShowWindow(false);
    effects::CEffectsWindow* effectsWindow = director_.Window();
    ASSERT_NE(effectsWindow, nullptr);
    ASSERT_TRUE(effectsWindow->Bins()->SelectBin("Video Effects"));
    const auto& items = effectsWindow->Effects()->Items();
    auto item = std::find_if(items.begin(), items.end(),
                             [&](const effects::EffectItem& i) { return i.text == name; });
    ASSERT_NE(item, items.end());
    auto source = effects::MakeEffectDragSource(nullptr, director_.Catalog(),
                                                effectsWindow->Effects()->BinPath(), *item);
    COleDataObject data;
    data.Attach(source.get());
    CDragPluginObjectList* dragged = PluginDragListOf(&data);
    ASSERT_NE(dragged, nullptr);
    dragged->SetDropMode(2);
    dragged->DropEffects(editor.get(), at, length, 1, 1);
  }
  NLOneInputFilter* DropShade() {
    auto list = std::make_unique<CDragPluginObjectList>();
    auto object = std::make_unique<CDragPlugin>(DragPluginKind::FilterPlugin);
    object->SetPlugin(&document, folder_ / "Shades/Shade.mfx", false);
    list->Add(object.release());
    list->DropEffects(editor.get(), 0, 60, 1, 1);
    auto* effect = dynamic_cast<NLOneInputFilter*>(Item(1, 1, 1));
    if (!effect) return nullptr;
    pages_ = dynamic_cast<controls::FilterPageList*>(effect->GetPages());
    window_ = std::make_unique<controls::ControlsWindow>();
    controls::TheControlsServices().SetWindow(window_.get());
    controls::TheControlsServices().ShowFilterPages(*effect, 1);
    return effect;
  }
  void At(int32_t time) {
    sequencer->SetCurrentTime(time, 0);
    pages_->LoadValues();
    window_->Refresh();
  }
  template <typename T>
  T* Widget(int16_t id) {
    return window_->findChild<T*>(QStringLiteral("control-%1").arg(int(id)));
  }
  void Drag(int16_t id, int tick) {
    QSlider* slider = Widget<QSlider>(id);
    ASSERT_NE(slider, nullptr);
    slider->setSliderDown(true);
    slider->setSliderPosition(tick);
    slider->setSliderDown(false);
  }
  void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
    }
  }
  // Undo then redo, checking the frame at the time each way.
  void UndoRedo(NLFilter& effect, int32_t time, const Pixel& before, const Pixel& after) {
    app.Undo();
    EXPECT_EQ(Render(effect, time), before) << "undone at " << time;
    app.Redo();
    EXPECT_EQ(Render(effect, time), after) << "redone at " << time;
    At(time);
  }
  void Shot(const char* name) {
    window_->resize(360, 330);
    window_->show();
    ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
    EXPECT_TRUE(window_->grab().toImage().save(QString(testsupport::ArtifactDir()) + "/" + name));
  }

  CWinApp app_{"EffectsAndControls"};
  CMDIFrameWnd* main_ = nullptr;
  testsupport::TempFolder folder_{"fxe2e"};
  effects::CEffectsDirector director_;
  NLEffectEditorAdapter adapter_;
  NLSequencerServicesAdapter sequencerServices_;
  std::unique_ptr<controls::ControlsWindow> window_;
  controls::FilterPageList* pages_ = nullptr;
  std::unique_ptr<NLHeader> header_;
};

TEST_F(EffectsAndControls, AnEffectIsChosenDroppedTunedSavedAndRenderedAsSet) {
  // Choose: the module's bin and its one effect.
  director_.ShowWindow(false);
  effects::CEffectsWindow* effectsWindow = director_.Window();
  ASSERT_NE(effectsWindow, nullptr);
  ASSERT_TRUE(effectsWindow->Bins()->SelectBin("Shades"));
  const auto& items = effectsWindow->Effects()->Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].text, "Shade");
  effectsWindow->GetSafeHwnd()->repaint();
  ui::PumpEvents();
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(main_->GetSafeHwnd()->grab().toImage().save(QString(testsupport::ArtifactDir()) +
                                                          "/effects-window-shade.png"));

  // Drop it on the clip: what the timeline's drop does with the drag.
  auto source = effects::MakeEffectDragSource(nullptr, director_.Catalog(),
                                              effectsWindow->Effects()->BinPath(), items[0]);
  COleDataObject data;
  data.Attach(source.get());
  CDragPluginObjectList* dragged = PluginDragListOf(&data);
  ASSERT_NE(dragged, nullptr);
  dragged->SetDropMode(2);
  dragged->DropEffects(editor.get(), 0, 60, 1, 1);
  auto* effect = dynamic_cast<NLOneInputFilter*>(Item(1, 1, 1));
  ASSERT_NE(effect, nullptr) << DescribeRow(*Row(1, 1));
  EXPECT_EQ(effect->GetPlugInName(), "Shade");
  EXPECT_EQ(effect->GetLengthCount(), 60);
  // The module's defaults: half of (255, 128, 0), opaque, the title "Hi".
  int title = 0;
  EXPECT_EQ(Render(*effect, 0, &title), (Pixel{127, 64, 0, 255}));
  EXPECT_EQ(title, 2 * 3 * 2);

  // Open its page.
  pages_ = dynamic_cast<controls::FilterPageList*>(effect->GetPages());
  ASSERT_NE(pages_, nullptr);
  window_ = std::make_unique<controls::ControlsWindow>();
  window_->ShowPages(pages_, 1);
  At(0);
  Shot("controls-window-shade.png");

  // A slider drag at 0.
  Drag(0x0102, 80);
  EXPECT_EQ(Render(*effect, 0), (Pixel{204, 102, 0, 255}));
  UndoRedo(*effect, 0, {127, 64, 0, 255}, {204, 102, 0, 255});

  // A typed number.
  QLineEdit* level = Widget<QLineEdit>(0x0105);
  ASSERT_NE(level, nullptr);
  level->setFocus();
  level->selectAll();
  Type(level, "200");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(level, &enter);
  EXPECT_EQ(Render(*effect, 0), (Pixel{204, 102, 0, 200}));
  UndoRedo(*effect, 0, {204, 102, 0, 255}, {204, 102, 0, 200});

  // A second key frame at 30: the amount eases from 80 to 20.
  At(30);
  Drag(0x0102, 20);
  EXPECT_EQ(Render(*effect, 30), (Pixel{51, 25, 0, 200}));
  EXPECT_EQ(Render(*effect, 0), (Pixel{204, 102, 0, 200}));
  UndoRedo(*effect, 30, {204, 102, 0, 200}, {51, 25, 0, 200});

  // A picked colour at 30: green.
  controls::SetSwatchChooser(
      [](const ColourValue&) { return std::optional<ColourValue>(controls::ColourFromPixel(0, 255, 0)); });
  auto* swatch = Widget<controls::SwatchWidget>(0x0107);
  ASSERT_NE(swatch, nullptr);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(swatch->mapToGlobal(QPoint(5, 5))),
                    Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                      QPointF(swatch->mapToGlobal(QPoint(5, 5))), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(swatch, &press);
  QApplication::sendEvent(swatch, &release);
  EXPECT_EQ(Render(*effect, 30), (Pixel{0, 51, 0, 200}));
  UndoRedo(*effect, 30, {51, 25, 0, 200}, {0, 51, 0, 200});

  // A typed title: two more letters in the title's colour.
  auto* text = Widget<controls::RichTextWidget>(0x0109);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), "Hi");
  text->setFocus();
  text->moveCursor(QTextCursor::End);
  Type(text, "Yo");
  text->Tick(text->Now() + 1000);
  Render(*effect, 30, &title);
  EXPECT_EQ(title, 4 * 3 * 2);
  app.Undo();
  Render(*effect, 30, &title);
  EXPECT_EQ(title, 2 * 3 * 2);
  app.Redo();
  Render(*effect, 30, &title);
  EXPECT_EQ(title, 4 * 3 * 2);
  At(30);
  Shot("controls-window-shade-set.png");
  window_->ShowPages(nullptr, 0);
  const Pixel at0 = Render(*effect, 0), at30 = Render(*effect, 30);
  EXPECT_EQ(at30, (Pixel{0, 51, 0, 200}));

  // Save the project and reopen it: the same frames at both times.
  omfsCompatReset();
  ResetPrivatePropertyRegistry();
  ASSERT_TRUE(omfsCompatBeginSession());
  uint8_t settings[kSettingsBlockSize] = {};
  header_ = std::make_unique<NLHeader>(&document, settings);
  document.header = header_.get();
  header_->GetBinList().AddToBin(1, std::move(composition));
  const std::string path = folder_ / "project.mtq";
  {
    NLOMFFile file;
    file.SetFileName(path);
    file.Save(header_.get());
  }
  NLOMFFile file;
  file.SetFileName(path);
  std::unique_ptr<NLHeader> reopened = file.Load(&document);
  ASSERT_NE(reopened, nullptr);
  NLNInputFilter* root = nullptr;
  NLComponentBin* bin = reopened->GetBinList().Get(1);
  for (int32_t i = 1; bin && i <= bin->Count(); ++i)
    if ((root = dynamic_cast<NLNInputFilter*>(bin->Get(i)))) break;
  ASSERT_NE(root, nullptr);
  auto* again = dynamic_cast<NLOneInputFilter*>(root->GetTrackSequence(1, 1)->GetNthComponent(1));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(Render(*again, 0), at0);
  EXPECT_EQ(Render(*again, 30, &title), at30);
  EXPECT_EQ(title, 4 * 3 * 2);
  document.header = nullptr;
  omfsCompatReset();
}

// How many pixels of the frame the effect renders at the time are the
// title's white.
int WhitePixels(NLFilter& effect, int32_t time) {
  int16_t kind = 0;
  intptr_t out = 0;
  TimeValue at{time, kRate}, one{1, kRate};
  effect.DispatchAtTime(kSelectVideo, &kind, &out, &at, &one, nullptr);
  auto frame = reinterpret_cast<PixMapHandle>(out);
  if (frame == nullptr) {
    ADD_FAILURE() << "no frame at " << time;
    return -1;
  }
  const PixMap& map = **frame;
  auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(frame));
  int white = 0;
  for (int y = 0; y < map.bounds.bottom - map.bounds.top; ++y)
    for (int x = 0; x < map.bounds.right - map.bounds.left; ++x) {
      const uint8_t* p = base + y * GetPixRowBytes(frame) + x * 4;
      white += p[0] == 255 && p[1] == 255 && p[2] == 255;
    }
  DisposeEffectFrame(frame);
  return white;
}

TEST_F(EffectsAndControls, AHostTitleInItsPluginFormShowsItsControlsAndTakesKeyFrames) {
  // A programme of 160 x 120 frames.
  uint8_t settings[kSettingsBlockSize] = {};
  for (auto [at, v] : {std::pair{352, 160}, {356, 120}, {68, 160}, {72, 120}})
    for (int i = 0; i < 4; ++i) settings[at + i] = uint8_t(uint32_t(v) >> (8 * i));
  header_ = std::make_unique<NLHeader>(&document, settings);
  document.header = header_.get();
  // Chosen from the "Video Effects" bin and dropped on the clip.
  DropVideoEffect("Simple Title", 0, 60);
  auto* effect = dynamic_cast<NLOneInputFilter*>(Item(1, 1, 1));
  ASSERT_NE(effect, nullptr) << DescribeRow(*Row(1, 1));
  EXPECT_EQ(effect->GetPlugInName(), "Simple Title");
  // The test's clip has no pictures: the title is drawn on a clear frame of
  // the programme's size, at full scale.
  MQAttributeRecord full{};
  full.horizontalScale = full.verticalScale = 0x10000;
  effect->SetAttributeRecord(1, &full);

  // Its page: the text, its colour and its size, as the program shows them.
  pages_ = dynamic_cast<controls::FilterPageList*>(effect->GetPages());
  ASSERT_NE(pages_, nullptr);
  window_ = std::make_unique<controls::ControlsWindow>();
  controls::TheControlsServices().SetWindow(window_.get());
  controls::TheControlsServices().ShowFilterPages(*effect, 1);
  ASSERT_EQ(window_->Shown(), pages_);
  At(0);
  auto* text = Widget<controls::RichTextWidget>(0x0102);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->toPlainText(), "Title");
  EXPECT_NE(Widget<controls::SwatchWidget>(0x0105), nullptr);
  QSlider* size = Widget<QSlider>(0x0108);
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->value(), 48);
  auto* readout = window_->findChild<QLineEdit*>(QStringLiteral("item-9"));
  ASSERT_NE(readout, nullptr);
  EXPECT_EQ(readout->text(), "48");

  // The size typed into its readout at 0 and at 30: a key frame at each,
  // and values between them as the program tweens them.
  media::InstallTweener();
  auto typeSize = [&](const QString& value) {
    readout->setFocus();
    readout->selectAll();
    Type(readout, value);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(readout, &enter);
  };
  typeSize("40");
  At(30);
  typeSize("200");
  EXPECT_EQ(effect->FindListByName("Size")->Count(), 2);
  At(30);
  Shot("controls-window-simple-title.png");
  const int small = WhitePixels(*effect, 0), large = WhitePixels(*effect, 30);
  EXPECT_GT(small, 0) << "the title is drawn";
  EXPECT_GT(large, 4 * small) << "and far larger where its size is keyed larger";
  const int between = WhitePixels(*effect, 15);
  EXPECT_GT(between, small);
  EXPECT_LT(between, large);
  // Each key frame is its own step.
  app.Undo();
  EXPECT_EQ(WhitePixels(*effect, 30), small);
  app.Redo();
  EXPECT_EQ(WhitePixels(*effect, 30), large);
  // The text itself comes from its parameter: none, nothing drawn.
  char none[kParamTextSize] = {};
  ASSERT_TRUE(effect->SetParameterValue("Text", none, 0, 0));
  EXPECT_EQ(WhitePixels(*effect, 30), 0);
  document.header = nullptr;
}

// A title given its own text and size, saved and opened again, shows that
// text and size in the controls window, not the effect's defaults.
TEST_F(EffectsAndControls, ATitleOpenedAgainShowsItsOwnTextAndSize) {
  uint8_t settings[kSettingsBlockSize] = {};
  header_ = std::make_unique<NLHeader>(&document, settings);
  document.header = header_.get();
  DropVideoEffect("Simple Title", 0, 60);
  auto* effect = dynamic_cast<NLOneInputFilter*>(Item(1, 1, 1));
  ASSERT_NE(effect, nullptr);
  pages_ = dynamic_cast<controls::FilterPageList*>(effect->GetPages());
  ASSERT_NE(pages_, nullptr);
  window_ = std::make_unique<controls::ControlsWindow>();
  controls::TheControlsServices().SetWindow(window_.get());
  controls::TheControlsServices().ShowFilterPages(*effect, 1);
  At(0);
  auto* text = Widget<controls::RichTextWidget>(0x0102);
  auto* readout = window_->findChild<QLineEdit*>(QStringLiteral("item-9"));
  ASSERT_TRUE(text && readout);
  text->setFocus();
  text->selectAll();
  Type(text, "Harbour");
  window_->CommitTyped();
  readout->setFocus();
  readout->selectAll();
  Type(readout, "120");
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(readout, &enter);
  ASSERT_EQ(text->toPlainText(), "Harbour");
  ASSERT_EQ(readout->text(), "120");
  char typed[kParamTextSize] = {};
  ASSERT_TRUE(controls::ReadParameter(*effect, "Text", 0, typed, sizeof typed));
  ASSERT_NE(std::string(typed).find("Harbour"), std::string::npos) << typed;

  // Saved and read back, as a reopen does.
  omfsCompatReset();
  ResetPrivatePropertyRegistry();
  ASSERT_TRUE(omfsCompatBeginSession());
  window_.reset();
  pages_ = nullptr;
  header_->GetBinList().AddToBin(1, std::move(composition));
  const std::string path = folder_ / "title.mtq";
  {
    NLOMFFile file;
    file.SetFileName(path);
    file.Save(header_.get());
  }
  NLOMFFile file;
  file.SetFileName(path);
  std::unique_ptr<NLHeader> reopened = file.Load(&document);
  ASSERT_NE(reopened, nullptr);
  NLNInputFilter* root = nullptr;
  NLComponentBin* bin = reopened->GetBinList().Get(1);
  for (int32_t i = 1; bin && i <= bin->Count(); ++i)
    if ((root = dynamic_cast<NLNInputFilter*>(bin->Get(i)))) break;
  ASSERT_NE(root, nullptr);
  auto* again = dynamic_cast<NLOneInputFilter*>(root->GetTrackSequence(1, 1)->GetNthComponent(1));
  ASSERT_NE(again, nullptr);
  // What choosing the effect does: its pages made and defined by its
  // plug-in, as for any effect shown the first time.
  window_ = std::make_unique<controls::ControlsWindow>();
  controls::TheControlsServices().SetWindow(window_.get());
  again->UpdateControls();
  pages_ = dynamic_cast<controls::FilterPageList*>(again->GetPages());
  ASSERT_NE(pages_, nullptr);
  controls::TheControlsServices().ShowFilterPages(*again, 1);
  window_->Refresh();
  text = Widget<controls::RichTextWidget>(0x0102);
  readout = window_->findChild<QLineEdit*>(QStringLiteral("item-9"));
  ASSERT_TRUE(text && readout);
  EXPECT_EQ(text->toPlainText(), "Harbour");
  EXPECT_EQ(readout->text(), "120");
  // Showing it changed nothing of the effect.
  char shown[kParamTextSize] = {};
  ASSERT_TRUE(controls::ReadParameter(*again, "Text", 0, shown, sizeof shown));
  EXPECT_NE(std::string(shown).find("Harbour"), std::string::npos) << shown;
  EXPECT_EQ(again->FindListByName("Size")->Count(), 1) << "no key frame added by showing it";
  controls::TheControlsServices().SetWindow(nullptr);
  window_.reset();
  document.header = nullptr;
  omfsCompatReset();
}

TEST_F(EffectsAndControls, TheWindowFollowsTheTimeAndTheEditsOfTheShownEffect) {
  NLOneInputFilter* effect = DropShade();
  ASSERT_NE(effect, nullptr);
  ASSERT_EQ(window_->Shown(), pages_);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), editor.get());
  sequencer->SetCurrentTime(0, 2);
  Drag(0x0102, 80);
  sequencer->SetCurrentTime(30, 2);
  Drag(0x0102, 20);
  QSlider* amount = Widget<QSlider>(0x0102);
  // Moving the time shows the values there; without the effect step's bit
  // the window stays.
  sequencer->SetCurrentTime(0, 2);
  EXPECT_EQ(amount->value(), 80);
  sequencer->SetCurrentTime(30, 0);
  EXPECT_EQ(amount->value(), 80);
  sequencer->SetCurrentTime(30, 2);
  EXPECT_EQ(amount->value(), 20);
  // Tracking: the same at its end, whatever the flags.
  sequencer->BeginTimeTracking(0);
  sequencer->SetCurrentTime(0, 0);
  sequencer->EndTimeTracking(0);
  EXPECT_EQ(amount->value(), 80);
  // An undone edit shows at once.
  sequencer->SetCurrentTime(30, 2);
  app.Undo();
  EXPECT_EQ(amount->value(), 80);
  app.Redo();
  EXPECT_EQ(amount->value(), 20);
  // Outside the effect the window keeps what it showed.
  sequencer->SetCurrentTime(90, 2);
  EXPECT_EQ(amount->value(), 20);
}

TEST_F(EffectsAndControls, KeysGoToTheFocusedWidgetOrTheWindowsTables) {
  NLOneInputFilter* effect = DropShade();
  ASSERT_NE(effect, nullptr);
  At(0);
  std::vector<unsigned> sent;
  controls::SetControlsCommandSink([&](unsigned command) { sent.push_back(command); });
  QSlider* amount = Widget<QSlider>(0x0102);
  QLineEdit* level = Widget<QLineEdit>(0x0105);
  ASSERT_TRUE(amount && level);
  auto key = [](QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    QApplication::sendEvent(w, &press);
  };
  key(amount, Qt::Key_N, Qt::ControlModifier);  // the window's own table
  key(amount, Qt::Key_Delete);                  // no text to clear: the main frame's
  key(amount, Qt::Key_S, Qt::ControlModifier);  // the document's table
  EXPECT_EQ(sent, (std::vector<unsigned>{57600, 57632, 57603}));
  // A number edit keeps its editing keys; Enter commits every widget.
  sent.clear();
  level->setFocus();
  level->selectAll();
  key(level, Qt::Key_4, Qt::NoModifier, "4");
  key(level, Qt::Key_2, Qt::NoModifier, "2");
  EXPECT_EQ(level->text(), "42");
  key(level, Qt::Key_Z, Qt::ControlModifier);  // the edit's own undo
  EXPECT_EQ(level->text(), "255");
  EXPECT_TRUE(sent.empty());
  level->selectAll();
  key(level, Qt::Key_4, Qt::NoModifier, "4");
  key(level, Qt::Key_Return);
  int32_t value = 0;
  EXPECT_TRUE(controls::ReadParameter(*effect, "Level", 0, &value, sizeof value));
  EXPECT_EQ(value, 4);
  controls::SetControlsCommandSink(nullptr);
}

TEST_F(EffectsAndControls, TheResetButtonPutsThePageBackToItsDefaultsAsOneStep) {
  NLOneInputFilter* effect = DropShade();
  ASSERT_NE(effect, nullptr);
  At(0);
  Drag(0x0102, 80);
  EXPECT_EQ(Render(*effect, 0), (Pixel{204, 102, 0, 255}));
  auto* reset = window_->findChild<QPushButton*>(QStringLiteral("reset-page"));
  ASSERT_NE(reset, nullptr);
  EXPECT_EQ(reset->text(), "Reset");
  reset->click();
  EXPECT_EQ(Render(*effect, 0), (Pixel{127, 64, 0, 255}));
  EXPECT_EQ(Widget<QSlider>(0x0102)->value(), 50);
  EXPECT_FALSE(editor->IsGroupOpen());
  UndoRedo(*effect, 0, {204, 102, 0, 255}, {127, 64, 0, 255});
}

// The window grows to the page it shows: the title's page (text, colour,
// size and their labels) is whole in the window the program shows, after
// the smaller page of another effect was shown in it.
TEST_F(EffectsAndControls, TheWindowShowsTheWholePageOfTheEffect) {
  sys::SetSettingsRoot(folder_ / "settings");
  NLOneInputFilter* shade = DropShade();
  ASSERT_NE(shade, nullptr);
  controls::CControlsDirector director;
  controls::ControlsWindow* window = director.Window();
  ASSERT_NE(window, nullptr);
  controls::TheControlsServices().ShowFilterPages(*shade, 1);
  director.ShowWindow(true);
  ui::PumpEvents();

  DropVideoEffect("Simple Title", 60, 40);
  auto* title = dynamic_cast<NLOneInputFilter*>(Item(1, 2, 1));
  ASSERT_NE(title, nullptr) << DescribeRow(*Row(1, 1));
  controls::TheControlsServices().ShowFilterPages(*title, 1);
  ASSERT_EQ(window->Shown(), dynamic_cast<controls::FilterPageList*>(title->GetPages()));
  ui::PumpEvents();

  auto* tabs = window->findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  QWidget* page = tabs->currentWidget();
  ASSERT_NE(page, nullptr);
  int shown = 0;
  for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!w->isVisibleTo(page)) continue;
    ++shown;
    const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
    EXPECT_TRUE(page->rect().contains(w->geometry()))
        << w->objectName().toStdString() << " reaches past its page";
    EXPECT_TRUE(window->rect().contains(inWindow))
        << w->objectName().toStdString() << " reaches past the window";
  }
  EXPECT_GE(shown, 6) << "the text, colour and size controls with their labels";
  for (int16_t id : {0x0102, 0x0105, 0x0108}) {
    QWidget* control = window->findChild<QWidget*>(QStringLiteral("control-%1").arg(int(id)));
    ASSERT_NE(control, nullptr) << id;
    EXPECT_TRUE(control->isVisible()) << id;
  }
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(window->grab().toImage().save(QString(testsupport::ArtifactDir()) +
                                            "/controls-window-whole-page.png"));
  window->hide();
  sys::ResetSettingsRoot();
}

TEST_F(EffectsAndControls, TheWindowComesBackWhereItWasKeptOnTheScreen) {
  const std::string root = folder_ / "settings";
  sys::SetSettingsRoot(root);
  WritePrefString(controls::kPrefControlsPlacement, "1,5000,40");  // beyond the screen's right
  {
    controls::CControlsDirector director;
    ASSERT_NE(director.Window(), nullptr);
    EXPECT_TRUE(director.Window()->isVisible());
    EXPECT_EQ(director.Window()->pos(), QPoint(0, 40));
    director.Window()->move(30, 60);
    director.Window()->hide();
  }
  EXPECT_EQ(GetPrefString(controls::kPrefControlsPlacement), "0,30,60");
  {
    controls::CControlsDirector director;
    EXPECT_FALSE(director.Window()->isVisible());
    EXPECT_EQ(director.Window()->pos(), QPoint(30, 60));
  }
  sys::ResetSettingsRoot();
}

}  // namespace
