/* Preloaded into a test process: a folder's listing fails part way, as on a
   failing disk or a network share that goes away. After READDIR_FAIL_AFTER
   entries of a listing ("." and ".." count), readdir() answers NULL with the
   errno number in READDIR_FAIL_ERRNO (EIO when unset). Only the process's
   first listing fails: the ones after it (the test's temporary folder
   removed at exit) read to their end. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <stdlib.h>

static DIR* listing;
static long given;
static int first_closed;

static int fails_now(DIR* dir) {
  if (first_closed) return 0;
  if (!listing) listing = dir;
  if (dir != listing) return 0;
  const char* after = getenv("READDIR_FAIL_AFTER");
  if (after && given >= atol(after)) {
    const char* code = getenv("READDIR_FAIL_ERRNO");
    errno = code ? atoi(code) : EIO;
    return 1;
  }
  ++given;
  return 0;
}

struct dirent* readdir(DIR* dir) {
  static struct dirent* (*real)(DIR*);
  // Through a data pointer: ISO C has no cast from dlsym's void* to a function.
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "readdir");
  return fails_now(dir) ? NULL : real(dir);
}

struct dirent64* readdir64(DIR* dir) {
  static struct dirent64* (*real)(DIR*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "readdir64");
  return fails_now(dir) ? NULL : real(dir);
}

int closedir(DIR* dir) {
  static int (*real)(DIR*);
  if (!real) *(void**)&real = dlsym(RTLD_NEXT, "closedir");
  if (listing && dir == listing) first_closed = 1;
  return real(dir);
}
