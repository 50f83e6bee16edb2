/*
 * How the stand-in ends the protection domain, shared by its own files (not
 * for image code): the exit record and the exception path.
 *
 * kora_process.cpp writes the exit record and ends the process; kora_exc.cpp
 * catches the host's fault signals and routes them to kora_exception_wait or,
 * with nobody waiting, to the exit record.  Everything here may run inside a
 * fault handler: async-signal-safe, no locks, no allocation.
 */
#pragma once

#include <cstdint>

namespace kora_exit {

/* Writes the exit record {status, kind, crash record} to KORA_EXIT_RECORD,
 * hands it to the exit hook and ends the process with EXIT_CODE_FATAL.  Only
 * the first caller gets through; callers on other threads block for good,
 * and a second entry on the thread that is already exiting ends the process
 * at once.  Process exits and fatal stops trace their own line; for an
 * exception, trace_line (may be nullptr) goes to stderr as it is, so that
 * a fault handler need not format. */
[[noreturn]] void finish(uint32_t status, uint32_t kind, const char *trace_line);

/* Registers of the exit context, in the record's order. */
enum ctx_reg { CTX_EIP, CTX_ESP, CTX_EBP, CTX_EAX, CTX_EBX, CTX_ECX, CTX_EDX, CTX_ESI, CTX_EDI, CTX_EFLAGS, CTX_REGS };

/* Notes the calling thread's stack bounds, from which finish() copies the
 * stack into the exit context.  Every stand-in thread calls it as it starts,
 * the process's main thread when the windows are reserved; a thread that
 * never called it leaves no stack copy. */
void note_stack(void);

/* On the faulting thread, from the fault handler: keeps the fault's
 * registers, signal and address, the thread and its stack bounds, so that
 * the exit record describes the fault even when another thread ends the
 * domain.  The first fault is kept; later ones are ignored. */
void keep_fault_context(int sig, uint32_t addr, const uint32_t regs[CTX_REGS]);

/* Runs the end hooks (kora_sim::add_end_hook), in the order they were
 * added. */
void run_end_hooks(void);

/* Parks the calling thread for the rest of the process's life. */
[[noreturn]] void block_forever(void);

/* Installs the fault handlers (SIGSEGV, SIGFPE, SIGILL, SIGBUS) once, and an
 * alternate signal stack on the calling thread if it has none. */
void install_exception_handlers(void);

/* Threads now in kora_exception_wait that no report has claimed yet (for
 * tests that must fault only once someone waits). */
uint32_t exception_waiters(void);

}  // namespace kora_exit
