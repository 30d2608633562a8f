// Every file of the project's test pictures, and of the shared corpus when it
// stands beside the clone, read in place, against giflib's decoding of it:
// descriptors, palettes and the colour indices of every complete row. Where
// giflib refuses a file, or where the two part ways, the table says how the
// reader ends and where the expected indices come from.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>

#include "gifread/gif_builder.h"
#include "gifread/recorder.h"

namespace gif_test {
namespace {

const std::string PICTURES = SNIPORA_PICTURES;
const std::string CORPUS = SNIPORA_CORPUS;

// One file of a folder; an empty name stands for a folder without files.
struct FolderFile {
  std::string folder, name;
};
void PrintTo(const FolderFile& f, std::ostream* out) {
  *out << f.folder << "/" << f.name;
}

struct GiflibImage {
  uint16_t left, top, width, height, interlaced;
  std::optional<std::vector<uint8_t>> palette;  // the table in force, if any
  std::map<uint16_t, std::vector<uint8_t>> rows;
  bool complete = false;
  int transparent = -1;  // from the Graphic Control Extension before it
  int delay = 0;
};

struct GiflibDecoding {
  bool refused = false;  // giflib reported an error somewhere
  std::vector<GiflibImage> images;
};

std::vector<uint16_t> interlaced_rows(uint16_t height) {
  std::vector<uint16_t> order;
  const struct { uint32_t start, step; } passes[] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};
  for (auto p : passes)
    for (uint32_t r = p.start; r < height; r += p.step) order.push_back(static_cast<uint16_t>(r));
  return order;
}

bool skip_code_blocks(GifFileType* gif) {
  int code_size = 0;
  GifByteType* block = nullptr;
  if (DGifGetCode(gif, &code_size, &block) == GIF_ERROR) return false;
  while (block)
    if (DGifGetCodeNext(gif, &block) == GIF_ERROR) return false;
  return true;
}

// giflib record by record, so that images before a failure still count and
// images too wide for any line buffer are passed over rather than allocated.
GiflibDecoding giflib_decode(const std::string& path) {
  GiflibDecoding out;
  int error = 0;
  GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
  if (!gif) {
    out.refused = true;
    return out;
  }
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  for (bool more = true; more;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) break;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE: {
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
          more = false;
          break;
        }
        const GifImageDesc& d = gif->Image;
        GiflibImage image{static_cast<uint16_t>(d.Left),
                          static_cast<uint16_t>(d.Top),
                          static_cast<uint16_t>(d.Width),
                          static_cast<uint16_t>(d.Height),
                          static_cast<uint16_t>(d.Interlace ? 0x40 : 0),
                          std::nullopt,
                          {},
                          false,
                          control.TransparentColor,
                          control.DelayTime};
        control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        if (map) {
          std::vector<uint8_t> colours;
          for (int i = 0; i < map->ColorCount; ++i) {
            colours.push_back(map->Colors[i].Red);
            colours.push_back(map->Colors[i].Green);
            colours.push_back(map->Colors[i].Blue);
          }
          image.palette = colours;
        }
        if (d.Width <= 0 || d.Width > GIF_LINE_MAX) {
          out.images.push_back(image);
          more = skip_code_blocks(gif);
          break;
        }
        std::vector<uint16_t> order;
        if (d.Interlace) {
          order = interlaced_rows(image.height);
        } else {
          for (uint32_t r = 0; r < image.height; ++r) order.push_back(static_cast<uint16_t>(r));
        }
        std::vector<GifPixelType> line(image.width);
        image.complete = true;
        for (uint16_t row : order) {
          if (DGifGetLine(gif, line.data(), image.width) == GIF_ERROR) {
            image.complete = false;
            more = false;
            break;
          }
          image.rows[row].assign(line.begin(), line.end());
        }
        out.images.push_back(image);
        break;
      }
      case EXTENSION_RECORD_TYPE: {
        int code = 0;
        GifByteType* ext = nullptr;
        if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) {
          more = false;
          break;
        }
        // A control goes with the next image or plain-text block; a block
        // shorter than four bytes is none.
        if (code == GRAPHICS_EXT_FUNC_CODE || code == PLAINTEXT_EXT_FUNC_CODE)
          control = {DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4)
          DGifExtensionToGCB(4, ext + 1, &control);
        while (ext && more)
          if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) more = false;
        break;
      }
      case TERMINATE_RECORD_TYPE:
        DGifCloseFile(gif, &error);
        return out;
      default:
        more = false;
    }
  }
  out.refused = true;
  DGifCloseFile(gif, &error);
  return out;
}

