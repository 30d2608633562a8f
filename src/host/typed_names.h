// The source and destination as the user typed them: how the host spells
// the files the program's DOS names stand for, and what the program's name
// rule changed.
#pragma once
#include <string>
#include <vector>

namespace host {

struct TypedNames {
  // The DOS names the program builds, but for case: `part` is `part.gif`,
  // `Part.GIF` stays, `PART` is `PART.GIF`. For the drive's spellings.
  std::vector<std::string> spellings;
  // One line for each name that the program changes beyond case and an added
  // extension (`frag.v2` is saved as `frag.gif`).
  std::vector<std::string> notes;
};

// From the command line the program gets (argv[1] the source, argv[2] the
// destination); nothing when it has fewer than two names.
TypedNames typed_names(int argc, char** argv);

}  // namespace host
