#pragma once

// A port on 127.0.0.1 that nobody listens on at the moment (the kernel's choice for a socket that
// is then closed); 0 when none could be had.
int dvrFreePort();
