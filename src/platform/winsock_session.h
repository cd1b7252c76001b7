#pragma once

// Winsock for the library's own sockets (Windows only): one WSAStartup per load of the
// library, taken by the first socket Open (it may load helper DLLs, so never from the
// entry point), and its WSACleanup at the unload, so that loading and unloading the
// library leaves the host's Winsock as it found it.

// 0 once Winsock is started (a failed start is tried again by the next call), else
// WSAStartup's number.
int StartWinsock();

// From the entry point at an unload by FreeLibrary, when no thread of the library is
// left: the cleanup of the one successful start, if there was one.
void EndWinsock();
