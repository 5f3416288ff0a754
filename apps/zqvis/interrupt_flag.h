// Ctrl-C and termination as a flag that long loops look at, so they can clean up and leave no
// partial file behind.
#pragma once

// Installs the handlers for SIGINT and SIGTERM (without restarting system calls, so a blocked
// write returns) and ignores SIGPIPE, whose failure the writer reports instead.
void CatchInterrupts();
bool Interrupted();
