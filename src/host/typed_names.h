// The source and destination as the user typed them: how the host spells
// the files the program's DOS names stand for, and what the program's name
// rule changed.
#pragma once
#include <string>
#include <vector>

namespace pc {
class Dos;
}

namespace host {

struct TypedNames {
  // The DOS names the program builds, but for case: `part` is `part.gif`,
  // `Part.GIF` stays, `PART` is `PART.GIF`. For the drive's spellings.
  std::vector<std::string> spellings;
  // One line for each name that the program changes beyond case and an added
  // extension (`frag.v2` is saved as `frag.gif`).
  std::vector<std::string> notes;
  // The destination when the rule changed it (`frag.v2`), and the name it
  // became (`frag.gif`); empty otherwise.
  std::string cut_destination, cut_destination_became;
};

// From the command line the program gets (argv[1] the source, argv[2] the
// destination); nothing when it has fewer than two names.
TypedNames typed_names(int argc, char** argv);

// A cut destination never replaces another file: the line that refuses the
// run when a file of the name it became is there, or "".
std::string refuse_cut_destination(const TypedNames& names, const pc::Dos& dos);

}  // namespace host
