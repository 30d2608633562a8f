#include "host/refusals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "pc/host_path.h"
#include "platform/runtime.h"

namespace host {

namespace {

constexpr size_t TAIL_KEPT = 64;  // longer than either message's opening words
// A signature behind the 128-byte prefix too, and the header after it with
// the largest global colour table.
constexpr size_t SNIFF_BYTES = 1024;
constexpr size_t GIF_PREFIX = 128;
constexpr const char* GIF_EXTENSION_NOTE = "the name was given the extension .GIF";

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Absolute and without "." or "..", nor a slash at the end but the root's.
std::string absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  std::string normal = p.lexically_normal().string();
  if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return normal;
}

std::string folder_of(const std::string& path) {
  return absolute(pc::split_path(path).folder);
}

std::string line(const std::string& path, const std::string& reason) {
  return "snipora: " + absolute(path) + ": " + reason;
}

// A name up to its first '.'.
std::string stem(const std::string& name) {
  return name.substr(0, name.find('.'));
}

// What a name is when it is not a plain file or folder, or null.
const char* special_kind(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISLNK(st.st_mode)) return "a loop of symbolic links";
  return nullptr;
}

// Only a regular file's bytes: a pipe or a device gives what it has once.
std::vector<uint8_t> first_bytes(const std::string& path) {
  std::vector<uint8_t> bytes(SNIFF_BYTES);
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return {};
  }
  if (fd < 0) return {};
  ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// How much of "GIF87a" or "GIF89a" stands at `at`: 6 for a whole signature,
// fewer when the file ends inside one, else 0.
size_t signature_bytes(const std::vector<uint8_t>& b, size_t at) {
  size_t n = 0;
  for (const char* sig : {"GIF87a", "GIF89a"}) {
    size_t k = 0;
    while (k < 6 && at + k < b.size() && b[at + k] == static_cast<uint8_t>(sig[k])) ++k;
    if (k == 6 || at + k == b.size()) n = std::max(n, k);
  }
  return n;
}

bool is_gif(const std::vector<uint8_t>& b) {
  return signature_bytes(b, 0) == 6 || signature_bytes(b, GIF_PREFIX) == 6;
}

constexpr size_t DESCRIPTOR_END = 13;

// The header from the signature at `at` to the end of the global colour
// table, when the screen descriptor is there.
size_t header_size(const std::vector<uint8_t>& b, size_t at) {
  constexpr size_t FLAGS = 10;
  uint8_t flags = b[at + FLAGS];
  return DESCRIPTOR_END + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
}

// What of the header the file ends inside; null when it holds all of it.
const char* cut_header_part(const std::vector<uint8_t>& b, size_t at) {
  if (b.size() < at + DESCRIPTOR_END) return "screen descriptor";
  return b.size() < at + header_size(b, at) ? "global colour table" : nullptr;
}

uintmax_t file_size(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uintmax_t>(st.st_size) : 0;
}

// Past a run of sub-blocks: the last length byte read, 0 at their end, -1
// at the file's.
int skip_sub_blocks(std::istream& in) {
  int length;
  while ((length = in.get()) > 0) in.seekg(length, std::ios::cur);
  return length;
}

// Where the blocks of a GIF whose header is whole, from `at`, stop before
// any image: the file's end after the header or inside an extension; null
// for a block that starts with none of 2Ch, 21h, 3Bh.
const char* cut_before_image(const std::string& path, size_t at) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at));
  while (in.get() == 0x21) {
    in.get();  // the label
    if (skip_sub_blocks(in) < 0) return "inside an extension, before any image";
  }
  return in.eof() ? "after its header, before any image" : nullptr;
}

// "image N is W x H pixels" for the first image of a GIF with no pixels,
// from its blocks at `at`; empty when every image has some.
std::string empty_image(const std::string& path, size_t at) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(at));
  for (int image = 1;;) {
    int block = in.get();
    if (block == 0x21) {
      in.get();  // the label
      skip_sub_blocks(in);
      continue;
    }
    uint8_t d[9];  // left, top, width, height, flags
    if (block != 0x2C || !in.read(reinterpret_cast<char*>(d), sizeof d)) return "";
    int w = d[4] | d[5] << 8, h = d[6] | d[7] << 8;
    if (w == 0 || h == 0)
      return "image " + std::to_string(image) + " is " + std::to_string(w) + " x " +
             std::to_string(h) + " pixels";
    if (d[8] & 0x80) in.seekg(3 << ((d[8] & 7) + 1), std::ios::cur);
    in.get();  // the LZW minimum code size
    skip_sub_blocks(in);
    ++image;
  }
}

