// The completion subcommand: writes a bash completion script for this very program, read from
// the definitions of its subcommands and options, so that it follows every subcommand added.
#include <cctype>
#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CliRegistry.h"

namespace vintrel::cli {
namespace {

// Extensions a map argument takes when its help does not list them: every map format we read.
const char* const kMapExtensions = "map yaml pgm png";

bool isFlag(const CLI::Option* option) { return option->get_items_expected_max() == 0; }

// The choices of an option checked against a set, read from its type text ("TEXT:{a,b}").
std::string choicesOf(const CLI::Option* option) {
  const std::string type = option->get_type_name();
  const size_t open = type.find('{');
  const size_t close = type.find('}', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return {};
  std::string choices = type.substr(open + 1, close - open - 1);
  for (char& c : choices)
    if (c == ',') c = ' ';
  return choices;
}

// The extensions the help of an argument names, e.g. "goal file (.gol)" or ".yaml/.pgm".
std::string extensionsIn(const std::string& text) {
  static const std::regex extension(R"(\.([a-z][a-z0-9]{1,4})\b)");
  std::set<std::string> seen;
  std::string list;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), extension); it != std::sregex_iterator(); ++it) {
    const std::string ext = (*it)[1].str();
    if (!seen.insert(ext).second) continue;
    if (!list.empty()) list += ' ';
    list += ext;
  }
  return list;
}

