// Names as a Linux user types them, on real files: where each one leads,
// how a new file is spelled, what the host says about a name the program
// changed, and names that no DOS name can be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::TempDir;

const std::string SAMPLE = std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif";
constexpr const char* DRAG_AND_END = "move 0 0\npress\nmove 80 100\nrelease\nkey End\n";

// Every file below `dir` but the picture and the script, folders left out.
std::vector<std::string> files_below(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    std::string name = std::filesystem::relative(e.path(), dir).string();
    if (!e.is_directory() && name != "pics/cat.gif" && name != "script") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each '@' stands for the folder's absolute path, '%' for its first part.
std::string with_folder(std::string text, const std::string& folder) {
  for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + folder.size()))
    text.replace(at, 1, folder);
  if (size_t at = text.find('%'); at != std::string::npos)
    text.replace(at, 1, folder.substr(1, folder.find('/', 1) - 1));
  return text;
}

// The folder holds pics/cat.gif and an empty "work/Sub Dir"; the run starts
// in work/.
struct Case {
  const char* what;
  std::vector<std::string> args;
  const char* drive_c;   // SNIPORA_DRIVE_C below the folder, or null
  const char* existing;  // a file put there first, or null
  int status;
  std::vector<std::string> files;  // every file afterwards (fragments and `existing`)
  std::vector<std::string> said;   // every line of the host's, in order
};

const std::string SAME_NOTE =
    " (a DOS name keeps what comes before the first dot of its last part)";
const std::string EMPTY =
    ": the file name is empty (nothing before the first dot of its last part)";
const std::string CONTROL = ": a DOS name holds no control characters";
const std::string RESERVED =
    ": a DOS name holds none of * ? | < > \" (wildcards, redirection and quotes)";

