#pragma once

// A port on 127.0.0.1 that nobody listens on at the moment (the kernel's choice for a socket that
// is then closed); 0 when none could be had.
int dvrFreePort();

// Binds the socket to 127.0.0.1 on a port the kernel chooses and listens on it; that port, or 0
// when any step failed. Test servers start with it.
int dvrListenOnLoopback(int socket, int backlog);