// Why the reader refused a file it could open.
std::string what_it_is(const std::string& path, const std::vector<uint8_t>& b) {
  if (b.empty()) return "is empty";
  if (const char* kind = picture_kind(b.data(), b.size()))
    return std::string("is ") + kind + ", not a GIF";
  if (is_gif(b)) {
    size_t at = signature_bytes(b, 0) == 6 ? 0 : GIF_PREFIX;
    if (const char* part = cut_header_part(b, at))
      return "is cut short: it ends after " + std::to_string(b.size()) + " bytes, inside its " +
             part;
    if (const char* where = cut_before_image(path, at + header_size(b, at)))
      return "is cut short: it ends after " + std::to_string(file_size(path)) + " bytes, " + where;
    return "is a GIF file whose blocks are damaged (one starts with none of 2Ch, 21h, 3Bh)";
  }
  size_t at = b.size() > GIF_PREFIX ? GIF_PREFIX : 0;
  if (signature_bytes(b, at) > 0)
    return "is cut short: it ends after " + std::to_string(b.size()) +
           " bytes, inside the GIF signature";
  return "is not a GIF file (it starts with neither GIF87a nor GIF89a)";
}

// A file beside `path` of the same name but for its extension, and what it is.
std::string namesake(const std::string& path) {
  std::string folder = folder_of(path);
  std::string wanted = pc::dos_upper(stem(pc::split_path(path).name));
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (pc::dos_upper(stem(e->d_name)) == wanted) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string other = pc::join_path(folder, name);
    if (is_folder(other)) continue;
    std::vector<uint8_t> b = first_bytes(other);
    const char* kind = picture_kind(b.data(), b.size());
    if (kind) return "; " + name + " there is " + kind + ", not a GIF (" + GIF_EXTENSION_NOTE + ")";
    if (is_gif(b)) return "; " + name + " there is a GIF file, but " + GIF_EXTENSION_NOTE;
    return "; " + name + " there is not a GIF file (" + GIF_EXTENSION_NOTE + ")";
  }
  return "";
}

// The first folder on the way to `dos_name` that is not there.
std::optional<std::string> missing_folder(const pc::Dos& dos, const std::string& dos_name) {
  for (size_t i = 1; i < dos_name.size(); ++i) {
    if (dos_name[i] != '\\' && dos_name[i] != '/') continue;
    uint16_t error = 0;
    std::optional<pc::HostName> host = dos.resolve(dos_name.substr(0, i), &error);
    if (host && host->kind == pc::HostName::FILE && !pc::exists(host->path, pc::Links::followed))
      return host->path;
  }
  return std::nullopt;
}

// Why no DOS name can be this one, with its control characters written out;
// empty when one can.
std::string impossible_name(const std::string& dos_name) {
  std::string shown;
  for (unsigned char c : dos_name) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, c == '\n' ? "\\n" : "\\x%02X", c);
    shown += c < 0x20 || c == 0x7F ? escaped : std::string(1, char(c));
  }
  switch (pc::name_fault(dos_name)) {
    case pc::NameFault::empty:
      return "snipora: " + shown + ": the file name is empty (nothing before the first dot of " +
             "its last part)";
    case pc::NameFault::control:
      return "snipora: " + shown + ": a DOS name holds no control characters";
    case pc::NameFault::reserved:
      return "snipora: " + shown + ": a DOS name holds none of * ? | < > \" (wildcards, " +
             "redirection and quotes)";
    case pc::NameFault::none:
      break;
  }
  return "";
}

// The host file a DOS name leads to, or why it leads to none.
std::optional<std::string> host_path(const pc::Dos& dos, const std::string& dos_name,
                                     std::string* why_not) {
  *why_not = impossible_name(dos_name);
  if (!why_not->empty()) return std::nullopt;
  uint16_t error = 0;
  std::optional<pc::HostName> host = dos.resolve(dos_name, &error);
  if (host && host->kind == pc::HostName::FILE) return host->path;
  if (host)
    *why_not = "snipora: " + dos_name + ": is a device, not a file";
  else if (error == pc::doserr::INVALID_DRIVE)
    *why_not = "snipora: " + dos_name + ": no such drive (there is only C:)";
  else if (std::optional<std::string> folder = missing_folder(dos, dos_name))
    *why_not = line(*folder, "no such folder");
  else
    *why_not = "snipora: " + dos_name + ": no such file or folder";
  return std::nullopt;
}

// "Error N creating" after the end of a number that follows "Error ".
bool has_creating(const std::string& text) {
  for (size_t at = text.find("Error "); at != std::string::npos; at = text.find("Error ", at + 1)) {
    size_t k = at + 6;
    while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k]))) ++k;
    if (k > at + 6 && text.compare(k, 10, " creating ") == 0) return true;
  }
  return false;
}

}  // namespace

