#include "options/program_options.h"

#include <algorithm>
#include <map>

#include "text/printable_text.h"

namespace kv::options {
namespace {

// Wide enough for "--identity TEXT" and its gap; descriptions start here.
constexpr std::size_t kNameColumn = 22;

// "Usage:" first, as help2man and readers of other tools' help expect, then
// what the program does, its options, its commands and the closing notes.
class UsageFirst : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
    std::string help = make_usage(app, std::move(name)) + "\n" + make_description(app) +
                       make_positionals(app) + make_groups(app, mode) + make_subcommands(app, mode);
    const std::string footer = make_footer(app);
    if (!footer.empty()) help += "\n" + footer;
    if (help.back() != '\n') help += '\n';
    return help;
  }

  // The programs' commands are words of their own, not a subprogram's.
  std::string make_usage(const CLI::App* app, std::string name) const override {
    std::string usage = CLI::Formatter::make_usage(app, std::move(name));
    if (const std::size_t at = usage.find("SUBCOMMAND"); at != std::string::npos)
      usage.replace(at, 10, "COMMAND");
    return usage;
  }
};

// An argument no option or command takes: a misspelt option, or a word (a
// shell's * may bring any file's name).
std::string unexpected(const std::string& argument) {
  if (argument.size() > 1 && argument.front() == '-') return "'" + argument + "' is not an option";
  return "unexpected argument '" + argument + "'";
}

}  // namespace

ProgramOptions::ProgramOptions(std::string program, std::string summary, std::string version)
    : program_(std::move(program)), app_(std::move(summary), program_) {
  app_.set_help_flag("-h,--help", "show this text");
  app_.set_version_flag("--version", program_ + " " + version, "show the version");
  app_.formatter(std::make_shared<UsageFirst>());
  app_.get_formatter()->column_width(kNameColumn);
  // "--com=3" and "--com 3" alike; "-h" is the only short name.
  app_.allow_windows_style_options(false);
}

std::optional<int> ProgramOptions::parse(const std::vector<std::string>& args, std::ostream& out,
                                         std::ostream& err) {
  // CLI11 takes its arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app_.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app_.help();
    return kExitHelped;
  } catch (const CLI::CallForAllHelp&) {
    out << app_.help("", CLI::AppFormatMode::All);
    return kExitHelped;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << '\n';
    return kExitHelped;
  } catch (const CLI::ExtrasError& error) {
    // The first argument left over, whichever command it was left to.
    const std::vector<std::string> left = app_.remaining(true);
    return usageError(err, left.empty() ? std::string(error.what()) : unexpected(left.front()));
  } catch (const CLI::ParseError& error) {
    return usageError(err, error.what());
  }
  return std::nullopt;
}

int wrongUsage(std::ostream& err, std::string_view program, std::string_view problem) {
  // The problem often quotes what the user typed: a shell's * may bring any
  // file's name, escape sequences included.
  err << program << ": " << printableText(problem) << "\nTry '" << program << " --help'.\n";
  return kExitUsage;
}

CLI::Validator notEmpty() {
  return CLI::Validator(
      [](const std::string& value) { return value.empty() ? std::string("needs a value") : ""; },
      "");
}

std::vector<std::pair<const CLI::Option*, std::string>> valuesInOrder(
    const CLI::App& app, const std::vector<const CLI::Option*>& options) {
  std::map<const CLI::Option*, std::size_t> taken;
  std::vector<std::pair<const CLI::Option*, std::string>> values;
  for (const CLI::Option* option : app.parse_order()) {
    if (std::find(options.begin(), options.end(), option) == options.end()) continue;
    const std::size_t index = taken[option]++;
    if (index < option->results().size()) values.emplace_back(option, option->results()[index]);
  }
  return values;
}

}  // namespace kv::options
