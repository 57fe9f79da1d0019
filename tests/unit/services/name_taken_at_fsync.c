/* Preloaded into a test process: the first fsync() first creates the file
   named in TAKE_NAME, holding "theirs", as another program taking that name
   would while a whole-file write is flushing its new file, between the start
   of the write and its publish. */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

int fsync(int fd) {
  static int taken = 0;
  const char* name = getenv("TAKE_NAME");
  if (name && !taken) {
    taken = 1;
    int other = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (other >= 0) {
      if (write(other, "theirs", 6) != 6) {}
      close(other);
    }
  }
  return (int)syscall(SYS_fsync, fd);
}
