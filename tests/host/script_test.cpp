// Input scripts: what they say, how a mistake is reported, and that a run
// driven by one always ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "host/script.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Every event of `text`, read as a run reads its script; the reader's
// message when a line cannot be read.
std::vector<host::ScriptEvent> read_events(const std::string& text, std::string* error) {
  // The reader wants a descriptor, and a file in memory gives one without a name on disk. Writing
  // leaves the offset at the end, so it has to go back to 0 or the reader would find nothing.
  int fd = ::memfd_create("script", MFD_CLOEXEC);
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::lseek(fd, 0, SEEK_SET);
  host::ScriptReader reader(fd);
  std::vector<host::ScriptEvent> events;
  // The loop ends at the end of the script and at a mistake alike. The events before the mistake
  // are still returned, and only *error tells the two apart.
  host::ScriptEvent e{};
  while (reader.next(&e, error) == host::ScriptReader::Next::event) events.push_back(e);
  return events;
}

TEST(Script, EveryEventIsRead) {
  std::string error;
  auto events = read_events(
      "# a comment\nmove 10 20\npress\n\nrelease  # trailing comment\nkey End\nkey a\nwait "
      "250\nbreak\nselect 1 2 30 40\nshot a.png",
      &error);
  ASSERT_EQ(events.size(), 9u) << error;
  EXPECT_EQ(events[0].kind, host::ScriptEvent::move);
  EXPECT_EQ(events[0].x, 10);
  EXPECT_EQ(events[0].y, 20);
  // Key codes are laid out as the PC's BIOS returns them, the scan code in the high byte and the
  // character in the low one. End has no character, so its low byte is 0; 'a' is 1Eh with 61h.
  EXPECT_EQ(events[3].code, 0x4F00);
  EXPECT_EQ(events[4].code, 0x1E61);
  EXPECT_EQ(events[5].ms, 250u);
  EXPECT_EQ(events[5].line, 8);
  EXPECT_EQ(events[6].kind, host::ScriptEvent::brk);
  EXPECT_EQ(events[7].kind, host::ScriptEvent::select);
  EXPECT_EQ(events[7].x + events[7].y + events[7].x1 + events[7].y1, 1 + 2 + 30 + 40);
  // The sum above would be the same with the coordinates mixed up, so one of them is checked by
  // itself.
  EXPECT_EQ(events[7].y1, 40);
  EXPECT_EQ(events[8].file, "a.png");  // the last line needs no line end
}

TEST(Script, AMistakeNamesItsLine) {
  // One byte over the limit, the shortest line that must be refused. The cases put it before a
  // line end, at the end of the script, and behind bytes that cannot be printed, which the message
  // shows as \x00 and \x1B.
  const std::string LONG(host::SCRIPT_LINE_MAX + 1, 'x');
  const std::pair<std::string, std::string> cases[] = {
      {"move 10\n", "line 1: cannot read 'move 10'"},
      {"press\nkey Escape\n", "line 2: cannot read 'key Escape'"},
      {"wait -5\n", "line 1"},
      {"\n# one\njump\n", "line 3: cannot read 'jump'"},
      {"press now\n", "line 1"},
      {"shot\n", "line 1"},
      {"select 1 2 3\n", "line 1: cannot read 'select 1 2 3'"},
      {"select 1 2 3 -4\n", "line 1"},
      {"press\n" + LONG + "\npress\n",
       "line 2: longer than 4096 bytes, starting 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...'"},
      {"press\n" + LONG, "line 2: longer than 4096 bytes"},
      {std::string("\0\x1b[", 3) + LONG,
       "line 1: longer than 4096 bytes, starting '\\x00\\x1B[xxx"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    std::string error;
    read_events(text, &error);
    // Only a part of the message is looked for, so a case may give just the line number where the
    // wording does not matter.
    EXPECT_NE(error.find("input script " + message), std::string::npos) << error;
  }
  // The longest line there may be is read.
  std::string error;
  // "move 1 2" is 8 bytes, so the spaces bring the line to exactly SCRIPT_LINE_MAX. The line end
  // is not counted.
  EXPECT_EQ(
      read_events("move 1 2" + std::string(host::SCRIPT_LINE_MAX - 8, ' ') + "\n", &error).size(),
      1u)
      << error;
}

// The script leaves the button down and never presses a key that would end the program. The run
// must notice that no more input can come and stop with status 9 instead of waiting.
TEST(Script, ARunWhoseScriptEndsStopsWithItsOwnStatus) {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                             dir.file("PIC.GIF"));
  std::ofstream(dir.file("script")) << "move 10 10\npress\nmove 40 40\n";
  auto run = testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          dir.path());
  EXPECT_EQ(run.status, 9);
  EXPECT_NE(run.console.find("input script has ended"), std::string::npos) << run.console;
}

