#include "about/about_dialog_gtk.h"

#include <cstdio>
#include <string>

// The dump lets a test read what the box holds and where, without an accessibility bus:
// one line per label or button, tab-separated:
//   caption <title>
//   line|link|button <x> <y> <width> <height> <text> [<link target>]
// with the text's rectangle in window coordinates.
namespace {
constexpr const char* TargetKey = "quenda-link-target";
constexpr const char* DumpedKey = "quenda-dumped";

// Where the label's text is drawn, relative to the top-level window.
GdkRectangle TextRect(GtkWidget* widget, GtkWidget* window) {
    GdkRectangle rect{0, 0, gtk_widget_get_allocated_width(widget),
                      gtk_widget_get_allocated_height(widget)};
    if (GTK_IS_LABEL(widget)) {
        GtkAllocation allocation;
        gtk_widget_get_allocation(widget, &allocation);
        gtk_label_get_layout_offsets(GTK_LABEL(widget), &rect.x, &rect.y);
        rect.x -= allocation.x;
        rect.y -= allocation.y;
        pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &rect.width,
                                    &rect.height);
    }
    int x = 0, y = 0;
    gtk_widget_translate_coordinates(widget, window, rect.x, rect.y, &x, &y);
    rect.x = x;
    rect.y = y;
    return rect;
}

void DumpWidget(GtkWidget* widget, gpointer data);

struct TDump {
    GtkWidget* FWindow;
    std::string FText;
};

void DumpEntry(TDump& dump, GtkWidget* widget, const char* kind, const char* text) {
    const GdkRectangle rect = TextRect(widget, dump.FWindow);
    char head[96];
    std::snprintf(head, sizeof head, "%s\t%d\t%d\t%d\t%d\t", kind, rect.x, rect.y, rect.width,
                  rect.height);
    dump.FText += head;
    dump.FText += text;
    const char* target = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), TargetKey));
    if (target != nullptr) dump.FText += std::string("\t") + target;
    dump.FText += "\n";
}

void DumpWidget(GtkWidget* widget, gpointer data) {
    TDump& dump = *static_cast<TDump*>(data);
    if (!gtk_widget_get_visible(widget)) return;
    if (GTK_IS_BUTTON(widget)) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
        const char* text = GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "";
        DumpEntry(dump, widget, "button", text);
    } else if (GTK_IS_LABEL(widget)) {
        const bool link = g_object_get_data(G_OBJECT(widget), TargetKey) != nullptr;
        DumpEntry(dump, widget, link ? "link" : "line", gtk_label_get_text(GTK_LABEL(widget)));
    } else if (GTK_IS_CONTAINER(widget)) {
        gtk_container_forall(GTK_CONTAINER(widget), DumpWidget, data);
    }
}

// Written to a temporary name and renamed, so that a reader never sees half a dump.
gboolean WriteDump(gpointer data) {
    GtkWidget* window = GTK_WIDGET(data);
    TDump dump{window, std::string("caption\t") + gtk_window_get_title(GTK_WINDOW(window)) + "\n"};
    gtk_container_forall(GTK_CONTAINER(window), DumpWidget, &dump);
    gdk_display_flush(gtk_widget_get_display(window));
    const gchar* target = g_getenv("QUENDA_ABOUT_DUMP");
    const std::string path = target != nullptr ? target : "";
    const std::string part = path + ".part";
    if (FILE* file = path.empty() ? nullptr : std::fopen(part.c_str(), "w")) {
        std::fputs(dump.FText.c_str(), file);
        if (std::fclose(file) == 0) std::rename(part.c_str(), path.c_str());
    }
    g_object_unref(window);
    return G_SOURCE_REMOVE;
}

// After the first frame has been painted and handed to the display.
gboolean DumpAfterDraw(GtkWidget* window, cairo_t*, gpointer) {
    if (g_object_get_data(G_OBJECT(window), DumpedKey) == nullptr) {
        g_object_set_data(G_OBJECT(window), DumpedKey, window);
        g_idle_add(WriteDump, g_object_ref(window));
    }
    return FALSE;
}
} // namespace

void SetLinkTarget(GtkWidget* label, const char* target) {
    g_object_set_data_full(G_OBJECT(label), TargetKey, g_strdup(target), g_free);
}

void ScheduleAboutDump(GtkWidget* dialog) {
    const gchar* path = g_getenv("QUENDA_ABOUT_DUMP");
    if (path == nullptr || *path == '\0') return;
    g_signal_connect_after(dialog, "draw", AsCallback(DumpAfterDraw), nullptr);
}
