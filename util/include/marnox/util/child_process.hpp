#pragma once
// Starting the programs the client runs. A child gets standard input, output and error and
// no other descriptor of ours: whatever a library opened without close-on-exec (sockets,
// the log file, temporary files) stays here. It starts with no signal blocked or ignored,
// whatever the starting thread had.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "marnox/protocol/expected.hpp"

namespace marnox::util::child_process {

// One child: set up its descriptors, then start it once.
class Launch {
 public:
  Launch();
  ~Launch();
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // The child's descriptor `fd` (0, 1 or 2) reads or writes /dev/null instead of ours.
  Launch& null_on(int fd);
  // The child's descriptor `to` (0, 1 or 2) is our `from`.
  Launch& dup_onto(int from, int to);
  // The child leads a process group of its own (so a kill of the group ends what it started).
  Launch& own_process_group();

  // Starts `program`, found through PATH, with `args` after its name, in our environment
  // and working directory. Its process id, or the system's error number.
  Expected<pid_t, int> start(const std::string& program, const std::vector<std::string>& args);

 private:
  struct Parts;
  Parts* parts_;
};

// Collects the child's exit on a thread of its own, so it is never left a zombie and
// nothing that started it waits for it.
void reap_in_background(pid_t pid);

// Waits at most `limit` for child `pid` to end and reaps it: its wait status. One still
// running then is killed, with its process group when it leads one, and reaped; the error
// is then ETIMEDOUT, else the system's error number of the wait.
Expected<int, int> wait_at_most(pid_t pid, std::chrono::milliseconds limit);

// Runs `program` with `args`, its standard streams on /dev/null, in a process group of its
// own, and waits at most `limit` for it. Fails unless it exits 0, with a text that names
// the program: one that is still running at `limit` is killed with what it started.
Status<> run_to_end(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit);

// The system's text for an error number: "No such file or directory (os error 2)".
std::string os_error(int e);

// Marks every descriptor from `first` up close-on-exec, right before this process executes
// another program in its own place: they still work should the exec fail.
void close_on_exec_from(int first);

}  // namespace marnox::util::child_process
