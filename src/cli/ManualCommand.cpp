// The manual-sections subcommand (hidden): writes the manual page's SUBCOMMANDS section, one part
// per subcommand with its usage and every argument and option, from the same definitions the
// subcommands' --help prints. The build hands it to help2man, so the page cannot drift from them.
#include <iostream>
#include <string>

#include "cli/CliRegistry.h"

namespace vintrel::cli {
namespace {

// Text made safe for roff: backslashes and hyphens escaped, no line starting with a control mark.
std::string roff(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') out += "\\e";
    else if (c == '-') out += "\\-";
    else out += c;
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

std::string optionNames(const CLI::Option* option) {
  std::string names;
  for (const std::string& name : option->get_snames()) names += (names.empty() ? "-" : ", -") + name;
  for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ", --") + name;
  return names;
}

bool isHelp(const CLI::App& sub, const CLI::Option* option) {
  return option == sub.get_help_ptr() || option == sub.get_help_all_ptr();
}

void writeSubcommand(std::ostream& out, const CLI::App& sub) {
  std::string usage = "vintrel-cli " + sub.get_name();
  for (const CLI::Option* option : sub.get_options())
    if (!option->nonpositional() && option->get_positional()) {
      const std::string name = option->get_name(true);
      const bool many = option->get_items_expected_max() > 1;
      usage += " " + (option->get_required() ? name : "[" + name + "]") + (many ? "..." : "");
    }
  usage += " [OPTIONS]";
  out << ".SS \"" << roff(usage) << "\"\n" << roff(sub.get_description()) << "\n";
  for (const CLI::Option* option : sub.get_options()) {
    if (isHelp(sub, option)) continue;
    const bool positional = !option->nonpositional();
    std::string head = "\\fB" + roff(positional ? option->get_name(true) : optionNames(option)) + "\\fR";
    if (!positional && option->get_items_expected_max() != 0)
      head += " \\fI" + roff(option->get_type_name()) + "\\fR";
    if (option->get_required()) head += " (required)";
    out << ".TP\n" << head << "\n" << roff(option->get_description()) << "\n";
  }
}

int printManualSections(const CLI::App& program) {
  std::cout << "[SUBCOMMANDS]\n"
               "Each subcommand also prints its own help: \\fBvintrel\\-cli\\fR \\fISUBCOMMAND\\fR "
               "\\fB\\-\\-help\\fR.\n";
  for (const CLI::App* sub : program.get_subcommands({}))
    if (!sub->get_group().empty()) writeSubcommand(std::cout, *sub);
  return std::cout.good() ? 0 : kExitFailed;
}

void setupManual(CLI::App& app, int& exitCode) {
  auto* sub = app.add_subcommand("manual-sections", "the manual page's subcommands section (for help2man)");
  sub->group("");  // for the build, not for users
  const CLI::App* program = &app;
  sub->callback([program, &exitCode] { exitCode = printManualSections(*program); });
}

const bool registered = registerCommand(&setupManual);

}  // namespace
}  // namespace vintrel::cli
