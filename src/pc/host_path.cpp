/*
 * Path helpers that work on the text alone, except for the existence check, which asks the file
 * system. Upper-casing touches ASCII letters only, while case folding decodes each UTF-8 sequence,
 * lowers the code point and encodes it again.
 */
#include "pc/host_path.h"

#include <locale.h>
#include <sys/stat.h>
#include <wctype.h>

namespace pc {

bool exists(const std::string& path, Links links) {
  struct stat st {};
  return (links == Links::followed ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) == 0;
}

std::string dos_upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

namespace {

// A UTF-8 sequence's code point and length at `s[at]`; length 0 when none.
char32_t decode(const std::string& s, size_t at, size_t* length) {
  auto byte = [&s](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(at);
  size_t n = b < 0x80             ? 1
             : (b & 0xE0) == 0xC0 ? 2
             : (b & 0xF0) == 0xE0 ? 3
             : (b & 0xF8) == 0xF0 ? 4
                                  : 0;
  *length = 0;
  if (n == 0 || at + n > s.size()) return 0;
  // The shift strips the length bits from the lead byte: for E2 82 AC, n is 3 and the mask 0Fh,
  // leaving 2; the two later bytes make it 82h, then 20ACh.
  char32_t c = n == 1 ? b : b & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (byte(at + i) & 0x3F);
  }
  *length = n;
  return c;
}

void encode(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
    return;
  }
  int n = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  // The cast keeps the low byte, so F00h >> n yields the lead bits C0h, E0h or F0h for 2, 3 or 4
  // bytes.
  out->push_back(static_cast<char>((0xF00 >> n) | (c >> (6 * (n - 1)))));
  for (int i = n - 2; i >= 0; --i)
    out->push_back(static_cast<char>(0x80 | ((c >> (6 * i)) & 0x3F)));
}

}  // namespace

std::string fold_case(const std::string& s) {
  // The C library's lower case in a UTF-8 locale is Unicode's simple mapping.
  static locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  std::string out;
  for (size_t at = 0; at < s.size();) {
    size_t n = 0;
    char32_t c = decode(s, at, &n);
    if (n == 0) {
      // A byte that starts no valid sequence is copied as it is, and decoding resumes at the next
      // one.
      out.push_back(s[at++]);
      continue;
    }
    if (c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    else if (c >= 0x80 && utf8)
      c = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), utf8));
    encode(c, &out);
    at += n;
  }
  return out;
}

PathParts split_path(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  // "/a" splits into "/" and "a"; a trailing slash leaves the name empty.
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace pc
