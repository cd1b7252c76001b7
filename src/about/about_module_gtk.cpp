// Placeholder: the GTK about box module is being written.
extern "C" __attribute__((visibility("default"))) int QuendaAboutShow() {
    return 0;
}