// clang-format off
const Case CASES[] = {
    // Relative to the current folder, ".." climbing, absolute paths reaching.
    {"lower case", {"../pics/cat", "part"}, nullptr, nullptr, 0, {"work/part.gif"}, {}},
    {"as typed", {"../pics/cat", "Part.GIF"}, nullptr, nullptr, 0, {"work/Part.GIF"}, {}},
    {"capitals", {"../PICS/CAT", "PART"}, nullptr, nullptr, 0, {"work/PART.GIF"}, {}},
    {"mixed case", {"../pics/cat.GIF", "Part"}, nullptr, nullptr, 0, {"work/Part.gif"}, {}},
    {"an earlier file of another case", {"../pics/cat", "part"}, nullptr, "work/PART.Gif", 0, {"work/PART.Gif"}, {}},
    {"other letters whatever their case", {"../pics/cat", "ÜBER CAFÉ"}, nullptr, "work/über café.gif", 0, {"work/über café.gif"}, {}},
    {"simple folding: ß is not SS", {"../pics/cat", "STRASSE"}, nullptr, "work/straße.gif", 0, {"work/STRASSE.GIF", "work/straße.gif"}, {}},
    {"spaces", {"../pics/cat", "sub dir/my photo"}, nullptr, nullptr, 0, {"work/Sub Dir/my photo.gif"}, {}},
    {"other characters", {"../pics/cat", "café #1 (ß)"}, nullptr, nullptr, 0, {"work/café #1 (ß).gif"}, {}},
    {"a long name", {"../pics/cat", std::string(70, 'x')}, nullptr, nullptr, 0, {"work/" + std::string(70, 'x') + ".gif"}, {}},
    {"the parent", {"../pics/cat", "../out"}, nullptr, nullptr, 0, {"out.gif"}, {}},
    {"absolute", {"@/pics/cat", "@/work/../out"}, nullptr, nullptr, 0, {"out.gif"}, {}},
    {"drive C: is the root", {"C:@/pics/cat", "c:\\..\\@/out"}, nullptr, nullptr, 0, {"out.gif"}, {}},
    // What the program's rule changed, said before the run.
    {"cut names", {"../pics/cat.tif", "frag.v2.gif"}, nullptr, nullptr, 0, {"work/frag.gif"},
     {"snipora: ../pics/cat.tif is read as ../pics/cat.gif" + SAME_NOTE,
      "snipora: frag.v2.gif is saved as frag.gif" + SAME_NOTE}},
    {"a cut name over another file", {"../pics/cat", "frag.v2"}, nullptr, "work/FRAG.GIF", 2, {"work/FRAG.GIF"},
     {"snipora: frag.v2 would be saved as frag.gif, but FRAG.GIF is another file already there: nothing was written" + SAME_NOTE}},
    {"a cut name over another file, absolute", {"../pics/cat", "@/work/frag.v2"}, nullptr, "work/frag.gif", 2, {"work/frag.gif"},
     {"snipora: @/work/frag.v2 would be saved as @/work/frag.gif, but @/work/frag.gif is another file already there: nothing was written" + SAME_NOTE}},
    // Drive C: set: nothing outside it.
    {"drive C: set", {"cat", "../../out"}, "pics", nullptr, 0, {"pics/out.gif"}, {}},
    {"drive C: set, absolute", {"cat", "@/out"}, "pics", nullptr, 5, {},
     {"snipora: @/pics/%: no such folder"}},
    // One file however it is named.
    {"the same file", {"../pics/cat", "@/PICS/Cat.gif"}, nullptr, nullptr, 2, {}, {}},
    {"the same file on drive C:", {"cat", "C:\\..\\Cat"}, "pics", nullptr, 2, {}, {}},
    // Names no DOS name can be.
    {"empty", {"../pics/cat", ""}, nullptr, nullptr, 5, {}, {"snipora: .GIF" + EMPTY}},
    {"a dot", {"../pics/cat", "."}, nullptr, nullptr, 5, {}, {"snipora: .GIF" + EMPTY}},
    {"two dots", {"../pics/cat", ".."}, nullptr, nullptr, 5, {}, {"snipora: .GIF" + EMPTY}},
    {"a drive", {"../pics/cat", "C:"}, nullptr, nullptr, 5, {}, {"snipora: C:.GIF" + EMPTY}},
    {"only spaces", {"../pics/cat", "   "}, nullptr, nullptr, 5, {}, {"snipora:    .GIF" + EMPTY}},
    {"only spaces in a folder", {"../pics/cat", "sub dir/ .v2"}, nullptr, nullptr, 5, {}, {"snipora: SUB DIR/ .GIF" + EMPTY}},
    {"a folder", {"../pics/cat", "sub dir/"}, nullptr, nullptr, 5, {}, {"snipora: SUB DIR/.GIF" + EMPTY}},
    {"a new line", {"../pics/cat", "a\nb"}, nullptr, nullptr, 5, {}, {"snipora: A\\nB.GIF" + CONTROL}},
    {"a control character", {"../pics/cat", "a\x01" "b"}, nullptr, nullptr, 5, {}, {"snipora: A\\x01B.GIF" + CONTROL}},
    {"a wildcard", {"../pics/cat", "a*"}, nullptr, nullptr, 5, {}, {"snipora: A*.GIF" + RESERVED}},
    {"a question mark", {"../pics/cat", "a?"}, nullptr, nullptr, 5, {}, {"snipora: A?.GIF" + RESERVED}},
    {"a pipe", {"../pics/cat", "a|b"}, nullptr, nullptr, 5, {}, {"snipora: A|B.GIF" + RESERVED}},
    {"redirections", {"../pics/cat", "<a>"}, nullptr, nullptr, 5, {}, {"snipora: <A>.GIF" + RESERVED}},
    {"a quote", {"../pics/cat", "a\"b"}, nullptr, nullptr, 5, {}, {"snipora: A\"B.GIF" + RESERVED}},
    {"an empty source", {"", "part"}, nullptr, nullptr, 4, {}, {"snipora: .GIF" + EMPTY}},
    {"a wildcard source", {"../pics/c?t", "part"}, nullptr, nullptr, 4, {}, {"snipora: ../PICS/C?T.GIF" + RESERVED}},
};
// clang-format on

