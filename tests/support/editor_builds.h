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

namespace test_support {

struct EditorBuild {
  std::string name;  // the subfolder's name
  std::filesystem::path exe;
};

inline const char* editor_builds_folder() { return std::getenv("SELMASK_EDITOR_BUILDS"); }

// The builds in folder, by name.
inline std::vector<EditorBuild> editor_builds(const char* folder) {
  std::vector<EditorBuild> builds;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::filesystem::path exe = entry.path() / "QBASIC.EXE";
    if (std::filesystem::exists(exe)) builds.push_back({entry.path().filename().string(), exe});
  }
  std::sort(builds.begin(), builds.end(),
            [](const EditorBuild& a, const EditorBuild& b) { return a.name < b.name; });
  return builds;
}

}  // namespace test_support
