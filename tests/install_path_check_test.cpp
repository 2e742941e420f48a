// The PATH check after the copy: the destination looked for among the
// ';'-separated elements of PATH, the question when it is missing, and the
// closing messages.
#include <gtest/gtest.h>

#include <string>

#include "install_engine_fixture.h"

using namespace install_engine;

namespace {

constexpr const char* on_path = "The directory you installed to exists on your PATH.\n\n"
                                "Type 'SELMASK' to exicute.";
constexpr const char* not_on_path_question = "exist along your current PATH!";
constexpr const char* no_path_question = "No 'PATH' variable defined!";
constexpr const char* created = "The 'AUTOEXEC.BAT' file was sucessfully created.";

struct PathCase {
  const char* name;
  const char* path;  // nullptr: no PATH variable at all
  const char* destination;
  const char* keys;
  const char* question;  // the question asked first, nullptr: none
  std::string closing;   // the lines of the exit box the run ends in
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

const std::string cd_kestor = "To execute, 'CD' to the 'C:\\KESTOR' directory.";

const PathCase path_cases[] = {
    {"element_equals_it", "C:\\DOS;C:\\KESTOR", "C:\\KESTOR", "", nullptr, on_path},
    {"first_of_several", "C:\\KESTOR;C:\\DOS;C:\\UTIL", "C:\\KESTOR", "", nullptr, on_path},
    {"trailing_backslash_on_path", "C:\\KESTOR\\", "C:\\KESTOR", "", nullptr, on_path},
    {"trailing_backslash_on_the_destination", "C:\\DOS;C:\\KESTOR", "C:\\KESTOR\\", "", nullptr,
     on_path},
    {"case_ignored_both_ways", "C:\\KESTOR", "c:\\kestor", "", nullptr, on_path},
    {"lower_case_path_with_backslash", "c:\\dos;c:\\kestor\\", "C:\\KESTOR", "", nullptr, on_path},
    {"root_directory", "C:\\DOS;C:\\", "C:\\", "", nullptr, on_path},
    {"empty_elements_around_it", ";;C:\\KESTOR;;", "C:\\KESTOR", "", nullptr, on_path},
    // Only a whole element counts: a longer or shorter name, a name that
    // holds it, a second backslash, or an empty element is not the
    // directory.
    {"longer_directory_name", "C:\\DOS;C:\\KESTOR2", "C:\\KESTOR", "n", not_on_path_question,
     cd_kestor},
    {"shorter_name_inside_an_element", "C:\\DOS", "C:\\D", "n", not_on_path_question,
     "To execute, 'CD' to the 'C:\\D' directory."},
    {"root_inside_every_element", "C:\\DOS;C:\\UTIL", "C:\\", "n", not_on_path_question,
     "To execute, 'CD' to the 'C:\\' directory."},
    {"subdirectory_of_it", "C:\\KESTOR\\BIN", "C:\\KESTOR", "n", not_on_path_question, cd_kestor},
    {"two_trailing_backslashes", "C:\\KESTOR\\\\", "C:\\KESTOR", "n", not_on_path_question,
     cd_kestor},
    {"other_drive", "D:\\KESTOR", "C:\\KESTOR", "n", not_on_path_question, cd_kestor},
    {"blank_around_the_element", "C:\\DOS; C:\\KESTOR", "C:\\KESTOR", "n", not_on_path_question,
     cd_kestor},
    {"only_separators", ";;", "C:\\KESTOR", "n", not_on_path_question, cd_kestor},
    {"not_found_enter_answers_no", "C:\\DOS;C:\\UTIL", "C:\\KESTOR", "{Enter}",
     not_on_path_question, cd_kestor},
    {"empty_path_answered_no", "", "C:\\KESTOR", "N", no_path_question, cd_kestor},
    {"no_path_answered_no", nullptr, "C:\\KESTOR", "n", no_path_question, cd_kestor},
    {"not_found_answered_yes", "C:\\DOS", "C:\\KESTOR", "y", not_on_path_question, created},
    {"no_path_answered_yes", nullptr, "C:\\KESTOR", "Y", no_path_question, created},
    {"esc_at_the_question", "C:\\DOS", "C:\\KESTOR", "{Esc}", not_on_path_question,
     "Installation aborted."},
    // A destination with the characters of a shell is only text.
    {"shell_characters_found_as_text", "C:\\DOS;C:\\A|B%P%", "C:\\A|B%P%", "", nullptr, on_path},
};

class PathCheck : public EngineTest, public ::testing::WithParamInterface<PathCase> {
 protected:
  void TearDown() override {
    if (!host_path_.empty()) setenv("PATH", host_path_.c_str(), 1);
    EngineTest::TearDown();
  }
  std::string host_path_;
};

TEST_P(PathCheck, EndsInItsClosingBox) {
  const PathCase& c = GetParam();
  if (c.path) {
    setenv("DOS_PATH", c.path, 1);
  } else {
    // Neither DOS_PATH nor a host PATH: DOS has no PATH variable.
    host_path_ = getenv("PATH") ? getenv("PATH") : "";
    unsetenv("PATH");
  }
  snprintf(InstallSettings.destination, sizeof InstallSettings.destination, "%s", c.destination);

  EXPECT_EQ(run(c.keys, [] { offer_path_update(); }), 124);  // waits in the exit box
  EXPECT_TRUE(screen_shows(c.closing));

  std::vector<std::string> waits = dumps("key");
  if (c.question) {
    ASSERT_GE(waits.size(), 2u);
    EXPECT_NE(waits[0].find(c.question), std::string::npos);
  } else {
    EXPECT_EQ(waits.size(), 1u);  // only the exit box
  }
  if (c.closing == created)
    EXPECT_EQ(read_file(drive_c_ / "AUTOEXEC.BAT"), std::string("PATH ") + c.destination + "\r\n");
  else
    EXPECT_FALSE(fs::exists(drive_c_ / "AUTOEXEC.BAT"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PathCheck, ::testing::ValuesIn(path_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
