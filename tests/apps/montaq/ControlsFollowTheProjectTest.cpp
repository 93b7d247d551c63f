// The controls window in the running program, offscreen: shown before any
// project is open, it follows the project made next, shows the pages of the
// effect selected on that project's timeline, and shows no pages once the
// project closes (the effect and its pages go with the project).
#include <gtest/gtest.h>

#include <QDir>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <functional>

#include <memory>
#include <string>

#include "ProjectAppHarness.h"
#include "app/CMontaqApp.h"
#include "app/CMontaqDoc.h"
#include "app/ShellDirectors.h"
#include "app/toolkit/DragPlugin.h"
#include "controls/AudioControlsPage.h"
#include "controls/ControlsWindow.h"
#include "controls/FilterPages.h"
#include "controls/InstallControls.h"
#include "editing/NLCompositionEditor.h"
#include "editing/NLSequencer.h"
#include "editing/NLTrackLayout.h"
#include "model/NLFilter.h"
#include "model/NLNInputFilter.h"
#include "model/NLSequence.h"
#include "model/NLClip.h"
#include "sequencer/CSequencerWindow.h"
#include "startup/StartUp.h"
#include "support/TempFolder.h"
#include "ui/CDialog.h"
#include "ui/CWinApp.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace {

void Shot(QWidget* window, const char* name) {
  ui::PumpEvents();
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(window->grab().toImage().save(QString(testsupport::ArtifactDir()) + "/" + name));
}

TEST(ControlsFollowTheProject, TheOpenProjectsSelectedEffectShowsItsPagesUntilTheProjectCloses) {
  testsupport::TempFolder folder("ctlproject");
  ASSERT_TRUE(folder.ok());
  ui::UiTestApp::Get(testsupport::AppDir());
  CMontaqDoc::SetPresetFolder(folder.path() + "/Presets");
  montaq::InstallServices();
  montaq::InstallShellServices();
  montaq::RegisterEffectPlugins(testsupport::AppDir());
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());

  // The controls window is open before there is a project.
  app.Send(ID_WINDOW_CONTROLS);
  auto* director = dynamic_cast<controls::CControlsDirector*>(gControlsDirector);
  ASSERT_NE(director, nullptr);
  controls::ControlsWindow* window = director->Window();
  ASSERT_TRUE(window != nullptr && window->isVisible());
  EXPECT_EQ(director->Document(), nullptr);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), nullptr);
  // Minimized by the user, it comes back on the command.
  window->setWindowState(window->windowState() | Qt::WindowMinimized);
  ui::PumpEvents();
  ASSERT_TRUE(window->isMinimized());
  app.Send(ID_WINDOW_CONTROLS);
  ui::PumpEvents();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());

  // A new project: the director follows it and its editor at once.
  auto* doc = dynamic_cast<CMontaqDoc*>(app.NewProject());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(director->Document(), doc);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), doc->GetCompositionEditor());
  EXPECT_EQ(window->Shown(), nullptr);

  // A title on an effect row of the first video track, not selected, the
  // time beyond it.
  NLSequencer* sequencer = doc->GetSequencer();
  sequencer->SetCurrentTrack(1);
  app.Send(ID_ADD_EFFECT_TRACK);
  NLNInputFilter* top = doc->GetTopComposition();
  ASSERT_GE(top->GetTrackRowCount(1), 1);
  auto drops = std::make_unique<CDragPluginObjectList>();
  auto title = std::make_unique<CDragPlugin>(DragPluginKind::FilterPlugin);
  title->SetPlugin(
      doc, std::string(testsupport::AppDir()) + "/Effects/Video Effects/Simple Title.mfx", false);
  drops->Add(title.release());
  drops->DropEffects(doc->GetCompositionEditor(), 0, 60, 1, 1);
  NLSequence* row = top->GetTrackSequence(1, 1);
  ASSERT_NE(row, nullptr);
  NLFilter* effect = nullptr;
  for (int32_t i = 1; i <= row->CountComponents(); ++i)
    if (auto* f = dynamic_cast<NLFilter*>(row->GetNthComponent(i))) effect = f;
  ASSERT_NE(effect, nullptr) << "the title is not on the effect row";
  const int32_t length = effect->GetLengthCount();
  ASSERT_GT(length, 1);
  sequencer->DeselectAll(true);
  sequencer->SetCurrentTime(length + 10, 0);
  window->ShowPages(nullptr, 0);
  // With no pages, the window says what is selected and where its
  // controls are.
  ui::PumpEvents();
  EXPECT_NE(window->Hint().find("Nothing is selected"), std::string::npos) << window->Hint();

  // Clicked on the timeline, then the time moved inside it: its pages show.
  seq::CSequencerView* view = nullptr;
  for (CView* v : doc->GetViews())
    if (auto* s = dynamic_cast<seq::CSequencerView*>(v)) view = s;
  ASSERT_NE(view, nullptr);
  auto* frame = dynamic_cast<seq::CSequencerWindow*>(view->GetParentFrame());
  ASSERT_NE(frame, nullptr);
  frame->ShowFrame();
  frame->SetWindowPos(nullptr, 0, 300, 900, 320, 0);
  view->OnUpdate(nullptr, 0, nullptr);
  ui::PumpEvents();
  NLRect rect;
  ASSERT_TRUE(view->Model()->Layout().GetComponentRect(&rect, effect));
  seq::CTrackListView* list = view->TrackList();
  const CPoint at = list->DocToClient(CPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
  ui::UiTestApp::Get().Script().Click(list, at).Run();
  ASSERT_TRUE(sequencer->IsSelected(effect)) << "the click did not select the title";
  ui::PumpEvents();
  EXPECT_NE(window->Hint().find("play head is inside it"), std::string::npos) << window->Hint();
  sequencer->SetCurrentTime(length / 2, 0x23);
  ui::PumpEvents();
  ASSERT_NE(window->Shown(), nullptr) << "the selected title shows no pages";
  EXPECT_EQ(&window->Shown()->Effect(), effect);
  Shot(window, "controls-follow-project-open.png");

  // The project closes (its changes not saved): the director lets go of
  // it, and the window shows no pages of the effect that went with it.
  doc->SetModifiedFlag(false);
  doc->OnCloseDocument();
  ui::PumpEvents();
  EXPECT_EQ(app.OpenProjectDocument(), nullptr);
  EXPECT_EQ(director->Document(), nullptr);
  EXPECT_EQ(controls::TheControlsServices().Follower().Following(), nullptr);
  EXPECT_EQ(window->Shown(), nullptr) << "the window still shows the closed project's effect";
  EXPECT_EQ(window->Hint(), "No project is open.");
  window->Refresh();
  Shot(window, "controls-follow-project-closed.png");
  window->hide();
  EXPECT_TRUE(app.Quit());
  SetShellWindowMakers({});
  CMontaqDoc::SetPresetFolder({});
}

