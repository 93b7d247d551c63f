/*
 * Sorts the arguments after the program's name into one action and a list of files, and builds the
 * texts for help and version. The scan goes left to right and stops at the first argument that
 * settles the action, so "--help --bogus" gives Help while "--bogus --help" gives Refuse. Window
 * system options are only checked here and are not stored in the result. Nothing is printed, so
 * the caller acts on the result.
 */
#include "startup/CommandLine.h"

#include <algorithm>
#include <iterator>

namespace montaq {

namespace {

// The window system's options, which its application object takes out of
// the command line itself; those of the first list take a value.
constexpr const char* kWindowOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
    "stylesheet", "qwindowgeometry", "qwindowtitle", "qwindowicon", "geometry", "title",
    "session", "name"};
constexpr const char* kWindowFlags[] = {"reverse", "nograb", "dograb", "sync", "widgetcount"};

// Compares contents, not pointers, since name is a std::string; the match is exact and
// case-sensitive, without leading dashes.
bool IsOneOf(const std::string& name, const auto& list) {
  return std::any_of(std::begin(list), std::end(list), [&](const char* o) { return name == o; });
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is too short to be an option and counts as a file; empty arguments are dropped.
    if (optionsEnd || a.size() < 2 || a[0] != '-') {
      if (!a.empty()) line.files.push_back(a);
      continue;
    }
    // Must come before the general branch, where "--" would leave an empty name and be refused.
    if (a == "--") {
      optionsEnd = true;
    } else if (a == "--help" || a == "-h") {
      line.action = CommandLine::Action::Help;
      return line;
    } else if (a == "--version") {
      line.action = CommandLine::Action::Version;
      return line;
    } else {
      // "-name" or "--name", and "--name=value".
      std::string name = a.substr(a[1] == '-' ? 2 : 1);
      // Cuts at the first "=", so "--title=a=b" is looked up as "title".
      const size_t equals = name.find('=');
      const bool inlineValue = equals != std::string::npos;
      if (inlineValue) name.resize(equals);
      if (IsOneOf(name, kWindowOptionsWithValue)) {
        // Without "=", the next argument is skipped as the value whatever it looks like: "-title
        // --help" does not ask for help. The reference a still names the option after i moves on.
        if (!inlineValue && ++i >= args.size()) {
          line.action = CommandLine::Action::Refuse;
          line.problem = "option '" + a + "' needs a value";
          return line;
        }
      } else if (!IsOneOf(name, kWindowFlags) || inlineValue) {
        line.action = CommandLine::Action::Refuse;
        line.problem = "unknown option '" + a + "'";
        return line;
      }
    }
  }
  return line;
}

std::string UsageText(const std::string& program) {
  return "Usage: " + program + " [option...] [file...]\n"
         "Edits DV video: captures from a DV deck, edits on a timeline, renders and\n"
         "exports movies, DV streams and sound files.\n"
         "\n"
         "A project file (.mtq) named on the command line opens; media files are\n"
         "imported into the open project, or into a new one, as if dropped on the\n"
         "main window.\n"
         "\n"
         "Options:\n"
         "  -h, --help     show this text and end\n"
         "      --version  show the program's version and end\n"
         "  -platform NAME, -display NAME, ...\n"
         "                 the window system's own options\n"
         "\n"
         "Environment:\n"
         "  MONTAQ_DV_BACKEND   \"firewire\", \"sim\" (a simulated deck), \"none\", or\n"
         "                      \"replay:FILE\" (one deck playing a recorded packet stream);\n"
         "                      unset: FireWire when the machine has its ports\n"
         "  MONTAQ_SIM_TAPE     a DV stream file the simulated deck's tape plays\n"
         "  MONTAQ_CONFIG_HOME  the settings folder (else $XDG_CONFIG_HOME/montaq)\n"
         "  XDG_DATA_HOME       presets and the work folder under montaq/ in it\n"
         "  XDG_CACHE_HOME      temporary files under montaq/ in it\n"
         "\n"
         "See montaq(1) for more.\n";
}

// Starting from a std::string makes each + a string concatenation.
std::string VersionText() { return std::string("montaq ") + MONTAQ_VERSION + "\n"; }

}  // namespace montaq