std::string lower(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What a value of the option or positional is: "choices:...", "files:EXT..." (empty: any file)
// or "none" (numbers and other free text).
std::string kindOf(const CLI::Option* option) {
  const std::string choices = choicesOf(option);
  if (!choices.empty()) return "choices:" + choices;
  if (option->get_type_name().rfind("TEXT", 0) != 0) return "none";
  const std::string help = option->get_description();
  const std::string extensions = extensionsIn(help);
  if (!extensions.empty()) return "files:" + extensions;
  const std::string words = lower(help + " " + option->get_name(true));
  if (words.find("map") != std::string::npos) return std::string("files:") + kMapExtensions;
  if (words.find("file") != std::string::npos || option->get_positional()) return "files:";
  return "none";
}

// Long and short names of an option, space-separated ("--keep-off -k").
std::string namesOf(const CLI::Option* option) {
  std::string names;
  for (const std::string& name : option->get_lnames()) names += " --" + name;
  for (const std::string& name : option->get_snames()) names += " -" + name;
  return names;
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The tables the completion function reads, one line per fact.
void writeTables(std::ostream& out, const CLI::App& program) {
  std::string rootOptions;
  for (const CLI::Option* option : program.get_options())
    if (!option->get_positional()) rootOptions += namesOf(option);
  out << "_vintrel_cli_root_options=" << quoted(rootOptions.empty() ? "" : rootOptions.substr(1)) << "\n";
  // Hidden subcommands (no group) are the build's, not the user's.
  const auto shown = [](const CLI::App* sub) { return !sub->get_group().empty(); };
  std::string names;
  for (const CLI::App* sub : program.get_subcommands(shown)) names += " " + sub->get_name();
  out << "_vintrel_cli_subcommands=" << quoted(names.empty() ? "" : names.substr(1)) << "\n";
  out << "declare -gA _vintrel_cli_options=() _vintrel_cli_valued=() _vintrel_cli_kind=() _vintrel_cli_repeat=()\n";
  for (const CLI::App* sub : program.get_subcommands(shown)) {
    const std::string name = sub->get_name();
    std::string options;
    std::string valued;
    int position = 0;
    for (const CLI::Option* option : sub->get_options()) {
      if (option->get_positional() && !option->nonpositional()) {
        ++position;
        out << "_vintrel_cli_kind[" << quoted(name + " " + std::to_string(position)) << "]="
            << quoted(kindOf(option)) << "\n";
        if (option->get_items_expected_max() > 1)
          out << "_vintrel_cli_repeat[" << quoted(name) << "]=" << position << "\n";
        continue;
      }
      const std::string optionNames = namesOf(option);
      options += optionNames;
      if (isFlag(option)) continue;
      valued += optionNames;
      std::istringstream each(optionNames);
      std::string one;
      while (each >> one)
        out << "_vintrel_cli_kind[" << quoted(name + " " + one) << "]=" << quoted(kindOf(option)) << "\n";
    }
    out << "_vintrel_cli_options[" << quoted(name) << "]=" << quoted(options.empty() ? "" : options.substr(1))
        << "\n";
    out << "_vintrel_cli_valued[" << quoted(name) << "]=" << quoted(valued + " ") << "\n";
  }
}

// The completion function itself: the same for every program, it only reads the tables.
const char* const kCompletionFunction = R"BASH(
# Completes a value of the given kind into COMPREPLY.
_vintrel_cli_complete_kind() {
  local kind=$1 cur=$2 ext
  case "$kind" in
    choices:*) COMPREPLY=($(compgen -W "${kind#choices:}" -- "$cur")) ;;
    files:*)
      local exts=${kind#files:}
      COMPREPLY=()
      if [[ -n $exts ]]; then
        for ext in $exts; do
          COMPREPLY+=($(compgen -f -X "!*.$ext" -- "$cur"))
        done
      fi
      # No file of those kinds here (or any kind wanted): offer every file.
      ((${#COMPREPLY[@]})) || COMPREPLY=($(compgen -f -- "$cur"))
      COMPREPLY+=($(compgen -d -S / -- "$cur"))
      compopt -o filenames -o nospace 2>/dev/null
      ;;
    *) COMPREPLY=() ;;
  esac
}

_vintrel_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]-} prev=${COMP_WORDS[COMP_CWORD-1]-}
  local sub="" i word valued position=0 skip=0
  COMPREPLY=()
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $sub ]]; then
      [[ " $_vintrel_cli_subcommands " == *" $word "* ]] && sub=$word
      continue
    fi
    # Count the positionals given so far: options and their values are not.
    if ((skip)); then skip=0; continue; fi
    if [[ $word == -* ]]; then
      [[ ${_vintrel_cli_valued[$sub]-} == *" $word "* ]] && skip=1
      continue
    fi
    ((position++))
  done
  if [[ -z $sub ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W "$_vintrel_cli_root_options" -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$_vintrel_cli_subcommands" -- "$cur"))
    fi
    return 0
  fi
  if ((COMP_CWORD > 1)) && [[ ${_vintrel_cli_valued[$sub]-} == *" $prev "* ]]; then
    _vintrel_cli_complete_kind "${_vintrel_cli_kind["$sub $prev"]-none}" "$cur"
    return 0
  fi
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "${_vintrel_cli_options[$sub]-}" -- "$cur"))
    return 0
  fi
  ((position++))
  local repeat=${_vintrel_cli_repeat[$sub]:-0}
  if ((repeat && position > repeat)); then position=$repeat; fi
  _vintrel_cli_complete_kind "${_vintrel_cli_kind["$sub $position"]:-none}" "$cur"
  return 0
}
complete -F _vintrel_cli vintrel-cli
)BASH";

int printCompletion(const CLI::App& program) {
  std::cout << "# bash completion for vintrel-cli, written by `vintrel-cli completion bash` from the\n"
               "# program's own subcommands and options.\n";
  writeTables(std::cout, program);
  std::cout << kCompletionFunction;
  return std::cout.good() ? 0 : kExitFailed;
}

void setupCompletion(CLI::App& app, int& exitCode) {
  auto shell = std::make_shared<std::string>("bash");
  auto* sub = app.add_subcommand("completion", "Print a shell completion script for vintrel-cli (bash)");
  sub->add_option("SHELL", *shell, "the shell: bash")->check(CLI::IsMember({"bash"}));
  const CLI::App* program = &app;
  // The callback owns the string CLI11 parses SHELL into.
  sub->callback([program, shell, &exitCode] { exitCode = printCompletion(*program); });
}

const bool registered = registerCommand(&setupCompletion);

}  // namespace
}  // namespace vintrel::cli