// An audio track made current shows the audio page; its sliders, moved by
// keys, set the track's volume and the volume and pan of the clip under the
// current time, one undo step each; the tab strip's button resets them as
// one step. Without a clip there, only the track volume stays on.
TEST(ControlsFollowTheProject, TheAudioPageSetsVolumesAndPanAsOneUndoStepEach) {
  testsupport::TempFolder folder("ctlaudio");
  ASSERT_TRUE(folder.ok());
  ui::UiTestApp::Get(testsupport::AppDir());
  CMontaqDoc::SetPresetFolder(folder.path() + "/Presets");
  montaq::InstallServices();
  montaq::InstallShellServices();
  ProjectAppHarness app;
  ASSERT_TRUE(app.Start());
  app.Send(ID_WINDOW_CONTROLS);
  auto* director = dynamic_cast<controls::CControlsDirector*>(gControlsDirector);
  ASSERT_NE(director, nullptr);
  controls::ControlsWindow* window = director->Window();
  auto* doc = dynamic_cast<CMontaqDoc*>(app.NewProject());
  ASSERT_NE(doc, nullptr);
  NLNInputFilter* top = doc->GetTopComposition();
  int32_t audio = 0;
  for (int32_t i = 1; i <= top->CountTracks() && audio == 0; ++i)
    if (top->GetTrackType(i) == 2) audio = i;
  ASSERT_GT(audio, 0) << "the new project has no audio track";
  // A clip of 90 frames in its play-rate wrapper, from 0.
  NLCompositionEditor* editor = doc->GetCompositionEditor();
  auto* source = new NLSourceClip(top->GetEditRate(), "Clip", 90, 0, nullptr, 2);
  NLSequence* row = top->GetTrackSequence(audio, 0);
  row->AppendComponent(editor->MakeAttributeFilter(source));
  row->UpdatePositions();

  NLSequencer* sequencer = doc->GetSequencer();
  sequencer->SetCurrentTime(20, 0);
  sequencer->SetCurrentTrack(audio);
  ui::PumpEvents();
  ASSERT_NE(window->ShownAudio(), nullptr) << "the audio track shows no audio page";
  controls::CAudioControlsPage& page = window->ShownAudio()->Page();
  auto key = [&](int32_t item, Qt::Key k) {
    QSlider* slider = page.Slider(item);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(slider->isEnabled()) << item;
    slider->setFocus();
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
    QApplication::sendEvent(slider, &release);
    ui::PumpEvents();
  };
  struct Case {
    const char* what;
    int32_t item;
    Qt::Key key;
    std::function<int32_t()> value;
    int32_t before, after;
  };
  const Case cases[] = {
      {"track volume up", controls::kTrackVolumeItem, Qt::Key_PageUp,
       [&] { return top->GetTrackAudioLevel(audio); }, 256, 266},
      {"clip volume down", controls::kClipVolumeItem, Qt::Key_PageDown,
       [&] { return source->GetAudioLevel(); }, 256, 246},
      {"pan right", controls::kPanItem, Qt::Key_Right, [&] { return source->GetAudioPan(); }, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.value(), c.before);
    ASSERT_NO_FATAL_FAILURE(key(c.item, c.key));
    EXPECT_EQ(c.value(), c.after);
    app.Send(57643);  // Edit > Undo: the step as a whole
    EXPECT_EQ(c.value(), c.before);
    EXPECT_EQ(page.Slider(c.item)->value(), c.before) << "the slider does not follow the undo";
  }
  // Typed into a readout, with Return: the value is set, one step each.
  auto type = [&](int32_t item, const QString& text) {
    QLineEdit* field = page.Readout(item);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isEnabled() && !field->isReadOnly()) << item;
    field->setFocus();
    field->selectAll();
    for (QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(field, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    ui::PumpEvents();
  };
  const struct {
    int32_t readout;
    const char* text;
    std::function<int32_t()> value;
    int32_t before, after;
    const char* shown;
  } typed[] = {
      {controls::kClipVolumeReadoutItem, "-6", [&] { return source->GetAudioLevel(); }, 256, 128, "-6.0 dB"},
      {controls::kPanReadoutItem, "-100", [&] { return source->GetAudioPan(); }, 0, -128, "-100"},
      {controls::kTrackVolumeReadoutItem, "3", [&] { return top->GetTrackAudioLevel(audio); }, 256, 362,
       "3.0 dB"},
  };
  for (const auto& t : typed) {
    SCOPED_TRACE(t.text);
    ASSERT_EQ(t.value(), t.before);
    ASSERT_NO_FATAL_FAILURE(type(t.readout, QString::fromUtf8(t.text)));
    EXPECT_EQ(t.value(), t.after);
    EXPECT_EQ(page.Readout(t.readout)->text().toStdString(), t.shown);
    app.Send(57643);
    EXPECT_EQ(t.value(), t.before);
  }
  // Text that is no number changes nothing and the readout shows the value.
  ASSERT_NO_FATAL_FAILURE(type(controls::kClipVolumeReadoutItem, QStringLiteral("loud")));
  EXPECT_EQ(source->GetAudioLevel(), 256);
  EXPECT_EQ(page.Readout(controls::kClipVolumeReadoutItem)->text().toStdString(), "0.0 dB");
  // The page's button puts a changed track volume back as one step.
  ASSERT_NO_FATAL_FAILURE(key(controls::kTrackVolumeItem, Qt::Key_PageUp));
  auto* reset = window->findChild<QPushButton*>(QStringLiteral("reset-page"));
  ASSERT_TRUE(reset != nullptr && reset->isEnabled());
  reset->click();
  EXPECT_EQ(top->GetTrackAudioLevel(audio), 256);
  app.Send(57643);
  EXPECT_EQ(top->GetTrackAudioLevel(audio), 266);
  Shot(window, "controls-audio-page.png");
  // No clip at the time: the clip's controls are off.
  sequencer->SetCurrentTime(200, 0);
  ui::PumpEvents();
  EXPECT_FALSE(page.Slider(controls::kPanItem)->isEnabled());
  EXPECT_FALSE(page.Slider(controls::kClipVolumeItem)->isEnabled());
  EXPECT_TRUE(page.Slider(controls::kTrackVolumeItem)->isEnabled());
  // The clip selected: its controls are on and set it wherever the time is.
  sequencer->SelectComponent(audio, 0, row->GetNthComponent(1), false, true);
  ui::PumpEvents();
  EXPECT_TRUE(page.Slider(controls::kPanItem)->isEnabled()) << "greyed for a selected clip";
  EXPECT_TRUE(page.Slider(controls::kClipVolumeItem)->isEnabled());
  const int32_t pan = source->GetAudioPan();
  ASSERT_NO_FATAL_FAILURE(key(controls::kPanItem, Qt::Key_Right));
  EXPECT_EQ(source->GetAudioPan(), pan + 1);
  app.Send(57643);
  EXPECT_EQ(source->GetAudioPan(), pan);
  sequencer->DeselectAll(true);
  ui::PumpEvents();
  EXPECT_FALSE(page.Slider(controls::kPanItem)->isEnabled());
  // A video track: the audio page goes.
  for (int32_t i = 1; i <= top->CountTracks(); ++i)
    if (top->GetTrackType(i) == 1) {
      sequencer->SetCurrentTrack(i);
      break;
    }
  ui::PumpEvents();
  EXPECT_EQ(window->ShownAudio(), nullptr);
  doc->SetModifiedFlag(false);
  doc->OnCloseDocument();
  ui::PumpEvents();
  window->hide();
}

}  // namespace
