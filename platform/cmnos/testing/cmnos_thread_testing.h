// What the tests reach of the WLAN threads' table beyond its interface.
#pragma once

/* The calling thread stops being the WLAN thread it registered as (a
 * foreign thread's registration, a test's main thread acting as one): it
 * is again outside the WLAN threads for the lookups and the log. */
void cmnos_thread_forget_current(void);
