// The abort poll of long operations, the pump and its failure hook.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>

#include "UiTestSupport.h"
#include "ui/AbortKeyPoll.h"
#include "ui/CWinApp.h"
#include "ui/InputHold.h"
#include "ui/InputState.h"
#include "ui/UiApplication.h"
#include "ui/UiConstants.h"

namespace {

using ui::KeyStroke;

// Sets only the key and the Ctrl flag. The other two flags stay false, so an expected list built
// with K matches only strokes that carry no other modifier.
KeyStroke K(UINT vk, bool ctrl = false) { return KeyStroke{vk, false, ctrl, false}; }

TEST_F(UiTest, AbortPollRemovesKeysAndStopsAtAnAbortKey) {
  struct Case {
    const char* name;
    std::vector<KeyStroke> pending;
    bool abort;
    // What must still be pending after the check. The poll stops at the first abort key, so
    // strokes pushed after that key remain here in their order.
    std::vector<KeyStroke> left;
  };
  const Case cases[] = {
      {"nothing pending", {}, false, {}},
      {"letters only", {K('A'), K('B'), K(VK_SPACE)}, false, {}},
      {"Esc", {K(VK_ESCAPE)}, true, {}},
      {"Enter", {K(VK_RETURN)}, true, {}},
      {"Ctrl+C", {K('C', true)}, true, {}},
      {"Ctrl+Break", {K(VK_CANCEL, true)}, true, {}},
      {"C alone", {K('C')}, false, {}},
      {"Ctrl with another letter", {K('X', true)}, false, {}},
      {"keys after the abort key stay",
       {K('A'), K(VK_ESCAPE), K('B'), K(VK_RETURN)},
       true,
       {K('B'), K(VK_RETURN)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty queue, so strokes left by the case before cannot show up in
    // Pending().
    app_->Input().Clear();
    for (const KeyStroke& k : c.pending) app_->Input().PushKey(k);
    // Check() consumes strokes, so it has to run before Pending() is compared. With A, Esc, B,
    // Enter it takes A, takes Esc and answers true, and leaves B and Enter.
    EXPECT_EQ(ui::AbortKeyPoll::Check(), c.abort);
    EXPECT_EQ(app_->Input().Pending(), c.left);
  }
}

// The real input state: keys that reached the application but were not yet
// delivered are taken by the poll; nothing reaches the focused control.
class RecordingWidget : public QWidget {
 public:
  // Presses that Qt really delivered. The tests compare it after the poll and again after the pump
  // to see which of the two let the click through.
  int presses = 0;
  int timerTicks = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

TEST_F(UiTest, RealPollTakesQueuedKeysAndHoldsOtherInput) {
  ui::QtInputState real;
  ui::SetInputState(&real);

  QLineEdit edit;
  edit.show();
  // Posts rather than sends, so the press and its release wait in Qt's queue until the poll takes
  // them or the pump delivers them.
  auto post = [&](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A key code below 0x10000 is also its character, so Key_A types "a". Special keys such as
    // Key_Pause lie above that range and carry no text.
    const QString text = key < 0x10000 ? QString(QChar(key)).toLower() : QString();
    // Qt deletes posted events after delivery, so they must be made with new.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, key, mods, text));
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyRelease, key, mods, text));
  };

  post(Qt::Key_A);
  post(Qt::Key_B);
  // A false answer still empties the queue of letters. The pump that follows would type "ab" into
  // the field if the poll had left them there.
  EXPECT_FALSE(ui::AbortKeyPoll::Check());
  ui::PumpEvents();
  EXPECT_EQ(edit.text().toStdString(), "") << "the letters were removed, not delivered";

  post(Qt::Key_A);
  post(Qt::Key_C, Qt::ControlModifier);
  post(Qt::Key_X);
  // A and Ctrl+C are taken and the poll stops there, so X stays queued. The empty field on the
  // next line shows that the poll itself delivers nothing.
  EXPECT_TRUE(ui::AbortKeyPoll::Check());
  EXPECT_EQ(edit.text().toStdString(), "");
  ui::PumpEvents();
  EXPECT_EQ(edit.text().toStdString(), "x") << "the key after Ctrl+C is handled later";

  post(Qt::Key_Pause, Qt::ControlModifier);
  EXPECT_TRUE(ui::AbortKeyPoll::Check()) << "Ctrl+Break";

  // A click that arrives during the poll is handled after it; a due timer
  // does not fire inside it.
  RecordingWidget target;
  target.show();
  QTimer timer;
  int ticks = 0;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  // A zero interval makes the timer due whenever events are processed, so a poll that ran timers
  // would show up in ticks.
  timer.start(0);
  QCoreApplication::postEvent(
      &target, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  // A mouse press is no abort key, so the answer is false. The press has to be kept back rather
  // than dropped, because the pump below must still deliver it.
  EXPECT_FALSE(ui::AbortKeyPoll::Check());
  EXPECT_EQ(target.presses, 0);
  EXPECT_EQ(ticks, 0);
  ui::PumpEvents();
  EXPECT_EQ(target.presses, 1);
  timer.stop();
  // The fixture's fake goes back before `real` leaves scope, or the input seam would go on
  // pointing at a dead object.
  ui::SetInputState(&app_->Input());
}

// A window that takes its input during long operations (a progress's
// Cancel) has its click delivered inside the poll; another's waits.
TEST_F(UiTest, APollDeliversTheInputOfAWindowThatTakesItWhileHeld) {
  ui::QtInputState real;
  ui::SetInputState(&real);
  RecordingWidget progress, other;
  // The mark is a property of one widget. `other` goes without it, so the same click posted to
  // both shows the difference.
  progress.setProperty(ui::detail::kTakesInputWhileHeld, true);
  progress.show();
  other.show();
  for (RecordingWidget* w : {&progress, &other})
    QCoreApplication::postEvent(
        w, new QMouseEvent(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2),
                           Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
  EXPECT_FALSE(ui::AbortKeyPoll::Check());
  EXPECT_EQ(progress.presses, 1);
  EXPECT_EQ(other.presses, 0);
  ui::PumpEvents();
  // Still 1 after the pump: the click handed over inside the poll was taken off the queue and does
  // not arrive a second time.
  EXPECT_EQ(progress.presses, 1);
  EXPECT_EQ(other.presses, 1);
  ui::SetInputState(&app_->Input());
}

TEST_F(UiTest, KeyStateReadsTheInputSeam) {
  app_->Input().SetDown(VK_SHIFT, true);
  app_->Input().SetToggled(VK_CAPITAL, true);
  // The result is a signed 16-bit value with the held flag in its top bit. Masking with 0x8000
  // gives 0x8000 whatever the sign extension adds above it.
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0x8000);
  EXPECT_LT(GetKeyState(VK_SHIFT), 0) << "held keys read negative, as callers test";
  // Exactly 1 means that the toggle bit is set and the held bit is clear, so a toggled key does
  // not read as pressed.
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  EXPECT_EQ(GetAsyncKeyState(VK_CONTROL), 0);
}

// Failures thrown while Qt delivers an event go to the application's hook;
// the pump goes on.
class Thrower : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
    return QObject::event(e);
  }
};

class RecordingApp : public CWinApp {
 public:
  RecordingApp() : CWinApp("Recorder") {}
  void OnBeginMessage() override { ++begun; }
  // Rethrows the stored exception to reach its text. An exception that does not derive from
  // std::exception would leave this hook again.
  void OnPumpException(std::exception_ptr e) override {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      failures.push_back(x.what());
    }
  }
  int begun = 0;
  std::vector<std::string> failures;
};

