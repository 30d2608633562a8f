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
  // The destination when the rule changed it (`frag.v2`), the name it
  // became (`frag.gif`) and that name as DOS sees it; empty otherwise.
  std::string cut_destination, cut_destination_became, cut_destination_dos;
  // The command line for the program: a name whose host path is longer than
  // a DOS name holds is given as a drive standing for its folder
  // (`D:name`), as SUBST would; `drives` are those folders, D: first.
  std::vector<std::string> args;
  std::vector<std::string> drives;
};

// From the command line the program gets (argv[1] the source, argv[2] the
// destination); no names when it has fewer than two.
TypedNames typed_names(int argc, char** argv);

// A cut destination never replaces another file: the line that refuses the
// run when a file of the name it became is there, or "".
std::string refuse_cut_destination(const TypedNames& names, const pc::Dos& dos);

}  // namespace host
