// A window at (0, 500) whose label drags a link as text/uri-list, so the window tests can
// drop a link onto the patcher with xdotool:  vandel-drag-source URL
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                      gpointer url) {
  const gchar* uris[] = {static_cast<const char*>(url), nullptr};
  gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
}

// Tells the test the drag is over (dropped or refused), so it need not guess how long.
void on_drag_end(GtkWidget*, GdkDragContext*, gpointer) {
  g_print("drag-end\n");
  fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(nullptr, nullptr)) return 2;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "drag source");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_move(GTK_WINDOW(window), 0, 500);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 100);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new(argv[1]));
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, nullptr, 0,
                      static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
  gtk_drag_source_add_uri_targets(box);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), argv[1]);
  g_signal_connect(box, "drag-end", G_CALLBACK(on_drag_end), nullptr);
  gtk_container_add(GTK_CONTAINER(window), box);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
