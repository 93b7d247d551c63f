// The effects window offscreen: it lists the bins and the effects of the
// chosen one (the host's and the modules found), remembers the bin across
// closing, and an effect dragged out carries the list the timeline reads.
#include <QDir>
#include <QImage>
#include <QTreeWidget>
#include <QWidget>

#include "EffectFixtures.h"
#include "app/base/CGenericException.h"
#include "app/base/InterfaceUtilities.h"
#include "effects/CEffectsWindow.h"
#include "effects/EffectDrag.h"
#include "foundation/Failure.h"
#include "movie/EffectSequence.h"
#include "effects/SavedSettings.h"
#include "model/NLFilter.h"
#include "storage/compat/OMCompat.h"
#include "ui/CWinApp.h"
#include "ui/Controls.h"
#include "ui/UiApplication.h"
#include "ui/testing/UiTestApp.h"
#include "support/TestPaths.h"

namespace effects {
namespace {

std::vector<std::string> Rows(CListView* view) {
  std::vector<std::string> rows;
  CListCtrl& list = view->GetListCtrl();
  for (int i = 0; i < list.GetItemCount(); ++i) rows.push_back(list.GetItemText(i, 0));
  return rows;
}

class EffectsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::UiTestApp::Get(testsupport::AppDir()).Reset();
    ASSERT_TRUE(ui::UiTestApp::Get().ResourcesLoaded());
    main_ = new CMDIFrameWnd();
    ASSERT_TRUE(main_->LoadFrame(128));
    app_.m_pMainWnd = main_;
    main_->MoveWindow(0, 0, 520, 360);
    main_->ShowWindow(SW_SHOW);
    director_.InitializeWithFolder(fixture_.root.path(), nullptr, SyntheticHostLists());
  }
  void TearDown() override {
    if (app_.m_pMainWnd != nullptr) app_.m_pMainWnd->DestroyWindow();
    ui::PumpEvents();
    ui::UiTestApp::Get().Reset();
  }

  CWinApp app_{"Effects"};
  CMDIFrameWnd* main_ = nullptr;
  Fixture fixture_;
  CEffectsDirector director_;
};

TEST_F(EffectsWindowTest, ListsBinsAndTheChosenBinsEffectsAndRemembersTheBin) {
  director_.ShowWindow(false);
  CEffectsWindow* window = director_.Window();
  ASSERT_NE(window, nullptr);
  ui::PumpEvents();
  std::vector<std::string> bins = {"Video Effects", "Audio Effects", "Standard Filters",
                                   "Standard Transitions", "Standard Titles", "Broken", "Zed",
                                   "host titles"};  // a built-in name only in the other tests
  EXPECT_EQ(Rows(window->Bins()), bins);
  // The remembered bin at start-up is the video effects: the modules found.
  EXPECT_EQ(window->Bins()->GetSelectedBinName(), "Video Effects");
  EXPECT_EQ(Rows(window->Effects()), (std::vector<std::string>{"Echo", "Wipe"}));
  ASSERT_TRUE(window->Bins()->SelectBin("Standard Transitions"));
  EXPECT_EQ(Rows(window->Effects()), (std::vector<std::string>{"Dissolve", "Wipe"}));
  ASSERT_TRUE(window->Bins()->SelectBin("Standard Titles"));
  EXPECT_EQ(Rows(window->Effects()), (std::vector<std::string>{"Title A", "Title B"}));
  ASSERT_TRUE(window->Bins()->SelectBin("Standard Filters"));
  // Every row has its picture; the shown bin's differs from the others'.
  auto icon = [](CListView* view, int row) {
    auto* tree = qobject_cast<QTreeWidget*>(view->GetListCtrl().GetSafeHwnd());
    QTreeWidgetItem* item = tree ? tree->topLevelItem(row) : nullptr;
    return item ? item->icon(0).pixmap(18, 18).toImage() : QImage();
  };
  for (int row = 0; row < int(bins.size()); ++row) EXPECT_FALSE(icon(window->Bins(), row).isNull()) << row;
  EXPECT_NE(icon(window->Bins(), 2), icon(window->Bins(), 0));  // "Standard Filters" is shown
  EXPECT_EQ(icon(window->Bins(), 1), icon(window->Bins(), 0));
  for (int row = 0; row < 2; ++row) EXPECT_FALSE(icon(window->Effects(), row).isNull()) << row;
  // A host filter and a title have pictures of their own.
  const QImage filter = icon(window->Effects(), 0);
  ASSERT_TRUE(window->Bins()->SelectBin("Standard Titles"));
  EXPECT_NE(icon(window->Effects(), 0), filter);
  ASSERT_TRUE(window->Bins()->SelectBin("Standard Filters"));

  // The screenshot, before the window goes.
  window->GetSafeHwnd()->repaint();
  ui::PumpEvents();
  QImage shot = main_->GetSafeHwnd()->grab().toImage();
  ASSERT_FALSE(shot.isNull());
  ASSERT_TRUE(QDir().mkpath(testsupport::ArtifactDir()));
  EXPECT_TRUE(shot.save(QString(testsupport::ArtifactDir()) + "/effects-window.png"));

  window->DestroyWindow();
  ui::PumpEvents();
  EXPECT_EQ(director_.Window(), nullptr);
  EXPECT_EQ(director_.RememberedBin(), "Standard Filters");
  director_.ShowWindow(false);
  ASSERT_NE(director_.Window(), nullptr);
  EXPECT_EQ(director_.Window()->Bins()->GetSelectedBinName(), "Standard Filters");
  EXPECT_EQ(Rows(director_.Window()->Effects()), (std::vector<std::string>{"Blur", "Not A Title"}));
}

