/*
 * Sets one dark colour twice, as CSS on the window and as the web view's own background.
 */
#include "platform/gtk/page_background.h"

namespace shell::gtk {

void paint_page_background(GtkWindow* window, WebKitWebView* view) {
  constexpr const char* kCss = "window { background-color: #191b1f; }";
  const GdkRGBA colour{0x19 / 255.0, 0x1b / 255.0, 0x1f / 255.0, 1.0};

  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kCss, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider, so ours can go.
  g_object_unref(provider);
  webkit_web_view_set_background_color(view, &colour);
}

}  // namespace shell::gtk
