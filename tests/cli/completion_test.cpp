// The bash completion the install puts in place, run by a real bash: names
// complete to GIF files and folders, the third and fourth to the switches,
// also after --crop and its value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

TEST(Completion, NamesAndSwitches) {
  testing_support::TempDir dir;
  for (const char* file : {"cat.gif", "Dog.GIF", "notes.txt", "cat.png"})
    std::ofstream(dir.file(file)) << "x";
  std::filesystem::create_directory(dir.file("pics"));
  std::filesystem::create_directory(dir.file("pics/old"));
  std::ofstream(dir.file("pics/bird.gif")) << "x";
  // Sets the completion's variables as bash does for the words given and
  // prints its answers sorted, on one line.
  std::ofstream(dir.file("complete.sh"))
      << "source \"$1\"; shift\n"
         "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _snipora\n"
         "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | tr '\\n' ' '\n";
  struct Case {
    std::vector<std::string> words;  // the last one is being completed
    std::string expected;
  };
  for (const Case& c :
       {Case{{"snipora", ""}, "Dog.GIF cat.gif pics "}, Case{{"snipora", "c"}, "cat.gif "},
        Case{{"snipora", "cat.gif", "pics/"}, "pics/bird.gif pics/old "},
        Case{{"snipora", "--v"}, "--version "},
        Case{{"snipora", "cat", "part", ""}, "/ALL /CGA /EGA /HER /VGA "},
        Case{{"snipora", "cat", "part", "/h"}, "/HER "},
        Case{{"snipora", "cat", "part", "/HER", ""}, "/ALL "},
        Case{{"snipora", "cat", "part", "/all", "/v"}, "/VGA "},
        Case{{"snipora", "cat", "part", "/ALL", "/HER", ""}, " "},
        Case{{"snipora", "cat", "part", "x", ""}, " "}, Case{{"snipora", "--c"}, "--crop "},
        Case{{"snipora", "--crop", ""}, " "},
        Case{{"snipora", "--crop", "0,0+8x8", "c"}, "cat.gif "},
        Case{{"snipora", "--crop", "0,0+8x8", "cat", "part", "/e"}, "/EGA "},
        Case{{"snipora", "--crop=0,0+8x8", "cat", "part", "/v"}, "/VGA "},
        Case{{"snipora", "--crop", "0,0+8x8", "cat", "part", "/HER", ""}, "/ALL "}}) {
    std::string command = "cd '" + dir.path() + "' && bash --norc complete.sh '" +
                          SNIPORA_SOURCE_DIR + "/packaging/snipora.bash-completion'";
    for (const std::string& w : c.words) command += " '" + w + "'";
    int status = -1;
    std::string got = testing_support::run_shell(command, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, c.expected) << c.words.back();  // nothing: one empty line
  }
}

}  // namespace
