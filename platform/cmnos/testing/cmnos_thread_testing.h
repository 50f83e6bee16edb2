// What the tests reach of the WLAN threads' table beyond its interface.
#pragma once

/* The calling thread stops being the WLAN thread it registered as (a
 * foreign thread's registration, a test's main thread acting as one): it
 * is again outside the WLAN threads for the lookups and the log. */
void cmnos_thread_forget_current(void);
/* Makes blk the calling thread's block (nullptr: none), with its id word:
 * a test's stand-in for a WLAN thread installs its block here, so that the
 * lookups and the log see the block's thread id. */
struct cmnos_thread_blk;
void cmnos_thread_set_current(cmnos_thread_blk *blk);
/* Every interrupt arrival left pending (one that came while the interrupt
 * had neither a bound signal nor an inline handler) is dropped: a pending
 * arrival runs the next inline handler at once, on the thread that
 * installs it. */
void cmnos_intr_pending_forget(void);
