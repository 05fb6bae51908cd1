#pragma once

namespace vintrel {

struct AppState;

// The modal input dialogs: each shows the present values, checks the input, stores accepted
// values in the state and returns 1 (accepted) or -1 (cancelled or refused).
int runNewMapDialog(AppState& state);
int runKeepOffDialog(AppState& state);
int runTimestepsDialog(AppState& state);
int runTailLengthDialog(AppState& state);
int runRunColourDialog(AppState& state);
int runPathOptionsDialog(AppState& state);
// A dialog of one whole number (the crop margin, the padding, the turn's angle) by template name
// and field id: shows value, and on OK stores the number when it lies in lowest..highest.
int runWholeNumberDialog(AppState& state, const char* templateName, int fieldId, int lowest,
                         int highest, int& value);

// A help box by template name ("HELP_BOX", "USING_MAP_BOX", "PATH_HELP_BOX",
// "ROBOTRUN_HELP_BOX"): OK gives 1, Escape -1.
int runHelpBox(AppState& state, const char* templateName);

}  // namespace vintrel
