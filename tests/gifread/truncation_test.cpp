// Every cut of a few valid files ends in its defined way, and the same way
// twice: a file cut inside its header or before its first image is no GIF; a
// cut between later blocks ends the read after the whole images before it; a
// cut inside an image stops the read through the error handler. Nothing past
// the cut is made up on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gifread/gif_builder.h"
#include "gifread/recorder.h"

namespace gif_test {
namespace {

constexpr int16_t ABORTED = -1;  // the error handler ended the read

struct Outcome {
  int16_t result = ABORTED;
  std::vector<std::string> events;
  bool operator==(const Outcome&) const = default;
};

// A 3x2 screen with four colours, an extension, an image in sub-blocks of 3
// bytes, a comment, an interlaced image with its own two colours, the trailer.
std::vector<uint8_t> built_file() {
  GifBuilder b;
  b.header().screen(3, 2, 2).extension(0xF9, {{4, 0, 0, 0}});
  b.image(3, 2).data(2, root_codes(2, pixels_of({"012", "321"})), 3);
  b.extension(0xFE, {{'c', 'u', 't'}});
  b.image(2, 4, 1, true).data(2, root_codes(2, pixels_of({"01", "10", "11", "00"})), 3);
  b.trailer();
  return b.bytes;
}

// The signature, version and screen descriptor, and the global table.
size_t header_size(const std::vector<uint8_t>& gif) {
  constexpr size_t FLAGS = 10, DESCRIPTOR_END = 13;
  uint8_t flags = gif[FLAGS];
  return DESCRIPTOR_END + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
}

// The recorder's line event without its copy of the line: the sweep reads
// thousands of files and looks at the order of events only.
void on_line() {
  recording.events.push_back("L" + std::to_string(gif_image.row));
}

bool is_done(const std::string& e) {
  return e == "D";
}

class TruncationTest : public ReaderTest {
 protected:
  Outcome read_cut(const std::vector<uint8_t>& gif, size_t keep) {
    register_recorder();
    register_throwing_error_handler();
    gif_set_line_handler(on_line);
    Outcome o;
    try {
      o.result = read({gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(keep)});
    } catch (const ReadAborted&) {
    }
    o.events = recording.events;
    return o;
  }

  // `header`: where the blocks begin.
  void sweep(const std::vector<uint8_t>& gif, size_t header) {
    const Outcome full = read_cut(gif, gif.size());
    ASSERT_EQ(full.result, GIF_READ_OK);
    const auto header_events = static_cast<std::ptrdiff_t>(read_cut(gif, header).events.size());
    size_t first_image = header;  // past the extensions before it
    while (gif[first_image] == 0x21)
      for (first_image += 2; gif[first_image++] != 0;) first_image += gif[first_image - 1];
    ptrdiff_t images_before = 0;
    for (size_t keep = 0; keep < gif.size(); ++keep) {
      SCOPED_TRACE("cut at " + std::to_string(keep) + " of " + std::to_string(gif.size()));
      Outcome o = read_cut(gif, keep);
      ASSERT_EQ(read_cut(gif, keep), o) << "the same cut read again";
      ASSERT_EQ(tm.m.dos.open_files(), 0u);
      if (keep < header) {
        ASSERT_EQ(o.result, GIF_READ_NOT_GIF);
        ASSERT_TRUE(o.events.empty()) << o.events.front();
        continue;
      }
      // Cut before the first image's introducer: no GIF either, though its
      // colours were announced.
      if (keep <= first_image) {
        ASSERT_EQ(o.result, GIF_READ_NOT_GIF);
        ASSERT_EQ(static_cast<std::ptrdiff_t>(o.events.size()), header_events);
        continue;
      }
      // What stands up to the last whole image is what the whole file gives.
      auto last_done = std::find_if(o.events.rbegin(), o.events.rend(), is_done).base();
      auto settled = std::max(last_done - o.events.begin(), header_events);
      ASSERT_LE(settled, static_cast<std::ptrdiff_t>(o.events.size()));
      ASSERT_TRUE(std::equal(o.events.begin(), o.events.begin() + settled, full.events.begin()));
      ptrdiff_t images = std::count_if(o.events.begin(), o.events.end(), is_done);
      ASSERT_GE(images, images_before) << "a longer cut lost an image";
      images_before = images;
      if (o.result == GIF_READ_OK) {
        ASSERT_EQ(settled, static_cast<std::ptrdiff_t>(o.events.size())) << "a half image";
        continue;
      }
      ASSERT_EQ(o.result, ABORTED);
      // Inside an image descriptor the missing bytes read as FFh, which can
      // make the width too large before the data is reached.
      const std::string& last = o.events.back();
      ASSERT_TRUE(last == std::string("E") + GIF_TEXT_READ_ERROR ||
                  last == std::string("E") + GIF_TEXT_TOO_WIDE)
          << last;
    }
  }
};

TEST_F(TruncationTest, EveryCutOfABuiltFile) {
  std::vector<uint8_t> gif = built_file();
  sweep(gif, header_size(gif));
}

TEST_F(TruncationTest, EveryCutBehindAPrefix) {
  std::vector<uint8_t> built = built_file();
  std::vector<uint8_t> gif(128, 0);
  gif.insert(gif.end(), built.begin(), built.end());
  sweep(gif, 128 + header_size(built));
}

TEST_F(TruncationTest, EveryCutOfTheSmallSample) {
  std::vector<uint8_t> gif =
      testing_support::read_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif");
  sweep(gif, header_size(gif));
}

}  // namespace
}  // namespace gif_test
