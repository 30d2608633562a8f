#include "host/typed_names.h"

#include "control/startup.h"
#include "pc/dos.h"
#include "pc/host_path.h"

namespace host {

namespace {

// The drive letter that stands for `folder`, D: for the first.
std::string drive_for(std::vector<std::string>* drives, const std::string& folder) {
  size_t at = 0;
  while (at < drives->size() && (*drives)[at] != folder) ++at;
  if (at == drives->size()) drives->push_back(folder);
  return std::string(1, static_cast<char>('D' + at)) + ":";
}

}  // namespace

TypedNames typed_names(int argc, char** argv) {
  TypedNames names;
  names.args.assign(argv, argv + argc);
  if (argc < 3) return names;
  for (int i = 1; i <= 2; ++i) {
    std::string typed = argv[i];
    // A host path longer than a DOS name holds: its folder becomes a drive.
    std::string folder;
    char spelling[NAME_MAX_CHARS + 1];
    size_t slash = typed.rfind('/');
    if (!make_file_name(spelling, typed.c_str(), "GIF") && slash != std::string::npos) {
      folder = slash == 0 ? "/" : typed.substr(0, slash);
      names.args[i] = drive_for(&names.drives, folder) + typed.substr(slash + 1);
    }
    const std::string& dos_arg = names.args[i];
    // Cut where the program cuts: at the first '.' of the last part.
    size_t last = dos_arg.find_last_of("\\/:");
    last = last == std::string::npos ? 0 : last + 1;
    size_t dot = dos_arg.find('.', last);
    std::string extension = dot == std::string::npos ? "" : dos_arg.substr(dot + 1);
    bool gif = pc::dos_upper(extension) == "GIF";
    std::string base = dos_arg.substr(last, dot == std::string::npos ? dot : dot - last);
    bool lower = false, upper = false;
    for (char c : base) {
      lower |= c >= 'a' && c <= 'z';
      upper |= c >= 'A' && c <= 'Z';
    }
    std::string spelled_extension = gif ? extension : upper && !lower ? "GIF" : "gif";
    if (!make_file_name(spelling, dos_arg.c_str(), spelled_extension.c_str())) continue;
    names.spellings.emplace_back(spelling);
    // A name no DOS name can be is refused, and said why, at the end.
    if (extension.empty() || gif || pc::name_fault(spelling) != pc::NameFault::none) continue;
    // The host's lines name the host's path, not the drive.
    std::string shown = folder.empty() ? spelling : pc::join_path(folder, spelling + 2);
    if (i == 2) {
      names.cut_destination = typed;
      names.cut_destination_dos = spelling;
      names.cut_destination_became = shown;
    }
    names.notes.push_back("snipora: " + typed + (i == 1 ? " is read as " : " is saved as ") +
                          shown +
                          " (a DOS name keeps what comes before the first dot of its last part)");
  }
  return names;
}

std::string refuse_cut_destination(const TypedNames& names, const pc::Dos& dos) {
  if (names.cut_destination.empty()) return "";
  uint16_t error = 0;
  std::optional<pc::HostName> there = dos.resolve(pc::dos_upper(names.cut_destination_dos), &error);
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
