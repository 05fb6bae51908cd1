/*
 * Tests the modal dialogs driven by HeadlessPlatform, which plays a scripted list of steps (type
 * text into a field, press a button by id) and logs each dialog opened, with its field texts at
 * opening, and each message box shown. Each run dialog function returns 1 on OK after storing the
 * fields into AppState, and -1 on Cancel, on Escape (a script that runs out) or when the input is
 * refused. A refused value shows an "Error" message and leaves the dialog open, so later steps of
 * the same script can retry or cancel. The template tests check that every control fits its dialog
 * and that the ids the handlers read exist.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/DialogTemplate.h"
#include "app/Dialogs.h"
#include "app/HeadlessPlatform.h"

namespace vintrel {
namespace {

using Step = HeadlessPlatform::DialogStep;
using Script = HeadlessPlatform::DialogScript;

Step type(int id, const std::string& text) { return {Step::Action::SetField, id, text}; }
Step press(int id) { return {Step::Action::Press, id, ""}; }
// Button 1 is OK and button 2 is Cancel in every template, as the template test checks for id 1.
const Step kOk = press(1);
const Step kCancel = press(2);

class DialogsTest : public ::testing::Test {
 protected:
  // The dialogs reach the platform through state, so this pointer must be set before any dialog
  // runs.
  DialogsTest() { state.platform = &platform; }

  // The script is queued first because the dialog consumes its steps while it waits for input.
  int run(int (*dialog)(AppState&), Script script) {
    platform.answerDialog(std::move(script));
    return dialog(state);
  }
  // The texts of the messages shown so far, in order.
  std::vector<std::string> messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : platform.messages()) texts.push_back(m.text);
    return texts;
  }

  HeadlessPlatform platform;
  AppState state;
};

TEST(DialogFieldTest, ReadsUnsignedNumbersAsTheWindowDoes) {
  struct Case {
    const char* text;
    bool readable;
    uint32_t value;
  };
  // Leading spaces are skipped and reading stops at the first non-digit, so "12abc" gives 12;
  // empty text, letters, a minus sign or anything above 4294967295 is unreadable and sets the
  // value to 0, overwriting the starting 77.
  const Case cases[] = {
      {"1000", true, 1000},     {"  42", true, 42},       {"12abc", true, 12},
      {"", false, 0},           {"abc", false, 0},        {"-5", false, 0},
      {"4294967295", true, 4294967295u}, {"4294967296", false, 0}, {"99999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t value = 77;
    EXPECT_EQ(readUnsignedField(c.text, value), c.readable) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(DialogsTest, NewMapOpensWithDefaultsAndStoresTheValues) {
  state.edit.newMapHeight = 5;
  // Fields 1012, 1013 and 1014 are height, width and square; they open with 10000, 10000 and 100
  // even though newMapHeight was 5.
  EXPECT_EQ(run(runNewMapDialog, {type(1012, "2000"), type(1013, "3000"), type(1014, "50"), kOk}), 1);
  ASSERT_EQ(platform.dialogs().size(), 1u);
  const auto& opened = platform.dialogs()[0].fieldsAtOpen;
  EXPECT_EQ(opened.at(1012), "10000");
  EXPECT_EQ(opened.at(1013), "10000");
  EXPECT_EQ(opened.at(1014), "100");
  EXPECT_EQ(state.edit.newMapHeight, 2000);
  EXPECT_EQ(state.edit.newMapWidth, 3000);
  EXPECT_EQ(state.edit.newMapSquare, 50);
  EXPECT_TRUE(platform.messages().empty());
}

TEST_F(DialogsTest, NewMapRefusesSidesSmallerThanTheSquare) {
  // A height of 50 is below the square's 100, so the dialog refuses it with a message owned by
  // NEW_MAP_BOX; the script then ends, which closes it with -1.
  EXPECT_EQ(run(runNewMapDialog, {type(1012, "50"), kOk}), -1);
  ASSERT_EQ(messageTexts(), std::vector<std::string>{"Height and Width must be >= square size "});
  EXPECT_EQ(platform.messages()[0].caption, "Error");
  EXPECT_EQ(platform.messages()[0].ownerDialog, "NEW_MAP_BOX");
}

TEST_F(DialogsTest, NewMapWithAnEmptyFieldClosesSilently) {
  // An empty square field closes without a message, while an empty height reads as 0, which is
  // below the square and so gives the size message.
  EXPECT_EQ(run(runNewMapDialog, {type(1014, ""), kOk}), -1);
  EXPECT_TRUE(platform.messages().empty());
  EXPECT_EQ(run(runNewMapDialog, {type(1012, ""), kOk}), -1);  // 0 < 100: the size message
  EXPECT_EQ(messageTexts().size(), 1u);
}

TEST_F(DialogsTest, NewMapCancelled) {
  // Cancel stores nothing, so newMapHeight keeps its 0.
  EXPECT_EQ(run(runNewMapDialog, {type(1012, "300"), kCancel}), -1);
  EXPECT_EQ(state.edit.newMapHeight, 0);
  EXPECT_EQ(run(runNewMapDialog, {}), -1);  // Escape
}

TEST_F(DialogsTest, KeepOffDistanceRange) {
  struct Case {
    const char* input;
    int result;
    int stored;
    bool message;
  };
  // Accepted values are 0 to 1000; a refusal keeps the default of 100. "3000000000" is readable
  // but beyond 1000, so it gets the message, while an empty field closes silently.
  const Case cases[] = {
      {"1000", 1, 1000, false}, {"0", 1, 0, false},   {"250", 1, 250, false},
      {"1001", -1, 100, true},  {"", -1, 100, false}, {"3000000000", -1, 100, true},
  };
  for (const Case& c : cases) {
    // A fresh state per case makes every case start from the default distance, and clearing the
    // logs makes the message count per case.
    AppState fresh;
    fresh.platform = &platform;
    platform.clearLogs();
    platform.answerDialog({type(1035, c.input), kOk});
    EXPECT_EQ(runKeepOffDialog(fresh), c.result) << c.input;
    EXPECT_EQ(fresh.path.keepOffDistance, c.stored) << c.input;
    EXPECT_EQ(platform.messages().size(), c.message ? 1u : 0u) << c.input;
    if (c.message) {
      EXPECT_EQ(platform.messages()[0].text, "Number must be between 0 and 1000 inclusive");
    }
  }
}

TEST_F(DialogsTest, KeepOffStaysOpenAfterARangeError) {
  state.path.keepOffDistance = 300;
  // The field opens with the stored 300; after the refused 5000 the dialog stays open, and 700 is
  // accepted on the second OK with one message in all.
  EXPECT_EQ(run(runKeepOffDialog, {type(1035, "5000"), kOk, type(1035, "700"), kOk}), 1);
  EXPECT_EQ(platform.dialogs()[0].fieldsAtOpen.at(1035), "300");
  EXPECT_EQ(state.path.keepOffDistance, 700);
  EXPECT_EQ(messageTexts().size(), 1u);
}

TEST_F(DialogsTest, DigitsOnlyFieldsRefuseOtherCharacters) {
  // Typing "-5" into a digits-only field leaves "5".
  EXPECT_EQ(run(runKeepOffDialog, {type(1035, "-5"), kOk}), 1);
  EXPECT_EQ(state.path.keepOffDistance, 5);
}

TEST_F(DialogsTest, TimestepsRange) {
  // 0, an empty field and 1001 each give the same message and keep the dialog open until Cancel;
  // the second dialog opens showing the unchanged 50.
  EXPECT_EQ(run(runTimestepsDialog, {type(1029, "0"), kOk, type(1029, ""), kOk, type(1029, "1001"), kOk, kCancel}), -1);
  EXPECT_EQ(messageTexts(), std::vector<std::string>(3, "Number must be between 1 and 1000 inclusive"));
  EXPECT_EQ(state.runs.timestepsPerSecond, 50);
  EXPECT_EQ(run(runTimestepsDialog, {type(1029, "1000"), kOk}), 1);
  EXPECT_EQ(state.runs.timestepsPerSecond, 1000);
  EXPECT_EQ(platform.dialogs()[1].fieldsAtOpen.at(1029), "50");
}

TEST_F(DialogsTest, TailLength) {
  EXPECT_EQ(run(runTailLengthDialog, {type(1034, "12"), kOk}), 1);
  EXPECT_EQ(state.runs.tailLength, 12);
  // An empty field closes with -1, no message and the old length kept.
  EXPECT_EQ(run(runTailLengthDialog, {type(1034, ""), kOk}), -1);
  EXPECT_EQ(state.runs.tailLength, 12);
  EXPECT_TRUE(platform.messages().empty());
  // 2147483648 reads as an unsigned number but is refused with the greater-or-equal-zero message,
  // and Cancel then closes the dialog.
  EXPECT_EQ(run(runTailLengthDialog, {type(1034, "2147483648"), kOk, kCancel}), -1);
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Number must be greater than or equal to zero"});
  EXPECT_EQ(state.runs.tailLength, 12);
}

TEST_F(DialogsTest, RunColourChecksRunNumberThenColour) {
  createColourResources(state);
  state.runs.runCount = 2;
  struct Case {
    const char* run;
    const char* red;
    const char* message;
  };
  // The run number is checked before the colour: 3 with two runs loaded and 26 both give the
  // not-loaded message, 0 and an empty field the range message, and only with run 2 does the red
  // value reach its check, where 256 and 4294967295 are refused.
  const Case cases[] = {
      {"3", "10", "You requested a robot run that is not loaded\nTry a lower number"},
      {"26", "10", "You requested a robot run that is not loaded\nTry a lower number"},
      {"0", "10", "RobotRun number must be in range 1 - 25"},
      {"", "10", "RobotRun number must be in range 1 - 25"},
      {"2", "256", "A colour must be in range 0 - 255 inclusive"},
      {"2", "4294967295", "A colour must be in range 0 - 255 inclusive"},
  };
  for (const Case& c : cases) {
    platform.clearLogs();
    platform.answerDialog({type(1036, c.run), type(1037, c.red), kOk, kCancel});
    EXPECT_EQ(runRunColourDialog(state), -1);
    ASSERT_EQ(platform.messages().size(), 1u) << c.run << " " << c.red;
    EXPECT_EQ(platform.messages()[0].text, c.message);
    EXPECT_EQ(platform.messages()[0].caption, "Error");
  }
  EXPECT_EQ(state.colours.runColours[1], defaultRunColour(1));
}

TEST_F(DialogsTest, RunColourReplacesColourPenAndBrush) {
  createColourResources(state);
  state.runs.runCount = 2;
  // Run numbers are counted from 1, so run 2 is stored at index 1; fields 1037 to 1039 are red,
  // green and blue.
  EXPECT_EQ(run(runRunColourDialog, {type(1036, "2"), type(1037, "10"), type(1038, "20"), type(1039, "30"), kOk}), 1);
  const Colour expected{10, 20, 30};
  EXPECT_EQ(state.colours.runColours[1], expected);
  EXPECT_EQ(state.colours.runColours[1], expected);
  EXPECT_EQ(state.colours.runColours[1], expected);
  EXPECT_EQ(state.colours.runColours[0], defaultRunColour(0));
  const auto& opened = platform.dialogs()[0].fieldsAtOpen;
  EXPECT_EQ(opened.at(1036), "1");
  EXPECT_EQ(opened.at(1037), "0");
}

TEST_F(DialogsTest, PathOptionsShowTruncatedWeightsAndStoreAll) {
  // The weight 80.9 is shown truncated as "80"; the other weight fields show 15 and 5, and the
  // randomness fields 7 and 0.
  state.path.weightDistanceFromGoal = 80.9;
  state.path.randomnessPercent = 7;
  EXPECT_EQ(run(runPathOptionsDialog, {type(1040, "60"), type(1041, ""), type(1042, "100"), type(1043, "5"),
                                       type(1047, "9"), kOk}),
            1);
  const auto& opened = platform.dialogs()[0].fieldsAtOpen;
  EXPECT_EQ(opened.at(1040), "80");
  EXPECT_EQ(opened.at(1041), "15");
  EXPECT_EQ(opened.at(1042), "5");
  EXPECT_EQ(opened.at(1043), "7");
  EXPECT_EQ(opened.at(1047), "0");
  EXPECT_DOUBLE_EQ(state.path.weightDistanceFromGoal, 60.0);
  EXPECT_DOUBLE_EQ(state.path.weightOccupancy, 0.0);  // the empty field stores 0
  EXPECT_DOUBLE_EQ(state.path.weightDistanceTravelled, 100.0);
  EXPECT_EQ(state.path.randomnessPercent, 5);
  EXPECT_EQ(state.path.directedRandomnessPercent, 9);
  EXPECT_TRUE(state.path.lineSmoothing);  // opened ticked, left ticked
}

TEST_F(DialogsTest, PathOptionsLineSmoothingBoxTogglesTheAnimatedPlannersSmoothing) {
  // Box 1045 opens showing the current setting, so each press flips it.
  EXPECT_EQ(run(runPathOptionsDialog, {press(1045), kOk}), 1);
  EXPECT_FALSE(state.path.lineSmoothing);
  EXPECT_EQ(run(runPathOptionsDialog, {press(1045), kOk}), 1);  // opens cleared, ticked again
  EXPECT_TRUE(state.path.lineSmoothing);
}

// The column added on the right: the animation's pace in steps per second (0: no pause) and the
// "Unknown is an obstacle" box of Calc Voronoi, both shown as they stand and stored on OK.
TEST_F(DialogsTest, PathOptionsSetTheAnimationPaceAndTheVoronoiChoice) {
  // Field 1048 takes 0 to 1000000 steps per second and box 1049 opens showing the current Voronoi
  // choice; in the refused third dialog, Cancel discards the press of 1049 along with the
  // out-of-range 1000001.
  EXPECT_EQ(run(runPathOptionsDialog, {type(1048, "0"), press(1049), kOk}), 1);
  EXPECT_EQ(platform.dialogs()[0].fieldsAtOpen.at(1048), std::to_string(kDefaultAnimStepsPerSecond));
  EXPECT_EQ(state.path.animStepsPerSecond, 0);
  EXPECT_TRUE(state.voronoi.unknownIsObstacle);
  EXPECT_EQ(run(runPathOptionsDialog, {type(1048, "1000000"), kOk}), 1);
  EXPECT_EQ(platform.dialogs()[1].fieldsAtOpen.at(1048), "0");
  EXPECT_EQ(state.path.animStepsPerSecond, 1000000);
  EXPECT_TRUE(state.voronoi.unknownIsObstacle);  // opened ticked, left ticked
  EXPECT_EQ(run(runPathOptionsDialog, {press(1049), type(1048, "1000001"), kOk, kCancel}), -1);
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Steps per second must be between 0 and 1000000 inclusive"});
  EXPECT_EQ(state.path.animStepsPerSecond, 1000000);
  EXPECT_TRUE(state.voronoi.unknownIsObstacle);
  const DialogTemplate& options = *findDialogTemplate("ASTAR_OPT_BOX");
  EXPECT_TRUE(options.item(1048)->digitsOnly);
  EXPECT_EQ(options.item(1049)->kind, DialogItem::Kind::CheckBox);
  EXPECT_EQ(options.item(1049)->text, "Unknown is an obstacle");
}

TEST_F(DialogsTest, PathOptionsRefuseOutOfRangeAndKeepEverything) {
  // Directed randomness 101 is refused; after that, Cancel stores nothing, not even the valid 60
  // or the toggled box.
  EXPECT_EQ(run(runPathOptionsDialog, {type(1040, "60"), type(1047, "101"), kOk, press(1045), kCancel}), -1);
  EXPECT_EQ(messageTexts(), std::vector<std::string>{"Numbers must be between 0 and 100 inclusive"});
  EXPECT_DOUBLE_EQ(state.path.weightDistanceFromGoal, 80.0);
  EXPECT_EQ(state.path.directedRandomnessPercent, 0);
  EXPECT_TRUE(state.path.lineSmoothing);
}

TEST_F(DialogsTest, HelpBoxesCloseWithOkOrEscape) {
  for (const char* name : {"HELP_BOX", "USING_MAP_BOX", "PATH_HELP_BOX", "ROBOTRUN_HELP_BOX"}) {
    // Pressing a label button leaves the dialog open, so OK is still needed to return 1.
    platform.answerDialog({press(-1), kOk});  // a label button does nothing
    EXPECT_EQ(runHelpBox(state, name), 1) << name;
    platform.answerDialog({});
    EXPECT_EQ(runHelpBox(state, name), -1) << name;
  }
}

// A name with no template gives -1.
TEST_F(DialogsTest, UnknownTemplateIsRefused) { EXPECT_EQ(runHelpBox(state, "NO_SUCH_BOX"), -1); }

// Every control of every template lies inside its dialog, and the input fields the handlers
// read exist.
TEST(DialogTemplateTest, ControlsFitTheirDialogs) {
  // Every template has button 1 and keeps each control's rectangle within its own width and
  // height.
  for (const DialogTemplate& t : dialogTemplates()) {
    ASSERT_NE(t.item(1), nullptr) << t.name;
    for (const DialogItem& item : t.items) {
      EXPECT_GE(item.x, 0) << t.name << " " << item.text;
      EXPECT_GE(item.y, 0) << t.name << " " << item.text;
      EXPECT_LE(item.x + item.width, t.width) << t.name << " " << item.text;
      EXPECT_LE(item.y + item.height, t.height) << t.name << " " << item.text;
    }
  }
  for (int id : {1012, 1013, 1014}) EXPECT_NE(findDialogTemplate("NEW_MAP_BOX")->item(id), nullptr);
  // The run colour fields accept any character, which is why a value such as "4294967295" reaches
  // the colour range check.
  for (int id : {1036, 1037, 1038, 1039}) EXPECT_FALSE(findDialogTemplate("RUN_COLOUR_DLG")->item(id)->digitsOnly);
  EXPECT_TRUE(findDialogTemplate("ASTAR_OPT_BOX")->item(1043)->digitsOnly);
}

TEST(DialogTemplateTest, TitlesAndHelpTexts) {
  EXPECT_EQ(findDialogTemplate("NEW_MAP_BOX")->title, "Enter New Map Information");
  EXPECT_EQ(findDialogTemplate("HELP_BOX")->title, "Help Dialog");
  EXPECT_EQ(findDialogTemplate("USING_MAP_BOX")->title, "Creating and Using Maps with Vintrel");
  auto hasText = [](const char* name, const std::string& text) {
    for (const DialogItem& item : findDialogTemplate(name)->items) {
      if (item.text == text) return true;
    }
    return false;
  };
  EXPECT_TRUE(hasText("HELP_BOX", "Clicking this button zooms the map all the way out."));
  EXPECT_TRUE(hasText("HELP_BOX", "Correlate Map"));
  EXPECT_TRUE(hasText("USING_MAP_BOX", "50    100    0.6"));
  EXPECT_TRUE(hasText("PATH_HELP_BOX", "Set the distance in mm the robot must keep from obstacles. Default is 0"));
  EXPECT_TRUE(hasText("ROBOTRUN_HELP_BOX", "Load a .run file. A max of 25 runs can be loaded. "));
}

}  // namespace
}  // namespace vintrel
