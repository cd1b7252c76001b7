/*
 * Probes a COM port by opening it and asking for its settings, and turns system error codes into
 * words. A failed open goes through OpenFailure, which words the common causes itself and leaves
 * the rest to SystemText, also the source of DeviceErrorText.
 */
#include "serial_probe.h"

#include <windows.h>

#include <cctype>

namespace {

std::string SystemText(DWORD code) {
    char text[512] = {};
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text, sizeof text, nullptr);
    // System messages usually end in a period and a line break; both are cut so that the text fits
    // inside a longer line.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == '.'))
        text[--n] = '\0';
    return n > 0 ? text : "system error " + std::to_string(code);
}

std::string OpenFailure(const std::string& path, DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "no such port (see the Device Manager's Ports for the COM ports there are)";
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return "in use by another program (a COM port opens for one program at a time)";
    default:
        return SystemText(error) + " (" + path + ")";
    }
}

// CreateFile names a COM port from COM10 on only in its \\.\ form.
std::string DeviceName(const std::string& path) {
    // COM12 becomes \\.\COM12, while a path that already starts with two backslashes stays as it
    // is.
    return path.rfind("\\\\", 0) == 0 ? path : "\\\\.\\" + path;
}

} // namespace

std::string ProbeSerialDevice(const std::string& path) {
    HANDLE port = CreateFileA(DeviceName(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) return OpenFailure(path, GetLastError());
    DCB settings{};
    settings.DCBlength = sizeof settings;
    // A file or another kind of device has no communication settings to return, so the call fails
    // for it.
    bool serial = GetCommState(port, &settings) != 0;
    CloseHandle(port);
    return serial ? "the device refuses the line settings" : "it is not a serial device";
}

std::string PortDevice(int number) {
    return "COM" + std::to_string(number);
}

// COM3 and com12 pass; COM alone is too short and COMPUTER has a letter after the prefix, so both
// count as host names.
bool IsDevicePath(const std::string& target) {
    if (target.rfind("\\\\", 0) == 0) return true;
    if (target.size() < 4) return false;
    for (size_t i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(target[i])) != "COM"[i]) return false;
    return target.find_first_not_of("0123456789", 3) == std::string::npos;
}

std::string DeviceErrorText(int code) {
    return SystemText(static_cast<DWORD>(code));
}

const char* DeviceHelp() {
    return "  DEVICE                 for rtu/ascii: COM port, e.g. COM3 or \\\\.\\COM12, or any\n"
           "                         path CreateFile opens; a plain number n means COMn\n";
}

const char* ExampleDevice() {
    return "COM3";
}
