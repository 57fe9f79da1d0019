/* Preloaded into a test process: flock() fails as it does on file systems
   without locks (NFS without its lock service, some network shares), with the
   errno number in FLOCK_ERRNO (ENOLCK when unset). */
#include <errno.h>
#include <stdlib.h>

int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  const char* code = getenv("FLOCK_ERRNO");
  errno = code ? atoi(code) : ENOLCK;
  return -1;
}
