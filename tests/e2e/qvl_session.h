// Shared setup of the qvl end-to-end tests: a private work directory with
// its own HOME, QVEL_HOME and QVEL_RUNTIME, and the pane command that runs
// qvl in it.
#pragma once
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/tmux.h"

inline const std::string kQvl = std::string(QVL_BIN_DIR) + "/qvl";

// Created with the fixture, removed with it: every file a test makes
// stays below it.
class QvlWorkDir {
 public:
  explicit QvlWorkDir(const std::string& name) {
    std::string templ = "/tmp/qvl-" + name + "-XXXXXX";
    // No assertion can stop a constructor: abort rather than go on with
    // paths outside a temp dir.
    if (!mkdtemp(templ.data())) abort();
    root_ = templ;
    mkdirs({"home", "qh"});
    // The EMS store is kept only in a private runtime directory.
    mkdir(path("rt").c_str(), 0700);
  }
  ~QvlWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  QvlWorkDir(const QvlWorkDir&) = delete;
  QvlWorkDir& operator=(const QvlWorkDir&) = delete;

  std::string path(const std::string& rel) const { return root_ + "/" + rel; }
  void mkdirs(std::initializer_list<const char*> rels) const {
    for (const char* rel : rels) std::filesystem::create_directories(path(rel));
  }
  void touch(const std::string& rel, const std::string& data = "x") const {
    std::ofstream(path(rel), std::ios::binary) << data;
  }

  // The program started in `dir` (below the work directory) with private
  // homes, then its status, then a pause so the last screen stays readable.
  // `env` holds more NAME='value' words.
  std::string command(const std::string& dir, const std::string& drives = "", const std::string& env = "",
                      const std::string& args = "", const std::string& program = kQvl) const {
    std::string d = drives.empty() ? "" : " QVEL_DRIVES='" + drives + "'";
    return "cd '" + path(dir) + "' && env HOME='" + path("home") + "' QVEL_HOME='" + path("qh") +
           "' QVEL_RUNTIME='" + path("rt") + "'" + d + " " + env + " '" + program + "' " + args +
           "; echo \"rc=$?\"; sleep 30";
  }

 private:
  std::string root_;
};

// A dialog drops the keys typed ahead of it and only then shows what it
// draws last: a message box its OK button, the exit dialog its choices.
// The next key waits for that, not for the box's first text.
inline Change notice(const std::string& text) {
  return {"the notice \"" + text + "\" with its OK button", [text](Tmux& t) {
            const std::string s = t.screen();
            return s.find(text) != std::string::npos && s.find(" 了解 ") != std::string::npos;
          }};
}
inline Change exit_dialog() {
  return {"the exit dialog's choices", [](Tmux& t) {
            const std::string s = t.screen();
            return s.find("Qvelを終了します。") != std::string::npos && s.find("Y.いい。") != std::string::npos;
          }};
}

// The exit dialog, answered Y.
inline void quit_with_y(Tmux& t) {
  ASSERT_TRUE(t.press("Escape", exit_dialog())) << t.why();
  ASSERT_TRUE(t.type("y", "rc=0")) << t.why();
}
