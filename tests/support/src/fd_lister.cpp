// A stand-in for any program the client starts (pkexec, tar, docker, the opener, the
// client itself after an update): on start it writes what it was given, its arguments and
// every descriptor it holds, to "<FD_LISTER_DIR>/<program name>.<pid>" (complete once the
// file has that name). Then, as the environment says: sleeps FD_LISTER_SLEEP_MS, executes
// FD_LISTER_EXEC with its own arguments, or exits with FD_LISTER_EXIT.
#include <dirent.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

std::string report(int argc, char** argv) {
  std::string out;
  for (int i = 1; i < argc; ++i) out += std::string("arg ") + argv[i] + "\n";
  DIR* d = opendir("/proc/self/fd");
  if (!d) return out + "error cannot list /proc/self/fd\n";
  const int own = dirfd(d);
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    const int fd = atoi(e->d_name);
    if (fd == own) continue;
    char target[PATH_MAX] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    out += "fd " + std::to_string(fd) + " " + (n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?") + "\n";
  }
  closedir(d);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = report(argc, argv);
  if (const char* dir = getenv("FD_LISTER_DIR"); dir && *dir) {
    const char* slash = strrchr(argv[0], '/');
    const std::string name = std::string(dir) + "/" + (slash ? slash + 1 : argv[0]) + "." + std::to_string(getpid());
    const std::string partial = name + ".partial";
    if (FILE* f = fopen(partial.c_str(), "we")) {
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      rename(partial.c_str(), name.c_str());
    }
  }
  if (const char* ms = getenv("FD_LISTER_SLEEP_MS"); ms && *ms) {
    const long v = atol(ms);
    timespec ts{v / 1000, (v % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
  }
  if (const char* exe = getenv("FD_LISTER_EXEC"); exe && *exe) {
    unsetenv("FD_LISTER_EXEC");
    argv[0] = const_cast<char*>(exe);
    execv(exe, argv);
    return 127;
  }
  const char* status = getenv("FD_LISTER_EXIT");
  return status && *status ? atoi(status) : 0;
}
