#include "entry/startup.h"

#include <malloc.h>
#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>

#include "entry/program_services.h"
#include "platform/gtk/backend.h"
#include "shell/text/error_text.h"

namespace vandrel {
namespace {

// The thread's name says what it does (the OS keeps only 15 characters).
constexpr const char* kContextThreadName = "create generated context";
constexpr const char* kShellName = "shell";

struct ContextJob {
  const StartupSteps* steps;
  shell::assets::AssetDescriptor assets;
  std::optional<shell::Context> result;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "gen-context");
  try {
    job->result.emplace(job->steps->build_context(std::move(job->assets)));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "thread '%s' panicked:\n%s\n", kContextThreadName, e.what());
  } catch (...) {
    std::fprintf(stderr, "thread '%s' panicked\n", kContextThreadName);
  }
  return nullptr;
}

// glibc raises its mmap threshold after the first large buffer is freed (up
// to 32 MiB); from then on the multi-megabyte buffers of asset decodes and
// file reads come from the workers' arenas and stay resident after they are
// freed. A fixed threshold keeps each buffer of 256 KiB or more in a mapping
// of its own, given back to the system when it is freed.
void give_large_buffers_back_when_freed() { mallopt(M_MMAP_THRESHOLD, 256 * 1024); }

[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(101);
}

}  // namespace

void start(const StartupSteps& steps) {
  give_large_buffers_back_when_freed();
  shell::Builder builder = shell::Builder::with_defaults();
  register_program_services(builder);

  ContextJob job{&steps, steps.asset_descriptor(), std::nullopt};

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, steps.context_thread_stack);
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, build_context_thread, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    fatal(std::string("unable to create thread with 8MiB stack: ") + shell::system_error_text(rc) + " (os error " +
          std::to_string(rc) + ")");
  if (pthread_join(thread, nullptr) != 0) fatal("threads should not terminate unexpectedly");

  if (!job.result) {
    std::fprintf(stderr, "the generated %s `Context` panicked during creation\n", kShellName);
    std::exit(101);
  }

  auto app = shell::gtk::Backend::build(std::move(builder), std::move(*job.result));
  if (!app) fatal(std::string("error while running ") + kShellName + " application: " + app.error().message);
  std::exit((*app)->run());
}

}  // namespace vandrel