TEST_F(UiTest, PumpReportsHandlerFailuresAndGoesOn) {
  RecordingApp app;
  // The failures are expected in this object's own list, so it must be the current application
  // before anything is pumped.
  ASSERT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxGetAppTitle(), "Recorder");
  Thrower thrower;
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  // The second event proves that the pump survives the first failure; both texts must be in the
  // list.
  QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
  ui::PumpEvents();
  EXPECT_EQ(app.failures, (std::vector<std::string>{"handler failed", "handler failed"}));
  EXPECT_GT(app.begun, 0);
}

}  // namespace

TEST(KeymapTest, AKeyIsHeldWhenItsBitIsSet) {
  unsigned char keymap[32] = {};
  // Key 66 sits in byte 8 at bit 2, so this byte becomes 4.
  keymap[66 / 8] = 1u << (66 % 8);  // Caps Lock's usual key code
  keymap[0] = 0x01;
  struct Case {
    int keycode;
    bool held;
  };
  // 65 and 67 share a byte with 66, and 1 shares one with 0, so a test of the whole byte would
  // fail here. -1 and 256 lie outside the 256 bits of the map and must answer false.
  const Case cases[] = {{66, true}, {65, false}, {67, false}, {0, true},
                        {1, false}, {-1, false}, {256, false}};
  for (const Case& c : cases)
    EXPECT_EQ(ui::KeyHeldInKeymap(keymap, c.keycode), c.held) << c.keycode;
}

TEST_F(UiTest, CapsLockIsHeldOnlyAsThePressesSayOffscreen) {
  // Keeps the fixture's state so that it can be put back before the local `real` is gone.
  ui::InputState* fake = &ui::CurrentInputState();
  ui::QtInputState real;
  ui::SetInputState(&real);
  ui::NoteKeysHeldAtStart();  // offscreen: no window system to ask
  EXPECT_FALSE(real.IsDown(VK_CAPITAL));
  MSG msg;
  msg.message = WM_KEYDOWN;
  msg.wParam = VK_CAPITAL;
  // With no window system to ask, the state learns of the key from the messages noted here: the
  // key-down marks it held and the key-up below releases it.
  real.Note(msg);
  EXPECT_NE(GetAsyncKeyState(VK_CAPITAL) & 0x8000, 0);
  msg.message = WM_KEYUP;
  real.Note(msg);
  EXPECT_EQ(GetAsyncKeyState(VK_CAPITAL) & 0x8000, 0);
  ui::SetInputState(fake);
}
