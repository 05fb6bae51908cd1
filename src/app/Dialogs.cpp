/*
 * Runs the program's modal number dialogs. Each public function pairs a template name with two
 * lambdas, one filling the fields from AppState when the dialog opens and one checking them on OK,
 * and hands them in an InputDialog to the platform's runDialog. On OK a handler either shows an
 * error and leaves the dialog open for another try, ends it with -1, or stores the values in
 * AppState and ends with 1. Fields are read with readUnsigned and reinterpreted as signed, so a
 * number above 2^31 - 1 arrives negative. Without a platform, no dialog opens and -1 is returned.
 */
#include "app/Dialogs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "app/AppState.h"
#include "app/DialogControl.h"
#include "app/Platform.h"

namespace vintrel {

namespace {

// The button ids DialogHandler defines for OK and Cancel; the Escape key and the close box also
// arrive as ID_CANCEL.
constexpr int ID_OK = 1;
constexpr int ID_CANCEL = 2;

// A dialog handler made of two functions: what OK does, and how the fields are filled.
// Cancel (and Escape) always closes with -1.
class InputDialog : public DialogHandler {
 public:
  InputDialog(std::function<void(DialogControl&)> open, std::function<void(DialogControl&)> accept)
      : open_(std::move(open)), accept_(std::move(accept)) {}

  void onOpen(DialogControl& dialog) override { open_(dialog); }
  // Other ids, such as a check box click, are ignored and leave the dialog open.
  void onCommand(DialogControl& dialog, int id) override {
    if (id == ID_OK) accept_(dialog);
    if (id == ID_CANCEL) dialog.end(-1);
  }

