// The reference for the start-up benchmark: the least a WebKitGTK window can do to run a
// page script that talks to its program. An undecorated 760x360 window loads a one-line
// page whose script posts one message; on that message the program prints the wall-clock
// time (first_message_ns=N, CLOCK_REALTIME) on stderr and ends.
#include <gtk/gtk.h>
#include <stdio.h>
#include <time.h>
#include <webkit2/webkit2.h>

static void on_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                       gpointer data) {
  (void)manager;
  (void)result;
  (void)data;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  fprintf(stderr, "first_message_ns=%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  fflush(stderr);
  gtk_main_quit();
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler(content, "bench");
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 760, 360);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<script>window.webkit.messageHandlers.bench.postMessage('ready')</script>", NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
