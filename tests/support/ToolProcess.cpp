#include "support/ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace testsupport {

namespace {

// Characters that mean more than a letter to the shell outside quotes:
// pipes, lists, redirections, subshells, expansions and patterns.
bool ShellSpecial(char c) { return std::strchr("|&;<>()$`*?[]{}!\n", c) != nullptr; }

}  // namespace

bool ShellWords(const std::string& command, std::vector<std::string>* words) {
  words->clear();
  std::string word;
  bool inWord = false;  // a word is open (an empty '' is a word too)
  const size_t n = command.size();
  for (size_t i = 0; i < n; ++i) {
    const char c = command[i];
    if (c == ' ' || c == '\t') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    if (!inWord) {
      // A comment, a home folder, or a word that sets a variable for the
      // command (before its name) asks for the shell.
      if (c == '#' || c == '~') return words->clear(), false;
      if (words->empty()) {
        const size_t end = command.find_first_of(" \t", i);
        const std::string first = command.substr(i, end == std::string::npos ? std::string::npos : end - i);
        if (first.find('=') != std::string::npos) return words->clear(), false;
      }
    }
    inWord = true;
    if (c == '\'') {
      const size_t close = command.find('\'', i + 1);
      if (close == std::string::npos) return words->clear(), false;
      word.append(command, i + 1, close - i - 1);
      i = close;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < n && command[j] != '"'; ++j) {
        const char d = command[j];
        if (d == '$' || d == '`') return words->clear(), false;
        if (d == '\\' && j + 1 < n && std::strchr("$`\"\\\n", command[j + 1])) {
          if (command[j + 1] == '\n') return words->clear(), false;
          word += command[++j];
        } else {
          word += d;
        }
      }
      if (j >= n) return words->clear(), false;
      i = j;
    } else if (c == '\\') {
      if (i + 1 >= n || command[i + 1] == '\n') return words->clear(), false;
      word += command[++i];
    } else if (ShellSpecial(c)) {
      return words->clear(), false;
    } else {
      word += c;
    }
  }
  if (inWord) words->push_back(word);
  return !words->empty();
}

ToolProcess::ToolProcess(const std::string& command, bool errorsToOutput, const std::string& errorsTo) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  // Errors go to the output as the shell's "2>&1" after the command sends
  // them: for a command the shell runs, it says so itself.
  auto spawn = [&](const std::vector<std::string>& argv, bool joinErrors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (joinErrors)
      posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!errorsTo.empty())
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorsTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& w : argv) args.push_back(const_cast<char*>(w.c_str()));
    args.push_back(nullptr);
    const int failed = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed;
  };
  std::vector<std::string> words;
  int failed = ENOENT;
  if (ShellWords(command, &words)) failed = spawn(words, errorsToOutput);
  // What the shell runs itself, or cannot find, it says in its own words.
  if (failed != 0) failed = spawn({"/bin/sh", "-c", errorsToOutput ? command + " 2>&1" : command}, false);
  ::close(out[1]);
  if (failed != 0) {
    pid_ = -1;
    ::close(out[0]);
    return;
  }
  output_ = fdopen(out[0], "r");
  if (!output_) ::close(out[0]);
}

bool ToolProcess::Finish() {
  if (output_) std::fclose(output_);
  output_ = nullptr;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t done;
  do done = waitpid(pid_, &status, 0);
  while (done < 0 && errno == EINTR);
  pid_ = -1;
  return done > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

ToolProcess::~ToolProcess() { Finish(); }

}  // namespace testsupport
