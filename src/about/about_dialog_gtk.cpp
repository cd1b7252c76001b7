#include "about/about_dialog_gtk.h"
#include "about/about_texts.h"

namespace {
// Links in pure blue, as on every platform's box; GTK underlines them and shows the
// pointing hand over them.
constexpr const char* LinkStyle = "link, link:hover, link:active, link:visited { color: #0000ff; }";

// The desktop's URI handler, or the program QUENDA_URI_OPENER names. The target is one
// argument, never passed through a shell; a failing opener is ignored.
gboolean OpenLink(GtkLabel*, const gchar* uri, gpointer) {
    const gchar* opener = g_getenv("QUENDA_URI_OPENER");
    if (opener == nullptr || *opener == '\0') opener = "xdg-open";
    gchar* argv[] = {const_cast<gchar*>(opener), const_cast<gchar*>(uri), nullptr};
    g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr, nullptr);
    return TRUE; // handled: GTK must not open it a second time
}

GtkWidget* TextLine(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    return label;
}

GtkWidget* LinkLine(const char* text, const char* target, GtkCssProvider* style) {
    GtkWidget* label = gtk_label_new(nullptr);
    gchar* markup = g_markup_printf_escaped("<a href=\"%s\">%s</a>", target, text);
    gtk_label_set_markup(GTK_LABEL(label), markup);
    g_free(markup);
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_track_visited_links(GTK_LABEL(label), FALSE);
    gtk_style_context_add_provider(gtk_widget_get_style_context(label), GTK_STYLE_PROVIDER(style),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_signal_connect(label, "activate-link", AsCallback(OpenLink), nullptr);
    SetLinkTarget(label, target);
    return label;
}

// Title and version, author and notice, then the two links, as on the other platform.
GtkWidget* AboutLines() {
    GtkCssProvider* style = gtk_css_provider_new();
    gtk_css_provider_load_from_data(style, LinkStyle, -1, nullptr);
    GtkWidget* lines = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    gtk_container_set_border_width(GTK_CONTAINER(lines), 16);
    GtkWidget* title = TextLine(AboutTexts::Title);
    gtk_widget_set_margin_bottom(title, 4);
    gtk_box_pack_start(GTK_BOX(lines), title, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lines), TextLine(AboutTexts::Version), FALSE, FALSE, 0);
    GtkWidget* author = TextLine(AboutTexts::Author);
    gtk_widget_set_margin_top(author, 8);
    gtk_box_pack_start(GTK_BOX(lines), author, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lines), TextLine(AboutTexts::Notice), FALSE, FALSE, 0);
    GtkWidget* mail = LinkLine(AboutTexts::MailText, AboutTexts::MailTarget, style);
    gtk_widget_set_margin_top(mail, 16);
    gtk_box_pack_start(GTK_BOX(lines), mail, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lines), LinkLine(AboutTexts::WebText, AboutTexts::WebTarget, style),
                       FALSE, FALSE, 0);
    g_object_unref(style);
    return lines;
}

GtkWidget* AboutDialog() {
    GtkWidget* dialog = gtk_dialog_new();
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_window_set_title(window, AboutTexts::Caption);
    gtk_window_set_modal(window, TRUE);
    gtk_window_set_resizable(window, FALSE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_keep_above(window, TRUE);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), AboutLines(), TRUE, TRUE, 0);
    GtkWidget* ok = gtk_dialog_add_button(GTK_DIALOG(dialog), "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    // Focus starts on OK, so that Enter never opens a link that might take focus first.
    gtk_widget_grab_focus(ok);
    return dialog;
}

// Nothing runs this thread's loop between two boxes: let GDK send the window's end to the
// display now.
void FlushDisplay() {
    for (int i = 0; i < 1000 && gtk_events_pending(); ++i)
        gtk_main_iteration_do(FALSE);
    gdk_display_flush(gdk_display_get_default());
}
} // namespace

void RunAboutDialog() {
    GtkWidget* dialog = AboutDialog();
    ScheduleAboutDump(dialog);
    gtk_widget_show_all(dialog);
    // OK, Enter, Escape and the window's close button all end the run.
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    FlushDisplay();
}
