/* A clipboard owner for the end-to-end tests: holds the given text on the CLIPBOARD selection, so
 * that a paste in the client (Ctrl+V, sent with xdotool) is a real paste between two X clients.
 *
 * usage: clipboard_source TEXT   prints "ready" once it owns the clipboard; runs until killed. */
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean announce(gpointer user_data) {
  GtkClipboard* clipboard = user_data;
  if (!gtk_clipboard_wait_is_text_available(clipboard)) return G_SOURCE_CONTINUE;
  printf("ready\n");
  fflush(stdout);
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 2) {
    fprintf(stderr, "usage: clipboard_source TEXT\n");
    return 2;
  }
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, argv[1], -1);
  g_timeout_add(50, announce, clipboard);
  gtk_main();
  return 0;
}
