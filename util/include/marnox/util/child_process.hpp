#pragma once
// Starting the programs the client runs. A child gets standard input, output and error and
// no other descriptor of ours: whatever a library opened without close-on-exec (sockets,
// the log file, temporary files) stays here. It starts with no signal blocked or ignored,
// whatever the starting thread had.
#include <sys/types.h>

#include <chrono>
#include <stop_token>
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
  // The child is ended should the client quit while it runs (end_waited_children). Such a
  // child is reaped only by wait_to_end or wait_at_most, never by a waitpid of the caller's:
  // the list of them must never name a process id that has become another process's.
  Launch& ended_on_quit();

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

// What wait_at_most may do beyond waiting.
struct WaitOptions {
  // Once this is requested (the owner of the wait is shutting down), the child gets SIGTERM,
  // with its process group when it leads one, and SIGKILL with the group `grace` later; the
  // wait then fails with ECANCELED, however the child ended.
  std::stop_token stop;
  std::chrono::milliseconds grace{0};
  // The child's process group gets SIGKILL once the child has ended, before it is reaped:
  // while the child is unreaped its id, and so the group's, cannot be another process's.
  // For a child that leads its group, so that nothing it left behind there runs on.
  bool end_group = false;
};
Expected<int, int> wait_at_most(pid_t pid, std::chrono::milliseconds limit, const WaitOptions& options);

// Waits for child `pid` for as long as it takes and reaps it: its wait status, or the
// system's error number of the wait.
Expected<int, int> wait_to_end(pid_t pid);

// When the client quits: ends the children started with ended_on_quit that are still
// running, so none outlives it. Each gets SIGTERM (its process group, when it leads one),
// and SIGKILL once `grace` has passed; returns when all are reaped, by their waiters or
// here, or at the latest `grace` after the SIGKILL. A child started after it returned is
// not its concern. Blocks the calling thread only while such children run.
void end_waited_children(std::chrono::milliseconds grace);

// Runs `program` with `args`, its standard streams on /dev/null, in a process group of its
// own, and waits at most `limit` for it. Fails unless it exits 0, with a text that names
// the program: one that is still running at `limit` is killed with what it started.
Status<> run_to_end(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit);
// The same, and once `stop` is requested the program is ended as WaitOptions tells (SIGTERM,
// then SIGKILL `grace` later): the text is then "{program} was stopped before it finished".
Status<> run_to_end(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds limit,
                    std::stop_token stop, std::chrono::milliseconds grace);

// The system's text for an error number: "No such file or directory (os error 2)".
std::string os_error(int e);

// Marks every descriptor from `first` up close-on-exec, right before this process executes
// another program in its own place: they still work should the exec fail.
void close_on_exec_from(int first);

}  // namespace marnox::util::child_process
