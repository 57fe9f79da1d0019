// Makes one native window from a window definition given as JSON, through
// the same reader and window code as the program, so the end-to-end tests can
// look at it with the X server's tools. Prints "window <id>" once the window
// exists (mapped, unless the definition hides it), then runs until stdin
// closes.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "platform/gtk/window.h"
#include "shell/config/kept_window_definition_reader.h"

namespace {

void announce(GtkWidget* widget) {
  std::printf("window 0x%lx\n", static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(widget))));
  std::fflush(stdout);
}

gboolean on_map(GtkWidget* widget, GdkEvent*, gpointer) {
  announce(widget);
  return FALSE;
}

gboolean on_stdin(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_probe '<window definition as JSON>'\n");
    return 2;
  }
  auto definition = shell::config::read_window_config_text(argv[1]);
  if (!definition) {
    std::fprintf(stderr, "%s\n", definition.error().message.c_str());
    return 2;
  }
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return 3;
  GtkWindow* window = shell::gtk::create_window(*definition, std::nullopt);
  gtk_container_add(GTK_CONTAINER(window), gtk_label_new("probe"));

  if (definition->visible) g_signal_connect(window, "map-event", G_CALLBACK(on_map), nullptr);
  shell::gtk::show_window(window, *definition);
  if (!definition->visible) {
    gtk_widget_realize(GTK_WIDGET(window));
    announce(GTK_WIDGET(window));
  }

  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_stdin, nullptr);
  gtk_main();
  return 0;
}
