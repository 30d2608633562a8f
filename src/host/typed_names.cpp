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
    if (i == 2) {
      names.cut_destination = typed;
      names.cut_destination_became = spelling;
    }
    names.notes.push_back("snipora: " + typed + (i == 1 ? " is read as " : " is saved as ") +
                          spelling +
                          " (a DOS name keeps what comes before the first dot of its last part)");
  }
  return names;
}

std::string refuse_cut_destination(const TypedNames& names, const pc::Dos& dos) {
  if (names.cut_destination.empty()) return "";
  uint16_t error = 0;
  std::optional<pc::HostName> there =
      dos.resolve(pc::dos_upper(names.cut_destination_became), &error);
  if (!there || there->kind != pc::HostName::FILE ||
      !pc::exists(there->path, pc::Links::not_followed))
    return "";
  std::string path = there->path.rfind("./", 0) == 0 ? there->path.substr(2) : there->path;
  return "snipora: " + names.cut_destination + " would be saved as " +
         names.cut_destination_became + ", but " + path +
         " is another file already there: nothing was written (a DOS name keeps " +
         "what comes before the first dot of its last part)";
}

}  // namespace host