TEST_F(EffectsWindowTest, AnEffectDraggedOutCarriesWhatTheTimelineReads) {
  director_.ShowWindow(false);
  CPluginsListView* effects = director_.Window()->Effects();
  ASSERT_EQ(effects->Items().size(), 2u);
  struct Case {
    size_t row;
    std::string bin;
    bool transition, audio;
    std::string file;
  } cases[] = {{0, "Video Effects", false, true, "Video Effects/Echo.mfx"},
               {1, "Video Effects", true, false, "Video Effects/Wipe.mfx"}};
  for (const auto& c : cases) {
    auto source = MakeEffectDragSource(nullptr, director_.Catalog(), effects->BinPath(),
                                       effects->Items()[c.row]);
    COleDataObject data;
    data.Attach(source.get());
    ASSERT_TRUE(data.IsDataAvailable(gEffectsObjectsFormat));
    // What any drop target reads, through the toolkit alone.
    CDragObjectList* list = CCustomOleDataSource::GetDragList(&data, gEffectsObjectsFormat);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->GetAt(1)->IsTransition(), c.transition);
    // The timeline's own checks: a filter goes on an effect row of a track
    // of its kind, a transition on its media row; a track of the other kind
    // takes neither.
    struct Tracks : DropTrackQuery {
      bool TrackAcceptsDrop(int32_t track) const override { return track == 1 || track == 2; }
      short TrackMediaKind(int32_t track) const override { return short(track); }  // 1 video, 2 sound
      int32_t TrackRowCount(int32_t) const override { return 2; }
    } tracks;
    list->SetTracks(&tracks);
    const int32_t own = c.audio ? 2 : 1, other = c.audio ? 1 : 2;
    EXPECT_EQ(list->CanDropOnFilterTrackOf(own, 1), !c.transition);
    EXPECT_EQ(list->CanDropOnFilterTrackOf(own, 2), !c.transition);
    EXPECT_FALSE(list->CanDropOnFilterTrackOf(own, 3));
    EXPECT_FALSE(list->CanDropOnFilterTrackOf(other, 1));
    EXPECT_EQ(list->CanDropOnTrackOf(own), c.transition);
    EXPECT_FALSE(list->CanDropOnTrackOf(other));
    EXPECT_EQ(list->AllTransitions(), c.transition);
    EXPECT_EQ(list->HasAudio(), c.audio);
    EXPECT_EQ(list->HasVideo(), !c.audio);
    auto* effect = dynamic_cast<CDragPlugin*>(list->GetAt(1));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetPluginPath(), fixture_.root / c.file);
    EXPECT_EQ(EffectDragListOf(&data), list);
    source.reset();
    EXPECT_EQ(EffectDragListOf(&data), nullptr) << "a finished drag leaves nothing to follow";
  }
  // A host transition carries its record, no file; a code that cannot be
  // dragged is refused with its message.
  ASSERT_TRUE(director_.Window()->Bins()->SelectBin("Standard Transitions"));
  auto source = MakeEffectDragSource(nullptr, director_.Catalog(), effects->BinPath(),
                                     effects->Items()[0]);
  COleDataObject data;
  data.Attach(source.get());
  auto* host = dynamic_cast<CDragPlugin*>(EffectDragListOf(&data)->GetAt(1));
  EXPECT_EQ(host->Kind(), EffectDragKind::HostTransition);
  EXPECT_EQ(host->GetRecordWord(), FOUR_CHAR("dslv"));
  EXPECT_EQ(host->GetRecordShort(), 2);
  EXPECT_EQ(host->GetPluginRecord().name, effects->Items()[0].text);
  EXPECT_EQ(host->GetPluginPath(), effects->BinPath() + "/" + effects->Items()[0].text);
  EffectItem odd;
  odd.typeCode = FOUR_CHAR("NINP");
  EXPECT_THROW(MakeEffectDragSource(nullptr, director_.Catalog(), "", odd), CGenericException);
}