 private:
  std::function<void(DialogControl&)> open_;
  std::function<void(DialogControl&)> accept_;
};

// A field read as the unsigned number the window gives, then taken as a signed 32-bit number.
struct FieldValue {
  int value = 0;
  bool readable = false;
};

// The cast turns large unsigned values negative: 3000000000 becomes -1294967296, which any lower
// bound of 0 or more rejects. An empty or overlong field gives value 0 with readable false.
FieldValue readField(DialogControl& dialog, int id) {
  uint32_t raw = 0;
  const bool readable = dialog.readUnsigned(id, raw);
  return {static_cast<int32_t>(raw), readable};
}

// The handler is held by value for the whole call and passed to runDialog by reference.
int run(AppState& state, const char* templateName, InputDialog handler) {
  if (state.platform == nullptr) return -1;
  return state.platform->runDialog(templateName, handler);
}

void showError(DialogControl& dialog, const char* text) { dialog.showMessage(text, "Error"); }

}  // namespace

int runNewMapDialog(AppState& state) {
  auto open = [](DialogControl& d) {
    // Default map of 10000 by 10000 mm with 100 mm squares.
    d.writeInt(1012, 10000);
    d.writeInt(1013, 10000);
    d.writeInt(1014, 100);
  };
  auto accept = [&state](DialogControl& d) {
    state.edit.newMapHeight = state.edit.newMapWidth = state.edit.newMapSquare = 0;
    const FieldValue height = readField(d, 1012);
    const FieldValue width = readField(d, 1013);
    const FieldValue square = readField(d, 1014);
    state.edit.newMapHeight = height.value;
    state.edit.newMapWidth = width.value;
    state.edit.newMapSquare = square.value;
    // The size test runs before the readable test. A height or width below the square size shows
    // the error and then closes with -1; in both refusing branches the typed numbers have already
    // been stored in state.edit.
    if (height.value < square.value || width.value < square.value) {
      showError(d, "Height and Width must be >= square size ");
      d.end(-1);
    } else if (!height.readable || !width.readable || !square.readable) {
      d.end(-1);
    } else {
      d.end(1);
    }
  };
  return run(state, "NEW_MAP_BOX", InputDialog(open, accept));
}

int runKeepOffDialog(AppState& state) {
  auto open = [&state](DialogControl& d) { d.writeInt(1035, state.path.keepOffDistance); };
  auto accept = [&state](DialogControl& d) {
    const FieldValue distance = readField(d, 1035);
    // A number past 2^31 reads as negative; it is as far out of range as one above 1000.
    if (distance.value > 1000 || distance.value < 0) {
      showError(d, "Number must be between 0 and 1000 inclusive");
    } else if (!distance.readable) {
      d.end(-1);
    } else {
      state.path.keepOffDistance = distance.value;
      d.end(1);
    }
  };
  return run(state, "KEEP_OFF_DIST_BOX", InputDialog(open, accept));
}

// value supplies the field's initial text and receives the result, so it is left unchanged on
// Cancel or when the field is unreadable. Unlike the other handlers, this one tests readability
// before the range.
int runWholeNumberDialog(AppState& state, const char* templateName, int fieldId, int lowest,
                         int highest, int& value) {
  const std::string range =
      "Number must be between " + std::to_string(lowest) + " and " + std::to_string(highest) + " inclusive";
  auto open = [&value, fieldId](DialogControl& d) { d.writeInt(fieldId, value); };
  auto accept = [&, fieldId, lowest, highest](DialogControl& d) {
    const FieldValue number = readField(d, fieldId);
    if (!number.readable) {
      d.end(-1);
    } else if (number.value < lowest || number.value > highest) {
      d.showMessage(range, "Error");
    } else {
      value = number.value;
      d.end(1);
    }
  };
  return run(state, templateName, InputDialog(open, accept));
}

int runTimestepsDialog(AppState& state) {
  auto open = [&state](DialogControl& d) { d.writeInt(1029, state.runs.timestepsPerSecond); };
  auto accept = [&state](DialogControl& d) {
    const FieldValue steps = readField(d, 1029);
    // An empty field reads as 0 and is rejected as below 1, so the dialog stays open.
    if (steps.value < 1 || steps.value > 1000) {
      showError(d, "Number must be between 1 and 1000 inclusive");
    } else {
      state.runs.timestepsPerSecond = steps.value;
      d.end(1);
    }
  };
  return run(state, "NUM_TIMESTEPS_BOX", InputDialog(open, accept));
}

int runTailLengthDialog(AppState& state) {
  auto open = [&state](DialogControl& d) { d.writeInt(1034, state.runs.tailLength); };
  auto accept = [&state](DialogControl& d) {
    const FieldValue length = readField(d, 1034);
    // An empty field reads as 0, passes this test, and then closes with -1 at the readability test
    // below.
    if (length.value < 0) {
      showError(d, "Number must be greater than or equal to zero");
    } else if (!length.readable) {
      d.end(-1);
    } else {
      state.runs.tailLength = length.value;
      d.end(1);
    }
  };
  return run(state, "TAIL_LENGTH_BOX", InputDialog(open, accept));
}

int runRunColourDialog(AppState& state) {
  auto open = [](DialogControl& d) {
    d.writeInt(1036, 1);
    d.writeInt(1037, 0);
    d.writeInt(1038, 0);
    d.writeInt(1039, 0);
  };
  auto accept = [&state](DialogControl& d) {
    const int red = readField(d, 1037).value;
    const int green = readField(d, 1038).value;
    const int blue = readField(d, 1039).value;
    const int run = readField(d, 1036).value;
    auto outOfRange = [](int c) { return c > 255 || c < 0; };
    // Together with the run < 1 test, this keeps slot = run - 1 between 0 and MAX_ROBOT_RUNS - 1;
    // run 3 writes slot 2. An empty run field reads as 0 and gets the 1 - 25 message.
    if (run > state.runs.runCount || run > MAX_ROBOT_RUNS) {
      showError(d, "You requested a robot run that is not loaded\nTry a lower number");
    } else if (run < 1) {
      showError(d, "RobotRun number must be in range 1 - 25");
    } else if (outOfRange(red) || outOfRange(green) || outOfRange(blue)) {
      // Past 2^31 a number reads as negative: out of range as well, never a wrapped colour.
      showError(d, "A colour must be in range 0 - 255 inclusive");
    } else {
      // The range check above makes these uint8_t casts lossless.
      const Colour colour{uint8_t(red), uint8_t(green), uint8_t(blue)};
      const auto slot = size_t(run - 1);
      state.colours.runColours[slot] = colour;
      d.end(1);
    }
  };
  return run(state, "RUN_COLOUR_DLG", InputDialog(open, accept));
}

int runPathOptionsDialog(AppState& state) {
  auto open = [&state](DialogControl& d) {
    d.writeInt(1040, int(state.path.weightDistanceFromGoal));
    d.writeInt(1041, int(state.path.weightOccupancy));
    d.writeInt(1042, int(state.path.weightDistanceTravelled));
    d.writeInt(1043, state.path.randomnessPercent);
    d.writeInt(1047, state.path.directedRandomnessPercent);
    d.setChecked(1045, state.path.lineSmoothing);
    d.writeInt(1048, state.path.animStepsPerSecond);
    d.setChecked(1049, state.voronoi.unknownIsObstacle);
  };
  auto accept = [&state](DialogControl& d) {
    const int goal = readField(d, 1040).value;
    const int occupancy = readField(d, 1041).value;
    const int travelled = readField(d, 1042).value;
    const int randomness = readField(d, 1043).value;
    const int directed = readField(d, 1047).value;
    bool inRange = true;
    // All five numbers must lie in 0..100. A wrapped negative value fails here just as 101 would.
    for (int v : {goal, occupancy, travelled, randomness, directed}) inRange = inRange && v >= 0 && v <= 100;
    if (!inRange) {
      showError(d, "Numbers must be between 0 and 100 inclusive");
      // Returning without end keeps the dialog open, and nothing has been stored yet.
      return;
    }
    const FieldValue pace = readField(d, 1048);
    // A pace of 0 is accepted; the template's label describes it as no pause.
    if (pace.value < 0 || pace.value > kMaxAnimStepsPerSecond) {
      showError(d, "Steps per second must be between 0 and 1000000 inclusive");
      return;
    }
    // State is written only after every check passes, so a rejected OK leaves the path options
    // unchanged. The check boxes are read only at this point.
    state.path.weightDistanceFromGoal = goal;
    state.path.weightOccupancy = occupancy;
    state.path.weightDistanceTravelled = travelled;
    state.path.randomnessPercent = randomness;
    state.path.directedRandomnessPercent = directed;
    state.path.lineSmoothing = d.isChecked(1045);
    state.path.animStepsPerSecond = pace.value;
    state.voronoi.unknownIsObstacle = d.isChecked(1049);
    d.end(1);
  };
  return run(state, "ASTAR_OPT_BOX", InputDialog(open, accept));
}

int runHelpBox(AppState& state, const char* templateName) {
  // Help boxes store nothing: OK closes with 1, Escape with -1.
  auto open = [](DialogControl&) {};
  auto accept = [](DialogControl& d) { d.end(1); };
  return run(state, templateName, InputDialog(open, accept));
}

}  // namespace vintrel
