// The manual page renders cleanly in the real man, and it and --help name
// every environment setting the host reads, as found in the host's source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string MANUAL = std::string(SNIPORA_SOURCE_DIR) + "/docs/snipora.1";

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Each NAME in getenv("NAME") or a settings reader's get("NAME").
std::set<std::string> settings_read_by_host() {
  std::set<std::string> names;
  // The word boundary keeps a longer identifier that merely ends in "get" from matching, which is
  // why getenv has its own alternative. Group 1 is the bare name without quotes.
  const std::regex read(R"re((?:getenv|\bget)\("([A-Z][A-Z0-9_]*)"\))re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(
           std::string(SNIPORA_SOURCE_DIR) + "/src/host")) {
    if (!entry.is_regular_file()) continue;
    std::string text = read_text(entry.path());
    for (std::sregex_iterator m(text.begin(), text.end(), read), end; m != end; ++m)
      names.insert((*m)[1]);
  }
  return names;
}

TEST(Manual, RendersWithoutWarnings) {
  if (!testing_support::on_path("man")) GTEST_SKIP() << "man (man-db) is not installed";
  int status = -1;
  // The order of the redirections matters: stderr goes to the pipe first, then the page itself to
  // /dev/null, so only warnings are captured.
  std::string warnings = testing_support::run_shell(
      "MANWIDTH=80 man --warnings -l '" + MANUAL + "' 2>&1 >/dev/null", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(warnings, "");
  // Through col -b, which removes the backspace overstrikes that man may use for bold. A heading
  // then matches as plain text, and the newlines on both sides demand a line of its own.
  std::string text = testing_support::run_shell(
      "MANWIDTH=80 man -l '" + MANUAL + "' 2>/dev/null | col -b", &status);
  for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "ENVIRONMENT", "FILES",
                              "EXIT STATUS", "EXAMPLES", "SEE ALSO"})
    EXPECT_NE(text.find(std::string("\n") + section + "\n"), std::string::npos) << section;
}

TEST(Manual, EverySettingTheHostReadsIsDocumented) {
  std::set<std::string> names = settings_read_by_host();
  // Without this an empty set, from a moved folder or a changed way of reading settings, would let
  // the loop below pass without checking anything.
  ASSERT_TRUE(names.contains("SNIPORA_DISPLAY") && names.contains("TERM"));  // the search works
  std::string manual = read_text(MANUAL);
  size_t from = manual.find(".SH ENVIRONMENT");
  ASSERT_NE(from, std::string::npos);
  // The section runs up to the next .SH. Were it the last one, find would give npos and substr
  // would stop at the end of the text.
  std::string environment = manual.substr(from, manual.find(".SH ", from + 1) - from);
  testing_support::TempDir dir;
  std::string help = testing_support::run_snipora({"--help"}, {}, dir.path()).output;
  for (const std::string& name : names) {
    // An underscore counts as a word character, so a longer setting that begins with this name
    // does not satisfy the search.
    EXPECT_TRUE(std::regex_search(environment, std::regex("\\b" + name + "\\b"))) << name;
    if (name.starts_with("SNIPORA_")) {
      // The space after the name does the same job in the help text. Names without the SNIPORA_
      // prefix, such as TERM, need only be in the manual.
      EXPECT_NE(help.find(name + " "), std::string::npos) << name;
    }
  }
}

}  // namespace