const char* picture_kind(const uint8_t* b, size_t n) {
  auto starts = [&](std::initializer_list<uint8_t> sig, size_t at = 0) {
    return n >= at + sig.size() && std::equal(sig.begin(), sig.end(), b + at);
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "a PNG picture";
  if (starts({0xFF, 0xD8, 0xFF})) return "a JPEG picture";
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "a WebP picture";
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "a TIFF picture";
  if (starts({'B', 'M'}) && n >= 14) return "a BMP picture";
  return nullptr;
}

std::string explain_source(const pc::Dos& dos, const std::string& dos_name) {
  std::string why_not;
  std::optional<std::string> path = host_path(dos, dos_name, &why_not);
  if (!path) return why_not;
  if (!pc::exists(*path, pc::Links::followed))
    return line(*path, "no such file (looked in " + folder_of(*path) + ")" + namesake(*path));
  if (is_folder(*path)) return line(*path, "is a folder, not a file");
  if (::access(path->c_str(), R_OK) != 0)
    return line(*path, std::string("cannot be read (") + std::strerror(errno) + ")");
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && special_kind(st))
    return line(*path, std::string("is ") + special_kind(st) +
                           ", read once: what came through it is not there to look at again");
  return line(*path, what_it_is(*path, first_bytes(*path)));
}

std::string explain_destination(const pc::Dos& dos, const std::string& dos_name) {
  std::string why_not;
  std::optional<std::string> path = host_path(dos, dos_name, &why_not);
  if (!path) return why_not;
  // Links are followed to the name that would be written.
  std::string target = pc::write_target(*path);
  std::string is = target == *path ? "is " : "is a link to " + absolute(target) + ", ";
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return line(*path, is + "a folder, not a file");
    if (const char* kind = special_kind(st))
      return line(*path, is + kind + ", which a saved file never replaces");
  }
  std::string folder = folder_of(target);
  int error = dos.host_error();
  if (error == 0 && dos.disk_free() == 0) return line(*path, "the disk is full");
  switch (error) {
    case ENOSPC:
      return line(*path, "the disk is full");
    case EDQUOT:
      return line(*path, "the disk quota is used up");
    case ENOENT:
      if (!is_folder(folder)) return line(folder, "no such folder");
      if (dos.host_error_placing())
        return line(*path, "the file being written was gone when it was to be put in place");
      return line(folder, "no new file can be made there (No such file or directory)");
    case EROFS:
      return line(folder, "is on a read-only file system");
    case EPERM:
    case EACCES: {
      struct stat dir {};
      bool sticky = ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX);
      if (error == EPERM && sticky)
        return line(target,
                    "is another user's file in a sticky folder, and only they may replace it");
      if (::access(folder.c_str(), W_OK) != 0) return line(folder, "the folder is not writable");
      return line(target, "is not writable");
    }
    case 0:
      return line(*path, "could not be written");
    default:
      return line(*path, std::string("could not be written (") + std::strerror(error) + ")");
  }
}

void RefusalWatch::seen(std::string_view console_text) {
  tail_.append(console_text);
  auto has = [this](const char* text) { return tail_.find(text) != std::string::npos; };
  unpacking_ |= has("Error code ");
  creating_ |= has_creating(tail_);
  shown_ |= has("Dithering ");
  aborting_ |= has("Aborting ");
  other_not_saved_ |= has("Invalid destination fragment") || has("Error entering graphics mode");
  no_dither_buffer_ |= has("Error allocating memory for dithering buffer");
  if (tail_.size() > TAIL_KEPT) tail_.erase(0, tail_.size() - TAIL_KEPT);
}

std::string RefusalWatch::explain(int status, const pc::Dos& dos, const std::string& source,
                                  const std::string& dest) const {
  if (status == platform::EXIT_UNPACK && unpacking_) return explain_source(dos, source);
  if (status == platform::EXIT_NOT_SAVED && creating_) return explain_destination(dos, dest);
  // The host file a name leads to, or the name as the program gave it.
  auto named = [&dos](const std::string& dos_name, const std::string& reason) {
    std::string why_not;
    std::optional<std::string> path = host_path(dos, dos_name, &why_not);
    return path ? line(*path, reason) : "snipora: " + dos_name + ": " + reason;
  };
  // End pressed with no rectangle left to save.
  if (status == platform::EXIT_NOT_SAVED && aborting_ && !other_not_saved_)
    return named(dest,
                 "not saved: no rectangle was on the screen when End was pressed (a scroll "
                 "step with the button up wipes it)");
  if (status == platform::EXIT_OK && !shown_)
    return named(source, "holds no picture (a whole GIF file without an image)");
  // The program asks for a buffer of no bytes, and is refused it.
  if (status == platform::EXIT_FATAL && no_dither_buffer_) {
    std::string why_not;
    std::optional<std::string> path = host_path(dos, source, &why_not);
    std::vector<uint8_t> b = path ? first_bytes(*path) : std::vector<uint8_t>{};
    if (!is_gif(b) || cut_header_part(b, signature_bytes(b, 0) == 6 ? 0 : GIF_PREFIX)) return "";
    size_t at = signature_bytes(b, 0) == 6 ? 0 : GIF_PREFIX;
    std::string empty = empty_image(*path, at + header_size(b, at));
    if (!empty.empty()) return line(*path, "has no picture to show: its " + empty);
  }
  return "";
}

}  // namespace host
