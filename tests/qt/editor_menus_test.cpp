#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include "VintrelVersion.h"

#include "app/AppState.h"
#include "app/EditorActions.h"
#include "app/MainWindow.h"
#include "app/qt/DocumentBox.h"
#include "app/qt/MainFrame.h"
#include "app/qt/QtPlatform.h"
#include "grid/Directions.h"
#include "grid/GridMap.h"

namespace vintrel {
namespace {

// The real window with a 100 x 50 map in it, shown and active.
class QtEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state.platform = &platform;
    window.create();
    platform.showWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(platform.frame()));
    state.map = std::make_unique<GridMap>(100, 1, 0.5);
    for (int x = 0; x < 100; ++x)
      for (int y = 0; y < 50; ++y) state.map->set(0.0, x, y);
    state.view.setMap(state.map.get());
    state.mapLoaded = true;
  }

  // The menu item with that text, or null.
  QAction* menuItem(const QString& text) {
    for (QAction* menu : platform.frame()->menuBar()->actions())
      for (QAction* item : menu->menu()->actions())
        if (item->text() == text) return item;
    return nullptr;
  }

  // The tooltip of the visible button with that caption, or null when there is none.
  std::optional<QString> toolTipOf(const QString& caption) {
    for (auto* button : platform.widget()->findChildren<QPushButton*>())
      if (button->isVisible() && button->text() == caption) return button->toolTip();
    return std::nullopt;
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

// The bars sit around the client area, which keeps the window's classic size.
TEST_F(QtEditorTest, MenuBarAndStatusBarSurroundAnUnchangedClientArea) {
  MainFrame* frame = platform.frame();
  EXPECT_EQ(platform.widget()->size(), QSize(1024, 768));
  EXPECT_EQ(platform.widget()->y(), frame->menuBar()->height());
  EXPECT_EQ(frame->height(), frame->menuBar()->height() + 768 + frame->statusBar()->height());
  EXPECT_FALSE(frame->windowFlags() & Qt::WindowMinimizeButtonHint);
  QStringList menus;
  for (QAction* menu : frame->menuBar()->actions()) menus << menu->text();
  EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Tools", "Map", "Mask", "Route", "Align", "Help"}));
}

// Every entry of the action table is an item of its menu with its keys.
TEST_F(QtEditorTest, EveryActionIsAMenuItemWithItsKeys) {
  for (const EditorActionInfo& info : editorActions()) {
    QAction* item = menuItem(QString::fromStdString(info.text));
    ASSERT_NE(item, nullptr) << info.text;
    QList<QKeySequence> keys;
    for (const std::string& key : info.keys) keys << QKeySequence(QString::fromStdString(key));
    EXPECT_EQ(item->shortcuts(), keys) << info.text;
    EXPECT_FALSE(item->shortcuts().first().isEmpty()) << info.text;
  }
}

// Menu items and keys reach the same handlers as the buttons and the headless platform.
TEST_F(QtEditorTest, MenuItemsAndKeysReachTheActions) {
  menuItem("Set Point")->trigger();
  EXPECT_EQ(state.tool, Tool::Point);
  EXPECT_EQ(toolTipOf("Set Point Off"), QStringLiteral("Set Point (P)"));
  menuItem("Measure")->trigger();
  EXPECT_EQ(state.tool, Tool::Measure);
  EXPECT_TRUE(platform.frame()->statusBar()->currentMessage().contains("Measure"));

  const int west = state.view.getBound(DIR_WEST);
  menuItem("Pan Right")->trigger();
  EXPECT_EQ(state.view.getBound(DIR_WEST), west + 10);

  // A key typed into the active window reaches its action through the same item.
  platform.frame()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(platform.frame()));
  QTest::keyClick(platform.widget(), Qt::Key_Left);
  EXPECT_EQ(state.view.getBound(DIR_WEST), west);
  QTest::keyClick(platform.widget(), Qt::Key_M);
  EXPECT_EQ(state.tool, Tool::None);
}

// The middle button drags the view in the real window too.
TEST_F(QtEditorTest, MiddleButtonDragsTheView) {
  QWidget* client = platform.widget();
  const int scale = state.view.scale();
  ASSERT_GT(scale, 0);
  const int west = state.view.getBound(DIR_WEST);
  QTest::mousePress(client, Qt::MiddleButton, Qt::NoModifier, QPoint(10 * scale, 10 * scale));
  QMouseEvent drag(QEvent::MouseMove, QPointF(5 * scale, 10 * scale), client->mapToGlobal(QPointF(5 * scale, 10 * scale)),
                   Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  QApplication::sendEvent(client, &drag);
  QTest::mouseRelease(client, Qt::MiddleButton, Qt::NoModifier, QPoint(5 * scale, 10 * scale));
  EXPECT_EQ(state.view.getBound(DIR_WEST), west + 5);
}

}  // namespace
}  // namespace vintrel

namespace vintrel {
namespace {

// The Help menu's items open a modal window over the main window showing their text, which OK
// closes; the map stays as it was.
TEST_F(QtEditorTest, HelpItemsShowTheirTextsInAWindow) {
  struct Case {
    QString item;
    QString title;
    QString shows;
  };
  const Case cases[] = {{"About Vintrel", "About Vintrel", QStringLiteral("Vintrel ") + kVersion},
                        {"Keyboard Shortcuts", "Keyboard Shortcuts", "Ctrl+Shift+Z, Ctrl+Y"},
                        {"Guide", "Vintrel Guide", "Undo and redo"}};
  for (const Case& c : cases) {
    QString title;
    QString text;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<DocumentBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      title = box->windowTitle();
      text = box->shownText();
      box->accept();
    });
    QAction* item = menuItem(c.item);
    ASSERT_NE(item, nullptr) << c.item.toStdString();
    item->trigger();
    EXPECT_EQ(title, c.title);
    EXPECT_TRUE(text.contains(c.shows)) << c.item.toStdString();
    // Markdown is shown formatted, not as its marks.
    EXPECT_FALSE(text.contains("## ")) << c.item.toStdString();
  }
  EXPECT_FALSE(state.mapChanged);
}

}  // namespace
}  // namespace vintrel