// No PIC.GIF is put in the folder, so status 8 with a word about the script or the setting also
// shows that these are judged before the picture is looked for.
TEST(Script, ABadScriptOrSettingStopsBeforeTheProgramStarts) {
  testing_support::TempDir dir;
  std::ofstream(dir.file("script")) << "move 10 10\nfly\n";
  auto bad_script = testing_support::run_snipora(
      {"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}}, dir.path());
  EXPECT_EQ(bad_script.status, 8);
  EXPECT_NE(bad_script.console.find("line 2"), std::string::npos);
  auto bad_setting =
      testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_ADAPTER", "svga"}}, dir.path());
  EXPECT_EQ(bad_setting.status, 8);
  EXPECT_NE(bad_setting.console.find("SNIPORA_ADAPTER"), std::string::npos);
}

TEST(Script, AScriptThatCannotBeReadStopsBeforeTheProgramStarts) {
  testing_support::TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  std::ofstream(dir.file("locked")) << "key Esc\n";
  std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::none);
  std::vector<std::string> names = {dir.file("folder"), dir.file("missing")};
  // Permissions do not stop root, for whom this script would be a good one.
  if (::geteuid() != 0) names.push_back(dir.file("locked"));  // root reads anything
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto run =
        testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", name}}, dir.path(), 10);
    EXPECT_EQ(run.status, 8);
    EXPECT_NE(run.console.find("SNIPORA_INPUT"), std::string::npos) << run.console;
  }
}

// A picture to look at, for runs that only wait.
testing_support::TempDir with_picture() {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_SOURCE_DIR) + "/samples/small.gif",
                             dir.file("PIC.GIF"));
  return dir;
}

TEST(Script, ALongWaitWhileTheProgramOnlyLooksForInputTakesNoRealTime) {
  auto dir = with_picture();
  // A hundred minutes of machine time, twice; the test's own limit is 60 s.
  std::ofstream(dir.file("script")) << "move 100 100\nwait 6000000\nmove 300 150\npress\n"
                                       "wait 6000000\nmove 310 160\nrelease\nkey End\n";
  auto run = testing_support::run_snipora({"pic", "part"}, {{"SNIPORA_INPUT", dir.file("script")}},
                                          dir.path(), 60);
  EXPECT_EQ(run.status, 0) << run.console;
  // The button goes down at (300,150) and is let go at (310,160), which with both corners counted
  // is 11 x 11 pixels, enough for the smallest fragment of 8 x 8.
  EXPECT_NE(run.console.find("Saving fragment (300,150)-(310,160) to PART.GIF"), std::string::npos)
      << run.console;
}

TEST(Script, ALongScriptIsReadAsItIsUsed) {
  auto dir = with_picture();
  std::ofstream(dir.file("short")) << "key Esc\n";
  {
    // The inner block closes the stream, so the whole script is on disk before the run opens it.
    std::ofstream script(dir.file("long"));
    std::string comment = "# " + std::string(98, '-') + "\n";
    for (int i = 0; i < 400000; ++i) script << comment;  // 40 MB
    script << "key Esc\n";
  }
  // A sanitizer's quarantine would count memory freed as still held.
  auto small = testing_support::run_snipora(
      {"pic", "part"},
      {{"SNIPORA_INPUT", dir.file("short")}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}}, dir.path());
  auto large = testing_support::run_snipora(
      {"pic", "part"},
      {{"SNIPORA_INPUT", dir.file("long")}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}}, dir.path());
  EXPECT_EQ(small.status, 0);
  EXPECT_EQ(large.status, 0) << large.console;
  EXPECT_NE(large.console.find("Aborting PART.GIF"), std::string::npos);
  // The short script measures what the program needs anyway. The long one may add 8 MB to that,
  // far less than its own 40 MB, so keeping the script or its lines in memory would fail here.
  EXPECT_LT(large.max_rss_kb, small.max_rss_kb + 8 * 1024);
}

// A script's text with a line of 8 MB in place of each '@', written piece by
// piece: the test process itself stays small, as the runs it forks start
// with its size.
void write_script(int fd, const std::string& text) {
  const std::string piece(64 << 10, 'x');
  for (char c : text) {
    // 128 pieces of 64 KB make the 8 MB line, and any other character goes out once, as a view of
    // one byte.
    for (int i = 0; i < (c == '@' ? 128 : 1); ++i) {
      std::string_view part = c == '@' ? std::string_view(piece) : std::string_view(&c, 1);
      // A pipe may take only part of a write, so the rest is offered again until the piece is
      // gone.
      while (!part.empty()) {
        ssize_t n = ::write(fd, part.data(), part.size());
        // A reader that has seen enough closes the pipe, and the write then fails. That is
        // expected for the long lines, so the rest of the script is dropped without a complaint.
        if (n <= 0) return;
        part.remove_prefix(static_cast<size_t>(n));
      }
    }
  }
}

