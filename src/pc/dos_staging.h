// Files the program creates are written under a temporary name beside their
// destination and moved into place only once complete, so that a failed or
// interrupted save leaves the earlier file as it was.
//
//   create  -> ".NAME.snipora-partial-PID", written by the program (a name
//              already taken is left alone: "-PID-2" and so on)
//   close   -> flushed to disk and renamed onto NAME; an earlier NAME is kept
//              as ".NAME.snipora-earlier-PID" until the program ends, by a
//              hard link, or renamed aside where links cannot be made (a
//              file cut short by a full disk waits for the end instead)
//   delete  -> the temporary goes (or the earlier file comes back; where it
//              cannot, it stays under its kept name, and the machine says so)
//   end     -> a file still open is discarded, kept earlier files go
//   signal  -> discard_staged_files_now() removes every temporary
//
// NAME is the file at the end of its symbolic links. Only a regular file is
// ever replaced: anything else of that name refuses the create.
#pragma once
#include <string>
#include <vector>

namespace pc {

class Staging {
 public:
  Staging() = default;
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Opens a temporary for the host file `path`; the file descriptor, or -1
  // with errno set (EINVAL: the name is not a regular file's; EPERM: a
  // sticky folder keeps another user's file from being replaced). `*id`
  // names the staged file in the calls below.
  int begin(const std::string& path, int* id);
  // The program saw a short write: the file is not put in place at close.
  void mark_short(int id);
  // The program closed the file (its descriptor `fd`); false, with errno,
  // when it could not be flushed to disk or put in place (it is discarded
  // then); `*at_place` tells the second. An interrupted flush is tried
  // again unless `interrupted()` says a Ctrl-Break waits.
  bool close(int id, int fd, bool (*interrupted)(), bool* at_place);
  // The program deletes `path`: true when a staged file of that name took
  // the deletion (a temporary removed, an earlier file brought back).
  bool remove(const std::string& path);
  // Earlier files that could not be brought back and stay under their kept
  // names, once each.
  std::vector<std::string> take_kept_aside();
  // The host file a DOS name of `path` reads now (the temporary while one
  // is staged for it).
  std::string current(const std::string& path) const;
  // The program has ended: closed files stay, open ones go.
  void end();

 private:
  // open: being written; held: closed after a short write; placed: renamed
  // into place; failed: could not be placed; dropped: done with.
  enum class State { open, held, placed, failed, dropped };
  struct File {
    std::string path, temp, earlier;
    int temp_slot = -1, earlier_slot = -1;
    State state = State::open;
    bool short_write = false;
    bool earlier_moved = false;  // renamed aside, not linked: it must go back
  };
  File* find(const std::string& path);
  void discard(File& f);
  void forget_earlier(File& f);
  bool keep_earlier(File& f);
  bool place(File& f);

  std::vector<File> files_;
  std::vector<std::string> kept_aside_;
};

// Where a name's writes go: the destination itself, or the end of its chain
// of symbolic links, there or not.
std::string write_target(const std::string& path);

// Removes every temporary and kept earlier file (one renamed aside goes
// back), for a process that is being ended by a signal. Async-signal-safe.
void discard_staged_files_now();

}  // namespace pc
