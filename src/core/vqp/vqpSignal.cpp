// Signal masks and the process's fault handler.

#include "core/vqp/vqp.h"

#include <signal.h>

#include <cerrno>

namespace {

sigset_t                           gVqpSignalDefaultBlockSet;
volatile vqpSignalExceptionHandler gVqpSignalExceptionHandler = nullptr;

// The signals the fault handler takes, in the order they are installed.
constexpr int kHandledSignals[] = {SIGINT, SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTRAP, SIGPIPE, SIGBUS};
// The signals that stay deliverable when everything else is blocked.
constexpr int kFaultSignals[] = {SIGILL, SIGABRT, SIGFPE, SIGSEGV, SIGTRAP, SIGBUS};

int signalOfKind(int32_t aKind)
{
    switch (aKind) {
    case VQP_SIGNAL_INT:
        return SIGINT;
    case VQP_SIGNAL_PIPE:
        return SIGPIPE;
    default:
        return 0;
    }
}

vqp_rc_t changeMask(int aHow, int32_t aKind)
{
    int sSignal = signalOfKind(aKind);
    if (sSignal == 0) {
        return VQP_RC_EINVAL;
    }
    sigset_t sSet;
    sigemptyset(&sSet);
    sigaddset(&sSet, sSignal);
    return pthread_sigmask(aHow, &sSet, nullptr);
}

void restoreDefault(int aSignal)
{
    struct sigaction sAction = {};
    sAction.sa_handler = SIG_DFL;
    sigemptyset(&sAction.sa_mask);
    (void)sigaction(aSignal, &sAction, nullptr);
}

void dispatchSignal(int aSignal, siginfo_t *aInfo, void *aContext)
{
    (void)aInfo;
    vqpSignalExceptionHandler sHandler = gVqpSignalExceptionHandler;
    if (sHandler == nullptr) {
        // Caught between installing and registering: behave as if never caught.
        restoreDefault(aSignal);
        (void)raise(aSignal);
        return;
    }
    vqpCallstack sStack;
    vqpCallstack *sStackPtr = vqpCallstackInitFromSC(&sStack, aContext) == VQP_RC_SUCCESS ? &sStack : nullptr;
    sHandler(aSignal, sStackPtr);
    if (sStackPtr != nullptr) {
        (void)vqpCallstackFinal(sStackPtr);
    }
    // Returning from a synchronous fault re-runs the faulting instruction; with
    // the default action back it ends the process instead of faulting forever.
    if (aSignal == SIGILL || aSignal == SIGFPE || aSignal == SIGSEGV || aSignal == SIGBUS) {
        restoreDefault(aSignal);
    }
}

}  // namespace

vqp_rc_t vqpSignalGetDefaultBlockSet(void)
{
    return pthread_sigmask(SIG_BLOCK, nullptr, &gVqpSignalDefaultBlockSet);
}

vqp_rc_t vqpSignalBlockDefault(void)
{
    return pthread_sigmask(SIG_SETMASK, &gVqpSignalDefaultBlockSet, nullptr);
}

vqp_rc_t vqpSignalBlockAll(void)
{
    sigset_t sSet;
    sigfillset(&sSet);
    for (int sSignal : kFaultSignals) {
        sigdelset(&sSet, sSignal);
    }
    return pthread_sigmask(SIG_SETMASK, &sSet, nullptr);
}

vqp_rc_t vqpSignalBlock(int32_t aKind)
{
    return changeMask(SIG_BLOCK, aKind);
}

vqp_rc_t vqpSignalUnblock(int32_t aKind)
{
    return changeMask(SIG_UNBLOCK, aKind);
}

vqp_rc_t vqpSignalSetExceptionHandler(vqpSignalExceptionHandler aHandler)
{
    for (int sSignal : kHandledSignals) {
        struct sigaction sAction = {};
        if (aHandler != nullptr) {
            sAction.sa_sigaction = dispatchSignal;
            sAction.sa_flags = SA_SIGINFO | SA_RESTART;
        } else {
            sAction.sa_handler = SIG_DFL;
        }
        sigemptyset(&sAction.sa_mask);
        if (sigaction(sSignal, &sAction, nullptr) != 0) {
            return errno;
        }
    }
    gVqpSignalExceptionHandler = aHandler;
    return VQP_RC_SUCCESS;
}
