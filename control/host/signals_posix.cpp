#include "control/host/signals.h"

#include <csignal>
#include <pthread.h>

namespace {

volatile std::sig_atomic_t StopSignal = 0;

void stopRequested(int signal) {
    if (StopSignal == 0) StopSignal = signal;
}

} // namespace

void catchStopSignals() {
    // The outputs never block on a reader: they wait in short polls that look at
    // stopSignalCaught(), so interrupted calls may be restarted.
    struct sigaction action = {};
    action.sa_handler = stopRequested;
    // While one is being taken, the others wait: the first one taken is the one that counts.
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

bool stopSignalCaught() {
    return StopSignal != 0;
}

uint8_t stopSignalExitCode() {
    return static_cast<uint8_t>(128 + StopSignal);
}

uint8_t hangUpExitCode() {
    return static_cast<uint8_t>(128 + SIGHUP);
}

const char StopExitCodesHelp[] = "129, 130, 143 stopped by SIGHUP (the terminal hung\n"
                                 "up), SIGINT, SIGTERM (after the same shutdown as Escape).\n";

void ignoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

std::thread threadWithoutSignals(std::function<void()> body) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread thread(std::move(body));
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}
