/*
 * Turns SIGINT and SIGTERM into a flag; the handler does no more than store a sig_atomic_t, which
 * is permitted inside a signal handler.
 */
#include "apps/zqvis/interrupt_flag.h"

#include <signal.h>

namespace {

volatile sig_atomic_t interrupted = 0;

void Note(int) { interrupted = 1; }

}  // namespace

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool Interrupted() { return interrupted != 0; }
