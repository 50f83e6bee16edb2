/*
 * K11 console: where the image's own console lines go.
 *
 * Who calls: any image thread, for the few lines the system prints on its
 * console (start-up progress, an allocation or client failure just before
 * the image stops).  The firmware has no other way to print.
 *
 * On the target the RTOS hands the text to its debug console; here it goes
 * to standard output, flushed at once: a fatal stop ends the process
 * without the C library's exit, which would otherwise drop what is still
 * buffered.  stdio's own lock keeps the lines of two threads apart.
 */
#include <cstdarg>
#include <cstdio>

#include "kora/kora.h"

int kora_console_printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vfprintf(stdout, fmt, ap);
    va_end(ap);
    if (fflush(stdout) != 0)
        return -1;
    return n;
}
