/*
 * Checks the headless platform on its own, with a handler that paints the whole canvas in one
 * colour and counts the calls it receives. Repaint requests only queue work: a paint happens
 * inside pump, clipped to the merged requests, and invalidation must hold up when it comes from
 * other threads. File dialogs, message boxes and dialogs take answers scripted beforehand and log
 * every call, so tests read those logs afterwards. Hidden buttons and a destroyed window stop
 * commands from reaching the handler.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/Canvas.h"
#include "app/DialogControl.h"
#include "app/HeadlessPlatform.h"
#include "app/MouseEvent.h"
#include "app/WindowHandler.h"
#include "support/TempDir.h"

namespace vintrel {
namespace {

// A window procedure that fills whatever it may paint with one colour and counts paints.
class FillingHandler : public WindowHandler {
 public:
  void onSize() override { ++sizes; }
  void onMove() override {}
  // The rectangle covers the whole canvas, so any pixel left white afterwards shows where the clip
  // kept the paint out.
  void onPaint(Canvas& canvas) override {
    ++paints;
    canvas.selectBrush(Colour{0, 0, 200});
    canvas.selectPen(Colour{0, 0, 200});
    canvas.rectangle(0, 0, canvas.width(), canvas.height());
  }
  void onCommand(int id) override { lastCommand = id; }
  void onMouse(const MouseEvent&) override {}
  void onWheel(int, int, int) override {}
  void onCloseRequest() override {}
  void onDropFile(const std::string&) override {}
  void onDestroy() override { ++destroys; }
  int sizes = 0;
  int paints = 0;
  int destroys = 0;
  int lastCommand = -1;
};

class HeadlessPlatformTest : public ::testing::Test {
 protected:
  // A 100 x 80 client area; every coordinate in these tests is measured against it.
  HeadlessPlatformTest() : platform(100, 80) { platform.setHandler(&handler); }
  HeadlessPlatform platform;
  FillingHandler handler;
};

TEST_F(HeadlessPlatformTest, PaintComesOnlyWhenPumpedAndMergesRequests) {
  // Two separate requests that must come out of a single paint, each part clipped to its own
  // rectangle.
  platform.invalidate({0, 0, 10, 10}, false);
  platform.invalidate({50, 50, 60, 60}, false);
  EXPECT_EQ(handler.paints, 0);  // never at once
  EXPECT_TRUE(platform.pump());
  EXPECT_EQ(handler.paints, 1);
  const Colour blue{0, 0, 200};
  EXPECT_EQ(platform.canvas().pixel(5, 5), blue);
  EXPECT_EQ(platform.canvas().pixel(55, 55), blue);
  EXPECT_EQ(platform.canvas().pixel(30, 30), kWhite);  // between the two rectangles
  // The first pump drained the queue, so this one has nothing left to paint.
  EXPECT_FALSE(platform.pump());
}

TEST_F(HeadlessPlatformTest, RequestsOutsideTheClientAreaPaintNothing) {
  // The rectangle lies wholly past the 100 x 80 area, so there is nothing to paint at all.
  platform.invalidate({200, 200, 300, 300}, true);
  EXPECT_FALSE(platform.pump());
  EXPECT_EQ(handler.paints, 0);
}

TEST_F(HeadlessPlatformTest, RepaintRequestsFromWorkerThreads) {
  std::thread first([this] {
    for (int i = 0; i < 200; ++i) platform.invalidate({i % 100, 0, i % 100 + 1, 1}, false);
  });
  std::thread second([this] {
    for (int i = 0; i < 200; ++i) platform.invalidateAll(false);
  });
  int paints = 0;
  // These pumps run while the workers are still posting, so how many of them paint depends on
  // timing; the test only requires that paints match the pumps that returned true.
  for (int i = 0; i < 50; ++i) paints += platform.pump() ? 1 : 0;
  first.join();
  second.join();
  // The pump after both joins drains whatever the workers posted last, which is why nothing is
  // pending afterwards.
  paints += platform.pump() ? 1 : 0;
  EXPECT_EQ(handler.paints, paints);
  EXPECT_GE(paints, 1);
  EXPECT_FALSE(platform.hasPendingPaint());
  // Each of the 2 x 200 requests is logged, whether or not it was merged into another.
  EXPECT_EQ(platform.invalidations().size(), 400u);
}

TEST_F(HeadlessPlatformTest, OutsidePaintIsUnclippedAndFresh) {
  // A canvas for painting outside pump starts with the default black pen, white brush and copy
  // mode, and a mode set on it must not carry over to the platform's canvas.
  Canvas& canvas = platform.beginOutsidePaint();
  EXPECT_FALSE(canvas.isClipped());
  EXPECT_EQ(canvas.pen(), kBlack);
  EXPECT_EQ(canvas.brush(), kWhite);
  EXPECT_EQ(canvas.rasterMode(), Canvas::RasterMode::Copy);
  canvas.setRasterMode(Canvas::RasterMode::NotXorPen);
  platform.endOutsidePaint();
  EXPECT_EQ(platform.canvas().rasterMode(), Canvas::RasterMode::Copy);
}

TEST_F(HeadlessPlatformTest, FileDialogsTakeScriptedNames) {
  const testing::TempDir dir;
  const std::filesystem::path folder = dir.file("");
  const std::string existing = (folder / "there.map").string();
  std::ofstream(existing) << "x";
  // The save options name "map" as the default extension and ask before overwriting, which the
  // later checks rely on.
  FileDialogOptions open{{{"Map Files", "*.map"}}, 1, "", true, false, false, ""};
  FileDialogOptions save{{{"Map Files", "*.map"}}, 1, "map", false, true, true, ""};
  std::string name = "before";

  // Answers queue up, one per dialog, in the order the dialogs open.
  platform.answerFileDialog(existing);
  EXPECT_TRUE(platform.openFileDialog(open, name));
  EXPECT_EQ(name, existing);

  // A missing file is refused by the open dialog, and the caller's name keeps its earlier value.
  platform.answerFileDialog((folder / "missing.map").string());  // the dialog does not let it through
  EXPECT_FALSE(platform.openFileDialog(open, name));
  EXPECT_EQ(name, existing);

  platform.answerFileDialog((folder / "new").string());  // the default extension is added
  EXPECT_TRUE(platform.saveFileDialog(save, name));
  EXPECT_EQ(name, (folder / "new.map").string());

  // This one answer cancels the save; the open dialog after it finds the queue empty and counts as
  // cancelled too.
  platform.answerFileDialog(std::nullopt);
  EXPECT_FALSE(platform.saveFileDialog(save, name));
  EXPECT_FALSE(platform.openFileDialog(open, name));  // no answer left: cancelled

  // Five dialogs were opened in all, two opens, two saves and a last open; index 2 is the first
  // save, which shows the name passed in.
  ASSERT_EQ(platform.fileDialogs().size(), 5u);
  EXPECT_EQ(platform.fileDialogs()[2].shownName, existing);  // opened with the last name
  EXPECT_TRUE(platform.fileDialogs()[2].dialogOptions.askBeforeOverwrite);
}

TEST_F(HeadlessPlatformTest, MessageBoxesAnswerYesOnlyWhenScripted) {
  // Without a scripted answer a yes/no box returns false.
  EXPECT_FALSE(platform.messageBox("q", "c", MessageButtons::YesNo));
  platform.answerMessageBox(true);
  // The yes scripted above still answers the yes/no box after this one.
  EXPECT_FALSE(platform.messageBox("info", "c", MessageButtons::Ok));  // an OK box is never yes
  EXPECT_TRUE(platform.messageBox("q", "c", MessageButtons::YesNo));
  // Every box is logged, the unanswered one included.
  ASSERT_EQ(platform.messages().size(), 3u);
  EXPECT_EQ(platform.messages()[1].text, "info");
}

TEST_F(HeadlessPlatformTest, HiddenButtonsIgnorePresses) {
  // The second argument is the command id that reaches the handler when the button is pressed.
  const int shown = platform.createButton("A", 7, true);
  const int hidden = platform.createButton("B", 8, false);
  EXPECT_TRUE(platform.press(shown));
  EXPECT_EQ(handler.lastCommand, 7);
  EXPECT_FALSE(platform.press(hidden));
  EXPECT_EQ(handler.lastCommand, 7);
  EXPECT_EQ(platform.visibleButton("B"), -1);
  EXPECT_EQ(platform.visibleButton("A"), shown);
}

TEST_F(HeadlessPlatformTest, DestroyRunsTheHandlerOnceAndStopsMessages) {
  // Destroying twice must run the handler's onDestroy only once.
  platform.destroyWindow();
  platform.destroyWindow();
  EXPECT_EQ(handler.destroys, 1);
  // After destruction neither paints nor commands get through.
  platform.invalidateAll(true);
  EXPECT_FALSE(platform.pump());
  platform.command(3);
  EXPECT_EQ(handler.lastCommand, -1);
}

// A dialog handler that never closes by itself.
class StubbornDialog : public DialogHandler {
 public:
  void onOpen(DialogControl&) override {}
  void onCommand(DialogControl&, int id) override { seen.push_back(id); }
  std::vector<int> seen;
};

TEST_F(HeadlessPlatformTest, ScriptedDialogEndsWithEscapeAndNeverHangs) {
  StubbornDialog dialog;
  platform.answerDialog({{HeadlessPlatform::DialogStep::Action::Press, 1, ""}});
  // The scripted press reaches the handler as 1; once the script is used up the platform sends 2
  // and the run returns -1, since the handler never closes the dialog.
  EXPECT_EQ(platform.runDialog("KEEP_OFF_DIST_BOX", dialog), -1);
  EXPECT_EQ(dialog.seen, (std::vector<int>{1, 2}));
  // An unknown template returns -1 and is not logged, which leaves one dialog in the log.
  EXPECT_EQ(platform.runDialog("NO_SUCH_TEMPLATE", dialog), -1);
  EXPECT_EQ(platform.dialogs().size(), 1u);
}

}  // namespace
}  // namespace vintrel
