#pragma once
// Settings the engine takes only from the environment of its processes: the
// web process is started with this process's environment.

namespace shell::gtk {

// Main thread, before GTK starts and before any other thread or any web
// process exists (setting the environment races with every reader of it).
// A variable already set by whoever started the program is kept.
void prepare_web_process_environment();

}  // namespace shell::gtk
