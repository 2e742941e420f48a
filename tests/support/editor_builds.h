// The real builds of the editor, on a developer's own machine only: when
// SELMASK_EDITOR_BUILDS names a folder, each of its subfolders that holds
// a QBASIC.EXE is one build (english, swedish, portuguese ...). Tests that
// use them skip without the variable. The files are Microsoft's: they are
// read where they lie and never become part of the project.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

struct EditorBuild {
  std::string name;  // the subfolder's name
  std::filesystem::path exe;
};

// The builds in the folder SELMASK_EDITOR_BUILDS names, by name; none
// when it names none. A named folder that holds no build fails the test.
inline std::vector<EditorBuild> editor_builds() {
  std::vector<EditorBuild> builds;
  const char* folder = std::getenv("SELMASK_EDITOR_BUILDS");
  if (folder == nullptr) return builds;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::path exe = entry.path() / "QBASIC.EXE";
    if (std::filesystem::exists(exe)) builds.push_back({entry.path().filename().string(), exe});
  }
  std::sort(builds.begin(), builds.end(),
            [](const EditorBuild& a, const EditorBuild& b) { return a.name < b.name; });
  if (builds.empty()) ADD_FAILURE() << folder << " holds no build";
  return builds;
}

}  // namespace test_support