TEST(Names, EachNameLeadsWhereALinuxUserExpects) {
  std::vector<uint8_t> fragment;  // every run saves the same one
  for (const Case& c : CASES) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories(dir.file("pics"));
    std::filesystem::create_directories(dir.file("work/Sub Dir"));
    std::filesystem::copy_file(SAMPLE, dir.file("pics/cat.gif"));
    std::ofstream(dir.file("script")) << DRAG_AND_END;
    if (c.existing) testing_support::write_file(dir.file(c.existing), {1, 2, 3});
    std::map<std::string, std::string> env = {{"SNIPORA_INPUT", dir.file("script")}};
    if (c.drive_c) env["SNIPORA_DRIVE_C"] = dir.file(c.drive_c);
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(with_folder(a, dir.path()));
    auto run = testing_support::run_snipora(args, env, dir.file("work"));

    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_EQ(files_below(dir.path()), c.files);
    if (c.status == 0) {
      auto saved = testing_support::read_file(dir.file(c.files.at(0)));
      if (fragment.empty()) fragment = saved;
      EXPECT_EQ(saved, fragment);
    }
    const char* refusal = c.status == 4   ? "Error code 1 unpacking "
                          : c.status == 5 ? "Error 1 creating "
                                          : "";
    EXPECT_NE(run.console.find(refusal), std::string::npos);
    std::vector<std::string> said;
    for (size_t at = run.console.find("snipora: "); at != std::string::npos;
         at = run.console.find("snipora: ", at + 1))
      said.push_back(run.console.substr(at, run.console.find('\n', at) - at));
    std::vector<std::string> expected;
    for (const std::string& line : c.said) expected.push_back(with_folder(line, dir.path()));
    // The file written, as the host spells it.
    if (c.status == 0) expected.push_back("snipora: saved " + dir.file(c.files.at(0)));
    EXPECT_EQ(said, expected) << run.console;
  }
}

// Host paths longer than any DOS name: the program gets a drive standing
// for the folder, and shows that short name; the host's lines name the path.
TEST(Names, HostPathsOfAnyLengthWork) {
  struct Case {
    const char* what;
    std::string source, dest;  // '@' the deep folder, relative to the run's folder; '%' absolute
    int status;
    const char* console;  // in the program's words
    std::string host;     // the host's line ('@' the deep folder), or ""
    const char* written;  // the file saved in the deep folder, or null
  };
  const std::string deep = "pics/" + std::string(60, 'a') + "/" + std::string(60, 'b');
  // clang-format off
  const Case cases[] = {
      {"relative", "@/cat", "@/Part", 0, "Saving fragment (0,0)-(80,100) to D:PART.GIF", "", "Part.gif"},
      {"a cut name", "@/cat", "@/Part.v2", 0, "to D:PART.GIF", "snipora: @/Part.v2 is saved as @/Part.gif" + SAME_NOTE, "Part.gif"},
      {"two folders, two drives", "@/cat", "@/../out", 0, "to E:OUT.GIF", "", nullptr},
      {"no such folder", "@/cat", "@/none/out", 5, "Error 1 creating E:OUT.GIF", "snipora: %/none: no such folder", nullptr},
      {"the same file", "@/cat", "@/../" + std::string(60, 'b') + "/Cat", 2, "Source and destination are the same file", "", nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::filesystem::create_directories(dir.file(deep));
    std::filesystem::copy_file(SAMPLE, dir.file(deep + "/cat.gif"));
    std::ofstream(dir.file("script")) << DRAG_AND_END;
    auto at = [&](std::string text) {
      for (size_t i = text.find('@'); i != std::string::npos; i = text.find('@', i + 1))
        text.replace(i, 1, deep);
      if (size_t i = text.find('%'); i != std::string::npos) text.replace(i, 1, dir.file(deep));
      return text;
    };
    ASSERT_GT(at(c.dest).size(), 80u);
    auto run = testing_support::run_snipora({at(c.source), at(c.dest)},
                                            {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.console), std::string::npos) << run.console;
    // The line after a save names the real file; the one looked for is any other.
    size_t line = run.console.find("snipora: ");
    if (run.status == 0 && line != std::string::npos &&
        run.console.compare(line, 15, "snipora: saved ") == 0)
      line = run.console.find("snipora: ", line + 1);
    if (run.status == 0) {
      EXPECT_NE(run.console.find("snipora: saved " + dir.path()), std::string::npos) << run.console;
    }
    EXPECT_EQ(line == std::string::npos
                  ? ""
                  : run.console.substr(line, run.console.find('\n', line) - line),
              at(c.host));
    if (c.written) {
      EXPECT_TRUE(testing_support::file_exists(dir.file(deep + "/" + c.written)));
    }
  }
}

}  // namespace
