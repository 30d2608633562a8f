/*
 * Turns the status of a run, and what the machine recorded during it, into lines that say what
 * went wrong and with which host file. explain_run puts the saved file's line before the reason
 * from explain_end, which picks a case by status and hands the harder ones to explain_source or
 * explain_destination. Those two first resolve the DOS name to a host path, then look at the file
 * system as it stands after the run, so the order of their checks decides which reason is given.
 * An empty string means there is nothing to say.
 */
#include "host/refusals.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "pc/host_path.h"
#include "pc/machine.h"
#include "platform/runtime.h"

namespace host {

namespace {

// A signature behind the 128-byte prefix too.
constexpr size_t SNIFF_BYTES = 256;
constexpr size_t GIF_PREFIX = 128;
constexpr const char* GIF_EXTENSION_NOTE = "the name was given the extension .GIF";

// Links are followed, so a link to a folder counts; a name that cannot be looked up does not.
bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Absolute and without "." or "..", nor a slash at the end but the root's.
std::string absolute(const std::string& path) {
  // A failure, such as a current folder that is gone, leaves the path as it was given.
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // Normalised as text alone, so nothing need exist there: /a/./b/../c/ becomes /a/c/ and then
  // loses its last slash.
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
  // Without a dot, find gives npos and the whole name is kept; a.b.gif gives a.
  return name.substr(0, name.find('.'));
}

// What a name is when it is not a plain file or folder, or null.
const char* special_kind(const struct stat& st) {
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISCHR(st.st_mode)) return "a character device";
  if (S_ISBLK(st.st_mode)) return "a block device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  // stat never reports a link, so only the lstat in explain_destination, made on a name whose
  // links were already followed, can get here.
  if (S_ISLNK(st.st_mode)) return "a loop of symbolic links";
  return nullptr;
}

// Only a regular file's bytes: a pipe or a device gives what it has once.
std::vector<uint8_t> first_bytes(const std::string& path) {
  std::vector<uint8_t> bytes(SNIFF_BYTES);
  // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer. The kind is then
  // asked of the open descriptor, so it is that of the very file being read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    return {};
  }
  if (fd < 0) return {};
  ssize_t n = ::read(fd, bytes.data(), bytes.size());
  ::close(fd);
  // Cut to what was read, so the signature tests see the true length; a failed read gives no
  // bytes.
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// Whether a file's bytes start as a GIF does, also behind a 128-byte prefix.
bool is_gif(const std::vector<uint8_t>& b) {
  // The length is tested before the bytes are compared: a signature at 128 needs at least 134
  // bytes, which SNIFF_BYTES leaves room for.
  auto at = [&b](size_t from) {
    for (const char* sig : {"GIF87a", "GIF89a"})
      if (b.size() >= from + 6 && std::equal(sig, sig + 6, b.begin() + from)) return true;
    return false;
  };
  return at(0) || at(GIF_PREFIX);
}

// Why the reader refused a file it could open: what the file is, or where
// the reader found it no longer a GIF.
std::string what_it_is(const pc::RunRecord& record, const std::vector<uint8_t>& b) {
  // A known picture format is named first, as it tells more than the place where the reader
  // stopped.
  if (const char* kind = picture_kind(b.data(), b.size()))
    return std::string("is ") + kind + ", not a GIF";
  if (!record.read_stop) return "is not a GIF file the reader could take";
  uint32_t at = record.read_stop->offset;
  std::string cut = "is cut short: it ends after " + std::to_string(at) + " bytes, ";
  switch (record.read_stop->why) {
    // Stopped at 3, the file is said to end after 3 bytes, inside the GIF signature; at 0 there
    // was nothing to cut, so it is called empty.
    case pc::readstop::IN_SIGNATURE:
      return at == 0 ? "is empty" : cut + "inside the GIF signature";
    case pc::readstop::IN_SCREEN:
      return cut + "inside its screen descriptor";
    case pc::readstop::IN_GLOBAL_TABLE:
      return cut + "inside its global colour table";
    case pc::readstop::IN_EXTENSION:
      return cut + "inside an extension, before any image";
    case pc::readstop::BEFORE_IMAGE:
      return cut + "after its header, before any image";
    // Not a short file, so `cut` is left out: the offset is that of a byte that opens neither an
    // image (2Ch), an extension (21h) nor the trailer (3Bh).
    case pc::readstop::BAD_BLOCK:
      return "is a GIF file whose blocks are damaged (the one at byte " + std::to_string(at) +
             " starts with none of 2Ch, 21h, 3Bh)";
    default:
      return "is not a GIF file (it starts with neither GIF87a nor GIF89a)";
  }
}

// A file beside `path` of the same name but for its extension, and what it is.
std::string namesake(const std::string& path) {
  std::string folder = folder_of(path);
  // Only the part before the first dot is compared: with cat.gif missing, cat.png in the same
  // folder is found and described.
  std::string wanted = pc::dos_upper(stem(pc::split_path(path).name));
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (pc::dos_upper(stem(e->d_name)) == wanted) names.emplace_back(e->d_name);
    ::closedir(d);
  }
  // readdir gives names in no fixed order; sorted, the same folder leads to the same message. Only
  // the first name that is not a folder is described.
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
  // Each separator ends a prefix to try: C:\PICS\OLD\A.GIF gives C:, C:\PICS and C:\PICS\OLD.
  // Starting at 1 keeps a leading separator from giving an empty prefix.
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
  // Unsigned, or bytes from 80h up could count as below 20h and be escaped. A tab is shown as
  // \x09, where the raw character would act on the terminal.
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
  // For a name that can exist, the assignment above has emptied `why_not`, and it stays empty when
  // a path is returned.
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

// The side of the largest square picture whose black-and-white copy fits
// in `kb` KB, in whole bytes of 8 pixels.
uint32_t largest_square(uint32_t kb) {
  // A row takes side / 8 bytes. For 2 KB, side 128 needs 16 * 128 = 2048 bytes and fits, while 136
  // needs 17 * 136 = 2312 and does not, so the answer is 128. The result is never below 8, even
  // for 0 KB.
  uint32_t side = 8;
  while ((side + 8) / 8 * (side + 8) <= kb * 1024) side += 8;
  return side;
}

// Why the latest image could have no black-and-white copy.
std::string too_large(const pc::RunRecord& record, uint32_t conv_kb) {
  const pc::RunRecord::Image& image = record.images.back();
  std::string size = std::to_string(image.width) + " x " + std::to_string(image.height);
  if (image.width == 0 || image.height == 0)
    return "has no picture to show: its image " + std::to_string(record.images.size()) + " is " +
           size + " pixels";
  // Rounded up, so that 1025 bytes count as 2 KB.
  uint32_t need_kb = (record.memory_refused->bytes + 1023) / 1024;
  uint32_t here = largest_square(conv_kb), most = largest_square(pc::CONV_KB_MAX);
  std::string largest = std::to_string(here) + " x " + std::to_string(here);
  // The second size is given only where a machine with the most conventional memory could show a
  // larger picture than this one.
  if (most != here)
    largest += " here, " + std::to_string(most) + " x " + std::to_string(most) + " with " +
               std::to_string(pc::CONV_KB_MAX) + " KB";
  return "image " + std::to_string(record.images.size()) + " is " + size +
         " pixels, too large to show: its black-and-white copy needs " + std::to_string(need_kb) +
         " KB of conventional memory, which holds " + std::to_string(pc::CONV_KB_MAX) +
         " KB at most (" + std::to_string(conv_kb) +
         " KB on this machine, SNIPORA_CONV_KB); EMS holds only the picture itself. The largest "
         "square picture that can be shown is about " +
         largest;
}

// Why a fragment asked for was not saved; empty when it was, or was not asked for.
std::string explain_save(const pc::RunRecord::Save& save, const pc::Machine& m,
                         const std::string& dest) {
  auto pixels = [](uint32_t w, uint32_t h) {
    return std::to_string(w) + " x " + std::to_string(h) + " pixels";
  };
  switch (save.outcome) {
    case pc::recorded::SAVE_RESULT:
      // The writer ran and 0 is its success; for another result the cause is sought in the
      // recorded failure and the destination itself.
      return save.writer_result == 0 ? "" : explain_destination(m.dos, m.record, dest);
    case pc::recorded::SAVE_NO_RECTANGLE:
      return "not saved: no rectangle was on the screen when End was pressed (a scroll step "
             "with the button up wipes it)";
    case pc::recorded::SAVE_TOO_SMALL:
      return "not saved: the rectangle is " + pixels(save.width, save.height) +
             ", and a fragment is 8 x 8 pixels at least";
    case pc::recorded::SAVE_OUTSIDE:
      return "not saved: the rectangle reaches outside the picture";
    default:
      return "";
  }
}

// The host file the fragments went to, in its own spelling, once one was saved.
std::string saved_line(const pc::Machine& m, const std::string& dest) {
  // One saved fragment is enough, even when others in the same run failed.
  bool saved = std::any_of(m.record.saves.begin(), m.record.saves.end(), [](const auto& s) {
    return s.outcome == pc::recorded::SAVE_RESULT && s.writer_result == 0;
  });
  std::string why_not;
  // `why_not` is dropped here: a name that leads to no host file just gets no line.
  std::optional<std::string> path = saved ? host_path(m.dos, dest, &why_not) : std::nullopt;
  return path ? "snipora: saved " + absolute(*path) : "";
}

}  // namespace

