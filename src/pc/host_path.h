// Host paths as the machine's DOS, its staging and the host's explanations
// take them apart.
#pragma once
#include <string>

namespace pc {

enum class Links { followed, not_followed };
// Something is at `path`: the end of its links, or (not followed) the name
// itself, so a link that leads nowhere counts.
bool exists(const std::string& path, Links links);

// Letters a to z in capitals, as DOS upper-cases names; every other byte as
// it is.
std::string dos_upper(std::string s);

// `s` with every letter in UTF-8 folded to one case (simple Unicode case
// folding: `É` is `é`, `ß` stays itself), for names that match whatever
// their case; bytes that are no UTF-8 stay as they are.
std::string fold_case(const std::string& s);

// The folder of a path ("." for a bare name, "/" at the root) and the name
// after it.
struct PathParts {
  std::string folder, name;
};
PathParts split_path(const std::string& path);
// `name` in `folder`; just `name` when `folder` is empty.
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace pc