// Writes a script into a named pipe once a reader opens it, then keeps it
// open and silent until the test is done with it, or closes it at once.
class PipeWriter {
 public:
  // The lambda copies the path and the text, since the thread may outlive the strings the caller
  // passed in.
  PipeWriter(const std::string& pipe, const std::string& text, bool keep_open)
      : thread_([=, this] {
          // A reader that stops reading makes a write fail, not the test end.
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          // The mask holds for this thread alone. With the signal blocked, a write to a pipe
          // without a reader returns an error, which write_script takes as the end.
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          int fd = -1;
          // Opened this way, a pipe without a reader fails at once instead of blocking. The thread
          // can therefore look at done_ every 10 ms, and the destructor's join returns even if no
          // reader ever comes.
          while (!done_ && (fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
            ::usleep(10000);
          // From here on writes should wait while the pipe is full. Left non-blocking, they would
          // fail with the pipe full, and write_script would cut the script short.
          if (fd >= 0) ::fcntl(fd, F_SETFL, 0);
          write_script(fd, text);
          while (keep_open && !done_) ::usleep(10000);
          ::close(fd);
        }) {}
  ~PipeWriter() {
    // This must come before the join: a writer told to keep the pipe open leaves its loop only
    // when done_ is set.
    done_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_ because members are set up in this order, and the thread reads done_
  // as soon as it starts.
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Scripts that go wrong, as files, devices and pipes: the run always ends,
// soon, with memory to spare, and a line too long is named with its start.
TEST(Script, EveryScriptEndsTheRunWhateverItIs) {
  // silent_pipe sends its text and then stays open without a word, so the reader never meets an
  // end of file. no_writer is a pipe that nothing opens for writing, where a plain open for
  // reading would block.
  enum Source { file, device, pipe, silent_pipe, no_writer };
  struct Case {
    const char* what;
    Source source;
    const char* text;  // '@': a line of 8 MB
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a file with a long line", file, "move 1 1\n@\nkey Esc\n", 8,
       "input script line 2: longer than 4096 bytes, starting 'xxxx"},
      {"an endless device (a copy of /dev/zero)", device, "", 8,
       "input script line 1: longer than 4096 bytes, starting '\\x00\\x00"},
      {"a pipe", pipe, "move 10 10\nkey Esc\n", 0, "Aborting PART.GIF"},
      {"a pipe with a mistake", pipe, "move 10 10\n\n# three\nfly\n", 8,
       "input script line 4: cannot read 'fly'"},
      {"a pipe with a long line", pipe, "move 1 1\n@", 8,
       "input script line 2: longer than 4096 bytes"},
      {"a pipe whose writer goes silent", silent_pipe, "move 10 10\n", 9, "input script has ended"},
      {"a pipe nobody writes to", no_writer, "", 9, "input script has ended"},
  };
  auto dir = with_picture();
  std::ofstream(dir.file("short")) << "key Esc\n";
  auto small = testing_support::run_snipora(
      {"pic", "part"},
      {{"SNIPORA_INPUT", dir.file("short")}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}}, dir.path());
  ASSERT_EQ(small.status, 0) << small.console;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string script = dir.file("script");
    // What the last case left under this name may be a file or a pipe, and mkfifo fails when the
    // name is taken.
    std::filesystem::remove(script);
    // It belongs to one turn of the loop: the thread runs beside the program and is joined before
    // the next case removes the script.
    std::unique_ptr<PipeWriter> writer;
    if (c.source == device) {
      // Device 1, 5 is Linux's /dev/zero, which gives zero bytes for ever and no line end. Making
      // a node needs privileges, so the case is passed over where that is refused.
      if (::mknod(script.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) {
        std::fprintf(stderr, "not tried: no device node can be made here\n");
        continue;
      }
    } else if (c.source == file) {
      int fd = ::open(script.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      write_script(fd, c.text);
      ::close(fd);
    } else if (c.source != device) {
      ASSERT_EQ(::mkfifo(script.c_str(), 0600), 0);
      if (c.source != no_writer)
        writer = std::make_unique<PipeWriter>(script, c.text, c.source == silent_pipe);
    }
    auto run = testing_support::run_snipora(
        {"pic", "part"}, {{"SNIPORA_INPUT", script}, {"ASAN_OPTIONS", "quarantine_size_mb=0"}},
        dir.path(), 30);
    EXPECT_EQ(run.status, c.status) << run.console;
    EXPECT_NE(run.console.find(c.message), std::string::npos) << run.console;
    // The allowance of 4 MB is half the length of one long line, so a reader that took in the
    // whole line before refusing it would be caught.
    EXPECT_LT(run.max_rss_kb, small.max_rss_kb + 4 * 1024);
  }
}

// The picture is in place and no variable is set, so only the lack of a screen and a script can
// stop the run.
TEST(Script, WithoutScreenOrScriptTheRunSaysSoInsteadOfWaiting) {
  testing_support::TempDir dir;
  std::filesystem::copy_file(std::string(SNIPORA_PICTURES) + "/gif89a-8bpp-90x112-hat.gif",
                             dir.file("PIC.GIF"));
  auto run = testing_support::run_snipora({"pic", "part"}, {}, dir.path(), 20);
  EXPECT_EQ(run.status, 8);
  EXPECT_NE(run.console.find("no screen"), std::string::npos) << run.console;
}

}  // namespace