const char* picture_kind(const uint8_t* b, size_t n) {
  auto starts = [&](std::initializer_list<uint8_t> sig, size_t at = 0) {
    // The length is tested first, so `b` is not read past `n`, and an empty buffer matches
    // nothing.
    return n >= at + sig.size() && std::equal(sig.begin(), sig.end(), b + at);
  };
  if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return "a PNG picture";
  if (starts({0xFF, 0xD8, 0xFF})) return "a JPEG picture";
  // RIFF also opens WAV and AVI files, so the form name at byte 8 has to agree.
  if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "a WebP picture";
  // The number 42 in either byte order: low byte first after II, high byte first after MM.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return "a TIFF picture";
  // Two letters are a weak sign, so anything shorter than a BMP's 14-byte file header is not
  // called one.
  if (starts({'B', 'M'}) && n >= 14) return "a BMP picture";
  return nullptr;
}

std::string explain_source(const pc::Dos& dos, const pc::RunRecord& record,
                           const std::string& dos_name) {
  std::string why_not;
  std::optional<std::string> path = host_path(dos, dos_name, &why_not);
  if (!path) return why_not;
  // Existence is settled first: a missing file would fail the access test below as well, with a
  // vaguer reason.
  if (!pc::exists(*path, pc::Links::followed))
    return line(*path, "no such file (looked in " + folder_of(*path) + ")" + namesake(*path));
  if (is_folder(*path)) return line(*path, "is a folder, not a file");
  if (::access(path->c_str(), R_OK) != 0)
    return line(*path, std::string("cannot be read (") + std::strerror(errno) + ")");
  // first_bytes returns nothing for these, so going on would judge them by no bytes at all.
  struct stat st {};
  if (::stat(path->c_str(), &st) == 0 && special_kind(st))
    return line(*path, std::string("is ") + special_kind(st) +
                           ", read once: what came through it is not there to look at again");
  return line(*path, what_it_is(record, first_bytes(*path)));
}

