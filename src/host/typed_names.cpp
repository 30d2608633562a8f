#include "host/typed_names.h"

#include "control/startup.h"
#include "pc/dos.h"
#include "pc/host_path.h"

namespace host {

TypedNames typed_names(int argc, char** argv) {
  TypedNames names;
  if (argc < 3) return names;
  for (int i = 1; i <= 2; ++i) {
    std::string typed = argv[i];
    // Cut where the program cuts: at the first '.' of the last part.
    size_t last = typed.find_last_of("\\/:");
    last = last == std::string::npos ? 0 : last + 1;
    size_t dot = typed.find('.', last);
    std::string extension = dot == std::string::npos ? "" : typed.substr(dot + 1);
    bool gif = pc::dos_upper(extension) == "GIF";
    std::string base = typed.substr(last, dot == std::string::npos ? dot : dot - last);
    bool lower = false, upper = false;
    for (char c : base) {
      lower |= c >= 'a' && c <= 'z';
      upper |= c >= 'A' && c <= 'Z';
    }
    std::string spelled_extension = gif ? extension : upper && !lower ? "GIF" : "gif";
    char spelling[NAME_MAX_CHARS + 1];
    if (!make_file_name(spelling, typed.c_str(), spelled_extension.c_str())) continue;
    names.spellings.emplace_back(spelling);
    // A name no DOS name can be is refused, and said why, at the end.
    if (extension.empty() || gif || pc::name_fault(spelling) != pc::NameFault::none) continue;
    names.notes.push_back("snipora: " + typed + (i == 1 ? " is read as " : " is saved as ") +
                          spelling +
                          " (a DOS name keeps what comes before the first dot of its last part)");
  }
  return names;
}

}  // namespace host