uint64_t fnv1a(const std::map<uint16_t, std::vector<uint8_t>>& rows) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const auto& [row, pixels] : rows)
    for (uint8_t p : pixels) h = (h ^ p) * 0x100000001b3ull;
  return h;
}

// How the reader ends where it parts ways with giflib, or giflib refuses.
struct Verdict {
  int16_t result = GIF_READ_OK;
  std::vector<std::string> errors;  // what the error handler hears, in order
  // Images that reach the image-done handler; -1: as many as giflib decodes.
  int done = -1;
  // Where giflib cannot be the oracle: a file with the same picture that
  // giflib reads, or a hash of the indices taken with Pillow 9.4.
  const char* twin = nullptr;
  uint64_t pillow_hash = 0;
  // A two-colour image whose data holds larger indices: the reader keeps
  // their lowest bit, giflib passes them on whole.
  bool lowest_bit = false;
  // Lines the first image delivers before its data fails; -1: not checked.
  int rows = -1;
};

const std::map<std::string, Verdict>& verdicts() {
  // clang-format off
  static const std::map<std::string, Verdict> table = {
      {"block-introducer-00-2x2.gif", {GIF_READ_BAD_BLOCK, {}, 0}},
      {"corrupt-block-introducer-00-384x246.gif", {GIF_READ_BAD_BLOCK, {}, 0}},
      // Three descriptors far wider than a line buffer, refused one by one.
      {"corrupt-frame-65535x65535-in-400x331.gif", {GIF_READ_OK, {GIF_TEXT_TOO_WIDE, GIF_TEXT_TOO_WIDE, GIF_TEXT_TOO_WIDE}, -1}},
      // giflib stops at the last pixel; the reader reads on to the bad code.
      {"corrupt-lzw-bad-code-after-all-pixels-2x2.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE}, 0}},
      {"corrupt-lzw-code-out-of-range-27x4.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE}, 0}},
      {"corrupt-lzw-codesize-12-27x4.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE_SIZE}, 0}},
      {"corrupt-lzw-codesize-255-2x2.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE_SIZE}, 0}},
      {"corrupt-lzw-first-code-undefined-2x2.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE}, 0}},
      {"corrupt-lzw-third-image-100x100.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE}, 2}},
      {"empty-file.gif", {GIF_READ_NOT_GIF, {}, 0}},
      {"lzw-codesize-12-2x2.gif", {GIF_READ_OK, {GIF_TEXT_BAD_CODE_SIZE}, 0}},
      {"lzw-codesize-11-100x100.gif", {GIF_READ_OK, {}, 1, "lzw-deferred-clear-4095-codes-100x100.gif"}},
      {"lzw-codesize-11-issue2811-100x100.gif", {GIF_READ_OK, {}, 1, nullptr, 0x89f92933cea7b85full}},
      // The end code after one pixel: no line completes, the image is done.
      {"lzw-fewer-pixels-than-image-2x2.gif", {GIF_READ_OK, {}, 1}},
      {"gif89a-1bpp-lzw-8bit-indices-256x256.gif", {GIF_READ_OK, {}, 1, nullptr, 0, true}},
      // giflib wants a trailer; the end of the file does as well.
      {"missing-trailer-4x4.gif", {GIF_READ_OK, {}, 1}},
      {"size-65535x1-wider-than-8192.gif", {GIF_READ_OK, {GIF_TEXT_TOO_WIDE}, 0}},
      {"size-9000x1-wider-than-8192.gif", {GIF_READ_OK, {GIF_TEXT_TOO_WIDE}, 0}},
      // A header cut short is no GIF, as giflib finds too.
      {"truncated-header-4-bytes.gif", {GIF_READ_NOT_GIF, {}, 0}},
      {"truncated-in-lzw-data-8x8.gif", {GIF_READ_OK, {GIF_TEXT_READ_ERROR}, 0}},
      // Cut inside the first sub-block, after six rows of the first pass.
      {"truncated-interlaced-36x28-hippo.gif", {.errors = {GIF_TEXT_READ_ERROR}, .done = 0, .twin = "gif89a-interlaced-8bpp-36x28-hippo.gif", .rows = 6}},
      {"zero-size-screen-and-image.gif", {GIF_READ_OK, {GIF_TEXT_ZERO_WIDTH}, 0}},
      {"zero-width-frame-with-data-2x2.gif", {GIF_READ_OK, {GIF_TEXT_ZERO_WIDTH}, 0}},
      {"zero-width-image-no-data-1x1.gif", {GIF_READ_OK, {GIF_TEXT_ZERO_WIDTH}, 0}},
  };
  // clang-format on
  return table;
}

std::vector<FolderFile> gif_files(const std::string& folder) {
  std::vector<FolderFile> files;
  std::error_code error;  // a missing folder has no files
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".gif") files.push_back({folder, entry.path().filename()});
  std::sort(files.begin(), files.end(),
            [](const FolderFile& a, const FolderFile& b) { return a.name < b.name; });
  if (files.empty()) files.push_back({folder, ""});
  return files;
}

std::vector<std::string> errors_heard() {
  std::vector<std::string> out;
  for (const std::string& e : recording.events)
    if (e[0] == 'E') out.push_back(e.substr(1));
  return out;
}

void compare_rows(const ImageSeen& ours, const std::map<uint16_t, std::vector<uint8_t>>& theirs,
                  bool lowest_bit = false) {
  for (const auto& [row, pixels] : theirs) {
    auto seen = ours.rows.find(row);
    if (seen == ours.rows.end()) continue;  // a row only one side completed
    std::vector<uint8_t> expected = pixels;
    if (lowest_bit)
      for (uint8_t& p : expected) p &= 1;
    EXPECT_EQ(seen->second, expected) << "row " << row;
  }
}

class CorpusTest : public ::testing::TestWithParam<FolderFile> {
 protected:
  CorpusTest() : tm(testing_support::test_config(GetParam().folder)) {}
  void SetUp() override {
    if (GetParam().name.empty()) {
      if (GetParam().folder == PICTURES) FAIL() << "no pictures in " << PICTURES;
      GTEST_SKIP() << "no shared corpus at " << CORPUS << ": its files are not read";
    }
    register_recorder();
  }
  testing_support::TestMachine tm;
};

TEST_P(CorpusTest, AgreesWithGiflib) {
  const std::string& folder = GetParam().folder;
  const std::string& name = GetParam().name;
  const GiflibDecoding theirs = giflib_decode(folder + "/" + name);
  auto found = verdicts().find(name);
  const Verdict verdict = found == verdicts().end() ? Verdict{} : found->second;
  if (found == verdicts().end()) {
    ASSERT_FALSE(theirs.refused) << "giflib refuses it: add a verdict";
  }

  const int16_t result = gif_read(name.c_str());
  EXPECT_EQ(result, verdict.result);
  EXPECT_EQ(errors_heard(), verdict.errors);
  EXPECT_EQ(tm.m.dos.open_files(), 0u);

  const std::vector<ImageSeen>& ours = recording.images;
  size_t done = std::count_if(ours.begin(), ours.end(), [](const ImageSeen& i) { return i.done; });
  size_t giflib_complete = std::count_if(theirs.images.begin(), theirs.images.end(),
                                         [](const GiflibImage& i) { return i.complete; });
  EXPECT_EQ(done, verdict.done < 0 ? giflib_complete : size_t(verdict.done));

  // Images the reader refuses before their start are not among ours.
  std::vector<const GiflibImage*> started;
  for (const GiflibImage& image : theirs.images)
    if (image.width <= GIF_LINE_MAX) started.push_back(&image);
  for (size_t i = 0; i < std::min(started.size(), ours.size()); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const GiflibImage& t = *started[i];
    const ImageSeen& o = ours[i];
    EXPECT_EQ(o.left, t.left);
    EXPECT_EQ(o.top, t.top);
    EXPECT_EQ(o.width, t.width);
    EXPECT_EQ(o.height, t.height);
    EXPECT_EQ(o.interlaced, t.interlaced);
    EXPECT_EQ(o.control.transparent ? o.control.transparent_index : -1, t.transparent);
    EXPECT_EQ(o.control.delay, t.delay);
    if (t.palette) {
      EXPECT_EQ(o.colour_count, static_cast<int16_t>(t.palette->size() / 3));
      EXPECT_EQ(o.palette, *t.palette);
    }
    compare_rows(o, t.rows, verdict.lowest_bit);
    // A complete image on both sides: every row, once each.
    if (t.complete && o.done) {
      EXPECT_EQ(o.rows.size(), t.rows.size());
    }
  }

  if (verdict.twin) {
    GiflibDecoding twin = giflib_decode(folder + "/" + verdict.twin);
    ASSERT_FALSE(twin.refused);
    ASSERT_FALSE(ours.empty());
    compare_rows(ours[0], twin.images.at(0).rows);
    if (ours[0].done) {
      EXPECT_EQ(ours[0].rows.size(), twin.images.at(0).rows.size());
    }
  }
  if (verdict.rows >= 0) {
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours[0].rows.size(), size_t(verdict.rows));
  }
  if (verdict.pillow_hash) {
    ASSERT_EQ(ours.size(), 1u);
    EXPECT_EQ(ours[0].rows.size(), ours[0].height);
    EXPECT_EQ(fnv1a(ours[0].rows), verdict.pillow_hash);
  }
}

// Code size 1 is rare in files; giflib reads it, and widens its codes after
// the first one. A picture long enough to reach 6-bit codes reads alike.
TEST(CodeSizeOne, AgreesWithGiflib) {
  testing_support::TempDir dir;
  pc::Config config = testing_support::test_config();
  config.drive_c = dir.path();
  testing_support::TestMachine tm(config);
  register_recorder();
  std::vector<uint16_t> values = {1, 0};
  for (uint16_t next = 4; next < 40; ++next) values.push_back(next % 3 ? next : values[next % 2]);
  // One line of every pixel: entry 2 + k is made when the k-th code is read,
  // one longer than the string of the code before it.
  std::map<uint16_t, uint16_t> length = {{0, 1}, {1, 1}};
  uint16_t width = 0;
  for (size_t k = 1; k <= values.size(); ++k) {
    if (k >= 2) length[static_cast<uint16_t>(2 + k)] = length[values[k - 2]] + 1;
    width = static_cast<uint16_t>(width + length.at(values[k - 1]));
  }
  GifBuilder b;
  b.header().screen(width, 1, 1).image(width, 1).data(1, counted_codes(1, values)).trailer();
  testing_support::write_file(dir.file("ONE.GIF"), b.bytes);

  const GiflibDecoding theirs = giflib_decode(dir.file("ONE.GIF"));
  ASSERT_EQ(gif_read("ONE.GIF"), GIF_READ_OK);
  EXPECT_EQ(errors_heard(), std::vector<std::string>{});
  ASSERT_EQ(theirs.images.size(), 1u);
  ASSERT_EQ(recording.images.size(), 1u);
  EXPECT_EQ(recording.images[0].rows, theirs.images[0].rows);
}

std::string test_name(const ::testing::TestParamInfo<FolderFile>& info) {
  if (info.param.name.empty()) return "no_files";
  std::string id;
  for (char c : info.param.name) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return id;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CorpusTest, ::testing::ValuesIn(gif_files(PICTURES)), test_name);
INSTANTIATE_TEST_SUITE_P(Corpus, CorpusTest, ::testing::ValuesIn(gif_files(CORPUS)), test_name);

}  // namespace
}  // namespace gif_test