TEST_F(EffectsWindowTest, StartUpScansTheProgramsEffectsAndStopsWithoutTheFolder) {
  const char* before = getenv("MONTAQ_APP_DIR");
  const std::string saved = before ? before : "";
  setenv("MONTAQ_APP_DIR", testsupport::AppDir(), 1);
  movie::RegisterHostEffects(testsupport::AppDir());
  CEffectsDirector program;
  program.Initialize(nullptr, false);
  auto names = [&](const char* bin) {
    std::vector<std::string> out;
    for (const auto& item : program.Catalog().EffectsOfBin(bin)) out.push_back(item.text);
    return out;
  };
  // The host's titles have their own bin; the shipped composition effect
  // is no effect a user drops, but the host effects' plug-in forms are.
  EXPECT_EQ(names("Standard Titles"),
            (std::vector<std::string>{"Credits", "Lower Third", "Simple Title"}));
  EXPECT_EQ(names("Standard Filters"),
            (std::vector<std::string>{"Blur", "Colour Tint", "Solid Colour"}));
  EXPECT_EQ(names("Standard Transitions").size(), 6u);
  EXPECT_EQ(names("Video Effects"),
            (std::vector<std::string>{"Blur", "Clock Wipe", "Colour Tint", "Credits",
                                      "Dip to Colour", "Edge Wipe", "Iris Wipe", "Lower Third",
                                      "Push", "Simple Title", "Solid Colour"}));
  EXPECT_TRUE(program.Catalog().SkippedFiles().empty());
  // The window at its first size shows every effect's whole name, in every
  // bin: no name is cut off by the bins' column or a scroll bar.
  program.ShowWindow(false);
  ASSERT_NE(program.Window(), nullptr);
  ui::PumpEvents();
  CPluginsListView* effects = program.Window()->Effects();
  auto* tree = qobject_cast<QTreeWidget*>(effects->GetListCtrl().GetSafeHwnd());
  ASSERT_NE(tree, nullptr);
  for (const std::string& bin : Rows(program.Window()->Bins())) {
    ASSERT_TRUE(program.Window()->Bins()->SelectBin(bin));
    ui::PumpEvents();
    const int shown = std::min(tree->columnWidth(0), tree->viewport()->width());
    for (int row = 0; row < tree->topLevelItemCount(); ++row) {
      const QString name = tree->topLevelItem(row)->text(0);
      // The picture, the gaps around it and the name.
      const int needed = tree->iconSize().width() + 12 + tree->fontMetrics().horizontalAdvance(name);
      EXPECT_LE(needed, shown) << bin << ": \"" << name.toStdString() << "\" is cut off";
    }
  }
  // The director goes first at the end with its window still open: the
  // window goes with it and never reports to it afterwards.

  testsupport::TempFolder bare{"fxbare"};
  setenv("MONTAQ_APP_DIR", bare.path().c_str(), 1);
  CEffectsDirector without;
  int error = 0;
  try {
    without.Initialize(nullptr, false);
  } catch (const CTCLException& e) {
    error = e.error;
  }
  EXPECT_EQ(error, 1053) << "no effects folder: start-up stops with its message";
  if (before) setenv("MONTAQ_APP_DIR", saved.c_str(), 1); else unsetenv("MONTAQ_APP_DIR");
}

TEST_F(EffectsWindowTest, TimelineEffectsDroppedOnAPaneAreSavedIntoItsBinAndListed) {
  omfsCompatReset();
  ASSERT_TRUE(omfsCompatBeginSession());
  NLOneInputFilter effect;
  effect.SetLengthCount(30);
  effect.SetEditRate(EditRate{25, 1});
  effect.SetPlugInName("Fx Wipe");
  effect.SetDisplayName("Edge Soft");
  int asked = 0;
  SetSettingsPathAsker([&](const SettingsSaveRequest& r) -> std::optional<std::string> {
    ++asked;
    return r.proposedPath;
  });
  director_.ShowWindow(false);
  CEffectsWindow* window = director_.Window();
  ASSERT_TRUE(window->Bins()->SelectBin("Zed"));

  // A drag of timeline items that carry no effect is refused.
  auto none = std::make_unique<CDragObjectList>();
  none->Add(new Carried(nullptr));
  CCustomOleDataSource plain(gSequencerObjectsFormat, std::move(none));
  COleDataObject plainData;
  plainData.Attach(&plain);
  EXPECT_EQ(window->Effects()->DropTarget()->OnDragEnter(window->Effects(), &plainData, 0, CPoint(5, 5)),
            DROPEFFECT_NONE);

  auto list = std::make_unique<CDragObjectList>();
  list->Add(new Carried(&effect));
  CCustomOleDataSource source(gSequencerObjectsFormat, std::move(list));
  COleDataObject data;
  data.Attach(&source);
  for (CListView* pane : {static_cast<CListView*>(window->Effects()), static_cast<CListView*>(window->Bins())}) {
    auto* target = dynamic_cast<CEffectsDropTarget*>(COleDropTarget::Of(pane->GetSafeHwnd()));
    ASSERT_NE(target, nullptr) << "each pane takes drops";
    EXPECT_EQ(target->OnDragEnter(pane, &data, 0, CPoint(5, 5)), DROPEFFECT_COPY);
  }
  EXPECT_TRUE(window->Effects()->DropTarget()->OnDrop(window->Effects(), &data, DROPEFFECT_COPY, CPoint(5, 5)));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(window->Bins()->GetSelectedBinName(), "Zed");
  auto rows = Rows(window->Effects());
  EXPECT_NE(std::find(rows.begin(), rows.end(), "Edge Soft"), rows.end())
      << "the saved settings are listed at once";
  SetSettingsPathAsker({});
  omfsCompatReset();
}

}  // namespace
}  // namespace effects
