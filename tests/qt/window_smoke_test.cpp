/*
 * Smoke tests for the Qt platform layer and the main window running on it. QtWindowTest builds the
 * state, the platform and MainWindow, shows the window and waits until it is exposed. Each test
 * then clicks buttons, sends keys, mouse, wheel and drop events, or answers modal boxes through
 * whenModalOpens. Answering modals this way is needed because opening one blocks the test's own
 * call until the box closes. Two further tests drive QtPlatform alone with hand-made window
 * handlers to check painting from another thread and the forwarding of mouse messages. main sets
 * up the offscreen platform and QApplication before any test runs.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QFontMetrics>
#include <QFont>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <array>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/AppState.h"
#include "app/Canvas.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "app/MouseEvent.h"
#include "app/Panels.h"
#include "app/WindowHandler.h"
#include "app/qt/QtPlatform.h"
#include "grid/GridMap.h"

namespace vintrel {
namespace {

// Acts on the next modal window (message box or dialog) as soon as it is open.
void whenModalOpens(std::function<void(QWidget*)> act) {
  // The timer is allocated on the heap because it must outlive this call. The modal box runs its
  // own event loop inside the blocking call that opened it, so the timer fires from within that
  // loop.
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    QWidget* modal = QApplication::activeModalWidget();
    // The timer keeps polling every 10 ms until a modal widget is both active and visible.
    if (modal == nullptr || !modal->isVisible()) return;
    // Stopping the timer and deleting it later ensures act runs exactly once, even though the
    // timer was created without a parent.
    timer->stop();
    timer->deleteLater();
    act(modal);
  });
  timer->start();
}

// Returns the first visible button with that caption. Hidden buttons are skipped, which is how a
// panel that is not shown counts as absent.
QPushButton* buttonWithText(QWidget* parent, const QString& text) {
  for (auto* button : parent->findChildren<QPushButton*>()) {
    if (button->text() == text && button->isVisible()) return button;
  }
  return nullptr;
}

void clickButton(QWidget* parent, const QString& text) {
  QPushButton* button = buttonWithText(parent, text);
  // An ASSERT inside a void helper only returns from this helper, not from the calling test.
  ASSERT_NE(button, nullptr) << text.toStdString();
  QTest::mouseClick(button, Qt::LeftButton);
}

// Members are built in the order they are declared, so state already exists when window's
// initialiser runs withPlatform(). That sets state.platform before MainWindow receives the state.
class QtWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.platform = &platform;
    window.create();
    platform.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform.widget()));
  }

  QtPlatform platform;
  AppState state;
  MainWindow window{withPlatform()};

 private:
  AppState& withPlatform() {
    state.platform = &platform;
    return state;
  }
};

// The Map panel's buttons end two pixels short of the 1024-pixel edge. Load Path is hidden in map
// mode, so buttonWithText finds no visible button with that caption.
TEST_F(QtWindowTest, OpensWithTitleSizeAndMapPanel) {
  QWidget* main = platform.widget();
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Vintrel by Quellmoor: Version 1.6 Beta"));
  EXPECT_EQ(main->size(), QSize(1024, 768));
  EXPECT_FALSE(main->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_EQ(main->findChildren<QPushButton*>().size(), 21 + 19 + 11);
  QPushButton* newMap = buttonWithText(main, QStringLiteral("New Map"));
  ASSERT_NE(newMap, nullptr);
  // The Map panel stands at the right edge, the map area ends left of it.
  EXPECT_EQ(newMap->geometry().right() + 1, 1024 - 2);
  EXPECT_LT(state.mapRect.right, newMap->geometry().left());
  EXPECT_EQ(buttonWithText(main, QStringLiteral("Load Path")), nullptr);
}

// The window cannot be made smaller than one column of buttons beside some map: a resize to
// 200 x 150 stops at the minimum, where every button of the panel lies inside the window.
TEST_F(QtWindowTest, MinimumSizeKeepsEveryButtonInReach) {
  QWidget* main = platform.widget();
  // The minimum client size the window enforces must equal the one computed from the state.
  const Rect minimum = minimumClientSize(state);
  EXPECT_EQ(main->minimumSize(), QSize(minimum.width(), minimum.height()));
  main->resize(200, 150);
  // Processing events lets the resize request apply, limited by the minimum size, before the size
  // is read.
  QApplication::processEvents();
  EXPECT_EQ(main->size(), QSize(minimum.width(), minimum.height()));
  int column = -1;
  for (auto* button : main->findChildren<QPushButton*>()) {
    if (!button->isVisible()) continue;
    EXPECT_TRUE(main->rect().contains(button->geometry())) << button->text().toStdString();
    // The first visible button fixes the column's x. Every other visible button must share it,
    // which means the buttons are stacked in one column.
    if (column < 0) column = button->x();
    EXPECT_EQ(button->x(), column) << button->text().toStdString();
  }
  EXPECT_GT(column, state.mapRect.right);
}

// Switching to path mode shows the path buttons, Load Path among them, which map mode hides.
TEST_F(QtWindowTest, ButtonPressReachesTheDispatch) {
  clickButton(platform.widget(), QStringLiteral("To Path Mode"));
  EXPECT_EQ(state.mode, MODE_PATH);
  EXPECT_NE(buttonWithText(platform.widget(), QStringLiteral("Load Path")), nullptr);
  clickButton(platform.widget(), QStringLiteral("To Map Mode"));
  EXPECT_EQ(state.mode, MODE_MAP);
}

TEST_F(QtWindowTest, ExitQuestionCanBeAnswered) {
  // With unsaved changes, Exit asks before closing. Answering No must leave the window open.
  state.mapChanged = true;
  QString asked;
  int boxWidth = 0;
  whenModalOpens([&asked, &boxWidth](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    asked = box->windowTitle() + "|" + box->text();
    boxWidth = box->width();
    box->button(QMessageBox::No)->click();
  });
  clickButton(platform.widget(), QStringLiteral("Exit"));
  EXPECT_EQ(asked, QStringLiteral("Exit Without Saving?|Are you sure?"));
  // Wide enough for the caption in a bold title font with the title bar's buttons beside it.
  QFont bold = QApplication::font();
  bold.setBold(true);
  // The box must fit the title caption in bold plus 80 pixels for the title bar's buttons.
  EXPECT_GE(boxWidth, QFontMetrics(bold).horizontalAdvance(QStringLiteral("Exit Without Saving?")) + 80);
  EXPECT_TRUE(platform.widget()->isVisible());

  // This time the answer is Yes, so closing goes ahead: the window hides and the map is released.
  whenModalOpens([](QWidget* modal) { qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Yes)->click(); });
  platform.widget()->close();  // the close box asks the same question
  EXPECT_FALSE(platform.widget()->isVisible());
  EXPECT_FALSE(state.map);
  // The quit request was posted; with no loop running it ends nothing here.
  QCoreApplication::processEvents();
}

// The window's undo and redo keys reach the editor's history.
TEST_F(QtWindowTest, UndoAndRedoKeysReachTheHistory) {
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  // Undo is found by Ctrl+Z alone, while redo must carry both Ctrl+Y and Ctrl+Shift+Z.
  for (QAction* action : platform.widget()->actions()) {
    if (action->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Z")))) undo = action;
    if (action->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Y"))) &&
        action->shortcuts().contains(QKeySequence(QStringLiteral("Ctrl+Shift+Z"))))
      redo = action;
  }
  ASSERT_NE(undo, nullptr);
  ASSERT_NE(redo, nullptr);
  // The map starts filled with 0.5. history.begin before the edit and commit after it record one
  // step, which undo reverts to 0.5 and redo reapplies as 1.0.
  state.map = std::make_unique<GridMap>(100, 1, 0.5);
  state.view.setMap(state.map.get());
  state.mapLoaded = true;
  state.history.begin(*state.map);
  state.map->set(1.0, 2, 2);
  state.history.commit();
  undo->trigger();
  EXPECT_EQ(state.map->get(2, 2), 0.5);
  redo->trigger();
  EXPECT_EQ(state.map->get(2, 2), 1.0);
}

// The keep-off field shows 100 on opening. It drops every non-digit, so typing "a-2x50" leaves
// "250", and OK makes the run return 1 and store the value.
TEST_F(QtWindowTest, DialogFieldsTakeDigitsOnlyAndOkStores) {
  whenModalOpens([](QWidget* modal) {
    auto* field = modal->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("100"));
    field->clear();
    QTest::keyClicks(field, QStringLiteral("a-2x50"));
    EXPECT_EQ(field->text(), QStringLiteral("250"));
    clickButton(modal, QStringLiteral("OK"));
  });
  EXPECT_EQ(runKeepOffDialog(state), 1);
  EXPECT_EQ(state.path.keepOffDistance, 250);
}

// Every input dialog opens with the keyboard on its first number field and the value shown
// selected: digits typed replace it, and Enter accepts them.
TEST_F(QtWindowTest, InputDialogsTakeTypedDigitsInTheFirstField) {
  state.runs.runCount = 1;
  struct Dialog {
    int (*run)(AppState&);
    const char* firstField;
    const char* typed;
  };
  // Each entry names the dialog's run function, the object name of the field that should hold
  // focus, and the digits to type.
  const Dialog dialogs[] = {{runNewMapDialog, "field1012", "20000"}, {runKeepOffDialog, "field1035", "250"},
                            {runTimestepsDialog, "field1029", "7"},  {runTailLengthDialog, "field1034", "9"},
                            {runRunColourDialog, "field1036", "1"},  {runPathOptionsDialog, "field1040", "33"}};
  for (const Dialog& d : dialogs) {
    QString focused;
    QString selected;
    QString shown;
    whenModalOpens([&](QWidget* modal) {
      // If focus is not on a line edit, Escape closes the box so the run returns. The expectations
      // below then report the failure instead of the test hanging.
      auto* field = qobject_cast<QLineEdit*>(modal->focusWidget());
      if (field == nullptr) {
        QTest::keyClick(modal, Qt::Key_Escape);
        return;
      }
      focused = field->objectName();
      shown = field->text();
      selected = field->selectedText();
      QTest::keyClicks(field, QString::fromLatin1(d.typed));
      QTest::keyClick(field, Qt::Key_Return);
    });
    EXPECT_EQ(d.run(state), 1) << d.firstField;
    EXPECT_EQ(focused.toStdString(), d.firstField);
    EXPECT_FALSE(shown.isEmpty()) << d.firstField;
    // A selected text equal to the shown text means the whole value was selected, so the typed
    // digits replaced it rather than adding to it.
    EXPECT_EQ(selected, shown) << d.firstField;
  }
  // The digits typed replaced each value shown.
  EXPECT_EQ(state.edit.newMapHeight, 20000);
  EXPECT_EQ(state.path.keepOffDistance, 250);
  EXPECT_EQ(state.runs.timestepsPerSecond, 7);
  EXPECT_EQ(state.runs.tailLength, 9);
  EXPECT_DOUBLE_EQ(state.path.weightDistanceFromGoal, 33.0);
}

TEST_F(QtWindowTest, EscapeClosesAHelpBox) {
  QString title;
  whenModalOpens([&title](QWidget* modal) {
    title = modal->windowTitle();
    QTest::keyClick(modal, Qt::Key_Escape);
  });
  // Closing the help box with Escape makes runHelpBox return -1.
  EXPECT_EQ(runHelpBox(state, "HELP_BOX"), -1);
  EXPECT_EQ(title, QStringLiteral("Help Dialog"));
}

// A window procedure that paints the invalidated region red and counts its paints.
class RedPainter : public WindowHandler {
 public:
  // Every handler method except painting is empty, so only paints are counted.
  void onSize() override {}
  void onMove() override {}
  void onPaint(Canvas& canvas) override {
    ++paints;
    canvas.fillRect({0, 0, canvas.width(), canvas.height()}, Colour{255, 0, 0});
  }
  void onCommand(int) override {}
  void onMouse(const MouseEvent&) override {}
  void onWheel(int, int, int) override {}
  void onCloseRequest() override {}
  void onDropFile(const std::string&) override {}
  void onDestroy() override {}
  int paints = 0;
};

TEST(QtPlatformTest, RepaintRequestedFromAnotherThreadIsPaintedOnScreen) {
  QtPlatform platform;
  RedPainter painter;
  platform.setHandler(&painter);
  platform.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(platform.widget()));
  // Both invalidations come from a thread other than the window's. They must be queued to the
  // window thread and painted there.
  std::thread worker([&platform] {
    platform.invalidate({10, 10, 20, 20}, false);
    platform.invalidate({30, 10, 40, 20}, false);
  });
  worker.join();
  QTRY_COMPARE_WITH_TIMEOUT(painter.paints, 1, 5000);
  // Pending events are flushed after the first paint, so any second paint would show up in the
  // count.
  QApplication::processEvents();
  EXPECT_EQ(painter.paints, 1);  // both requests merged into one paint
  const QImage shown = platform.widget()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(15, 15), QColor(255, 0, 0));
  EXPECT_EQ(shown.pixelColor(35, 15), QColor(255, 0, 0));
  // Pixel 25, 15 lies between the two invalidated rectangles, so the paint region did not cover
  // it.
  EXPECT_EQ(shown.pixelColor(25, 15), QColor(255, 255, 255));  // outside the region
  platform.setHandler(nullptr);
}

// A window procedure that records the mouse messages it gets.
class MouseRecorder : public RedPainter {
 public:
  // Records every mouse message and wheel message, keeping the painting behaviour from RedPainter.
  void onMouse(const MouseEvent& event) override { events.push_back(event); }
  void onWheel(int delta, int x, int y) override { wheels.push_back({delta, x, y}); }
  std::vector<MouseEvent> events;
  std::vector<std::array<int, 3>> wheels;
};

TEST(QtPlatformTest, MouseMessagesReachTheWindowProcedure) {
  QtPlatform platform;
  MouseRecorder recorder;
  platform.setHandler(&recorder);
  platform.showWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(platform.widget()));
  QWidget* main = platform.widget();
  QTest::mouseMove(main, QPoint(40, 50));
  QTest::mousePress(main, Qt::LeftButton, Qt::NoModifier, QPoint(40, 50));
  QMouseEvent drag(QEvent::MouseMove, QPointF(60, 70), main->mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(main, &drag);
  QTest::mouseRelease(main, Qt::LeftButton, Qt::NoModifier, QPoint(60, 70));
  std::vector<MouseEvent> pressAndAfter;
  bool pressed = false;
  // Messages before the left press, such as the initial move, are dropped, so only the press, the
  // drag and the release are counted.
  for (const MouseEvent& e : recorder.events) {
    pressed = pressed || e.kind == MouseEvent::Kind::LeftDown;
    if (pressed) pressAndAfter.push_back(e);
  }
  ASSERT_EQ(pressAndAfter.size(), 3u);
  EXPECT_EQ(pressAndAfter[0].x, 40);
  EXPECT_EQ(pressAndAfter[0].y, 50);
  EXPECT_EQ(pressAndAfter[1].kind, MouseEvent::Kind::Move);
  // The drag move is sent with the left button held, and the handler sees that as buttonOrKeyHeld.
  EXPECT_TRUE(pressAndAfter[1].buttonOrKeyHeld);
  EXPECT_EQ(pressAndAfter[1].x, 60);
  EXPECT_EQ(pressAndAfter[2].kind, MouseEvent::Kind::LeftUp);
  EXPECT_EQ(pressAndAfter[2].y, 70);

  // A vertical wheel step of -120 at 30, 20 must reach onWheel as the delta followed by the
  // position within the widget.
  QWheelEvent wheel(QPointF(30, 20), main->mapToGlobal(QPointF(30, 20)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(main, &wheel);
  ASSERT_EQ(recorder.wheels.size(), 1u);
  EXPECT_EQ(recorder.wheels[0], (std::array<int, 3>{-120, 30, 20}));
  platform.setHandler(nullptr);
}

// A map file dropped onto the window is loaded as Load Map loads it.
TEST_F(QtWindowTest, DroppedMapFileIsLoaded) {
  const auto path = std::filesystem::temp_directory_path() / "vintrel_qt_drop.map";
  GridMap map(100, 1, 0.5);
  map.set(1.0, 7, 8);
  ASSERT_TRUE(map.saveCompact(path.string()));
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
  // The drag-enter must be accepted, or the window would never receive the drop that follows.
  QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(platform.widget(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(platform.widget(), &drop);
  EXPECT_TRUE(state.mapLoaded);
  ASSERT_NE(state.view.map(), nullptr);
  EXPECT_DOUBLE_EQ(state.view.map()->get(7, 8), 1.0);
  // The temporary map file is removed after the checks, so repeated runs start clean.
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace vintrel

int main(int argc, char** argv) {
  // An existing QT_QPA_PLATFORM setting is kept. Otherwise the offscreen platform is chosen, so
  // the windows open without a display.
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
  // QApplication must exist before any test creates widgets, and it is built before
  // InitGoogleTest.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