std::string explain_destination(const pc::Dos& dos, const pc::RunRecord& record,
                                const std::string& dos_name) {
  std::string why_not;
  std::optional<std::string> path = host_path(dos, dos_name, &why_not);
  if (!path) return why_not;
  // Links are followed to the name that would be written.
  std::string target = pc::write_target(*path);
  // Begins the reasons below, so that a link reads as "is a link to /x/y, a folder, not a file".
  std::string is = target == *path ? "is " : "is a link to " + absolute(target) + ", ";
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return line(*path, is + "a folder, not a file");
    if (const char* kind = special_kind(st))
      return line(*path, is + kind + ", which a saved file never replaces");
  }
  std::string folder = folder_of(target);
  // Stays 0 when no failure was recorded or it carried no host error; the free space DOS sees is
  // then the only clue left.
  int error = record.dos_failure ? record.dos_failure->host_errno : 0;
  bool placing = record.dos_failure && record.dos_failure->placing;
  if (error == 0 && dos.disk_free() == 0) return line(*path, "the disk is full");
  switch (error) {
    case ENOSPC:
      return line(*path, "the disk is full");
    case EDQUOT:
      return line(*path, "the disk quota is used up");
    case EFBIG:
      return line(*path, "the file would pass the size limit (ulimit -f)");
    case ENOENT:
      // ENOENT has three readings: the folder is missing, the written file vanished before it was
      // put in place, or the folder exists but takes no new file.
      if (!is_folder(folder)) return line(folder, "no such folder");
      if (placing)
        return line(*path, "the file being written was gone when it was to be put in place");
      return line(folder, "no new file can be made there (No such file or directory)");
    case EROFS:
      return line(folder, "is on a read-only file system");
    case EPERM:
    case EACCES: {
      struct stat dir {};
      // In a sticky folder such as /tmp, replacing another user's file fails with EPERM although
      // the folder is writable, so this is tested before the folder's own permission.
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

std::string explain_run(int status, const pc::Machine& m, const std::string& source,
                        const std::string& dest) {
  std::string saved = saved_line(m, dest), why = explain_end(status, m, source, dest);
  // Both parts can be present, when one fragment was saved and another was not; the line break
  // goes in only then.
  return saved + (saved.empty() || why.empty() ? "" : "\n") + why;
}

std::string explain_end(int status, const pc::Machine& m, const std::string& source,
                        const std::string& dest) {
  const pc::RunRecord& record = m.record;
  // Without a recorded refusal of the source, this status matches none of the cases below and ends
  // in the empty string.
  if (status == platform::EXIT_UNPACK && record.source_refused)
    return explain_source(m.dos, record, source);
  // The host file a name leads to, or the name as the program gave it.
  auto named = [&m](const std::string& dos_name, const std::string& reason) {
    std::string why_not;
    std::optional<std::string> path = host_path(m.dos, dos_name, &why_not);
    return path ? line(*path, reason) : "snipora: " + dos_name + ": " + reason;
  };
  if (status == platform::EXIT_NOT_SAVED) {
    std::string lines;
    for (const pc::RunRecord::Save& save : record.saves) {
      std::string why = explain_save(save, m, dest);
      if (why.empty()) continue;
      // explain_destination returns a whole line with its path, while the other outcomes give a
      // bare reason that still needs the name put before it.
      lines += (lines.empty() ? "" : "\n") +
               (save.outcome == pc::recorded::SAVE_RESULT ? why : named(dest, why));
    }
    return lines;
  }
  bool any_read = std::any_of(record.images.begin(), record.images.end(),
                              [](const pc::RunRecord::Image& i) { return i.read; });
  // The run ended well, yet no image in the record was read, so the file had nothing to show.
  if (status == platform::EXIT_OK && !any_read)
    return named(source, "holds no picture (a whole GIF file without an image)");
  // too_large reads memory_refused and the last image without checking, so both must be known to
  // be there before it is called.
  if (status == platform::EXIT_FATAL && record.memory_refused && !record.images.empty() &&
      record.memory_refused->what == pc::memfor::DITHER_BUFFER)
    return named(source, too_large(record, m.config.conv_kb));
  // Any other end adds nothing here, and report_end prints no line for an empty string.
  return "";
}

}  // namespace host
