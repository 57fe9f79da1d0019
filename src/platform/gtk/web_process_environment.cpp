#include "platform/gtk/web_process_environment.h"

#include <glib.h>

namespace shell::gtk {

void prepare_web_process_environment() {
  // WebKitGTK 2.50's in-place WebAssembly interpreter (JavaScriptCore's
  // IPInt) now and then resumes a function after a call returns at a null or
  // stray bytecode address: the web process dies with a segfault in
  // libjavascriptcoregtk-4.1.so.0.9.11 at offset 0x1e5479, the interpreter's
  // code that reloads its state after a call. It happened in the face
  // detector's runtime while the detector was being created or ran its first
  // detections, on a busy machine. The engine's other WebAssembly interpreter
  // (its LLInt) runs the same code; the compiled tiers take over from it
  // alike, so detection is as fast. It keeps a translation of each function
  // it runs, a little more memory in the web process (tests/bench/RESULTS.md).
  g_setenv("JSC_useWasmIPInt", "false", FALSE);
}

}  // namespace shell::gtk
