// DOS names to host files: '\' and '/' both separate, names match case-
// insensitively component by component (the spelling the user typed first),
// and the devices answer in every folder. C: is either a host folder that no
// name leaves, or the host's root with the process's folder current.
#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/dos.h"
#include "pc/host_path.h"

namespace pc {

namespace {
bool separator(char c) {
  return c == '\\' || c == '/';
}

// The entry of the folder whose name equals `name` but for case.
std::optional<std::string> find_ignoring_case(const std::string& dir, const std::string& name) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::optional<std::string> found;
  std::string wanted = fold_case(name);
  while (dirent* e = ::readdir(d)) {
    if (fold_case(e->d_name) == wanted) {
      found = e->d_name;
      break;
    }
  }
  ::closedir(d);
  return found;
}

}  // namespace

NameFault name_fault(const std::string& dos_name) {
  for (char c : dos_name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return NameFault::control;
    if (std::strchr("*?|<>\"", c)) return NameFault::reserved;
  }
  size_t last = dos_name.find_last_of("\\/:");
  std::string name = dos_name.substr(last == std::string::npos ? 0 : last + 1);
  if (name != "." && name != ".." && name.find('.') == 0) return NameFault::empty;
  // Blanks alone are no name either.
  if (name.find_first_not_of(' ') == name.find('.')) return NameFault::empty;
  return NameFault::none;
}

std::string Dos::spelled(const std::string& dos_name) const {
  for (const std::string& typed : setup_.spellings)
    if (typed.size() >= dos_name.size() && dos_upper(typed.substr(0, dos_name.size())) == dos_name)
      return typed.substr(0, dos_name.size());
  return dos_name;
}

std::optional<HostName> Dos::resolve(const std::string& dos_name, uint16_t* error) const {
  if (name_fault(dos_name) != NameFault::none) {
    *error = doserr::PATH_NOT_FOUND;
    return std::nullopt;
  }
  std::string rest = spelled(dos_name);
  std::string drive_c = setup_.drive_c;
  if (rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]))) {
    size_t letter = static_cast<size_t>(std::toupper(static_cast<unsigned char>(rest[0])) - 'C');
    if (letter > setup_.drives.size()) {
      *error = doserr::INVALID_DRIVE;
      return std::nullopt;
    }
    if (letter > 0) drive_c = setup_.drives[letter - 1];  // D: and on: a folder no name leaves
    rest = rest.substr(2);
  }
  bool host_root = drive_c.empty();
  bool from_root = !rest.empty() && separator(rest[0]);
  std::string base = !host_root ? drive_c : from_root ? "/" : ".";

  std::vector<std::string> parts;
  std::string part;
  for (char c : rest) {
    if (separator(c)) {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) parts.push_back(part);
  if (parts.empty()) {
    *error = doserr::PATH_NOT_FOUND;
    return std::nullopt;
  }

  std::string device = dos_upper(parts.back().substr(0, parts.back().find('.')));
  if (device == "NUL") return HostName{HostName::NUL_DEVICE, {}};
  if (device == "EMMXXXX0" && setup_.ems_device) return HostName{HostName::EMS_DEVICE, {}};

  // Folders below the base, matched on the host one at a time. ".." at the
  // root of a host folder C: stays there, as at the root of a DOS drive; on
  // the host's own root the host climbs, through links as it would.
  std::vector<std::string> below;
  auto path_of = [&base, &below] {
    std::string path = base;
    for (const std::string& b : below) path = join_path(path, b);
    return path;
  };
  std::string path = base;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool last = i + 1 == parts.size();
    if (p == ".") continue;
    if (p == ".." && !host_root) {
      if (!below.empty()) below.pop_back();
      path = path_of();
      continue;
    }
    if (p == ".." || exists(join_path(path, p), Links::not_followed)) {
      below.push_back(p);
    } else if (std::optional<std::string> other =
                   find_ignoring_case(path.empty() ? "." : path, p)) {
      below.push_back(*other);
    } else if (!last) {
      *error = doserr::PATH_NOT_FOUND;
      return std::nullopt;
    } else {
      below.push_back(p);
    }
    path = join_path(path, below.back());
  }
  return HostName{HostName::FILE, path};
}

// The canonical name that two names of one file share. An existing file is
// named by its device and inode, so links and paths of any length meet; a
// name not there yet by its real folder.
uint16_t Dos::truename(const std::string& dos_name, std::string* canonical_out) const {
  uint16_t error = doserr::NONE;
  std::optional<HostName> name = resolve(dos_name, &error);
  if (!name) return error;
  std::string canonical;
  struct stat st {};
  if (name->kind != HostName::FILE) {
    canonical = name->kind == HostName::NUL_DEVICE ? "NUL" : "EMMXXXX0";
  } else if (::stat(name->path.c_str(), &st) == 0) {
    char key[64];
    std::snprintf(key, sizeof key, "\\\\HOST\\%llX\\%llX",
                  static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    canonical = key;
  } else {
    PathParts parts = split_path(name->path);
    char* rdir = ::realpath(parts.folder.c_str(), nullptr);
    if (!rdir) return doserr::PATH_NOT_FOUND;
    canonical = join_path(rdir, parts.name);
    std::free(rdir);
  }
  canonical = dos_upper(canonical);
  if (canonical.size() >= DOS_PATH_MAX) return doserr::PATH_NOT_FOUND;
  *canonical_out = canonical;
  return doserr::NONE;
}

}  // namespace pc
