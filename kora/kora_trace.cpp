/*
 * The stand-in's trace switch and trace line.
 *
 * The target's user library prints nothing of its own; here kora/, rootpd/
 * and hw/ may print their events (thread created, driver opened, process
 * exit, register write) to stderr when KORA_TRACE=1.  The switch is read
 * once.  Each line goes out in one write(2), so that lines of concurrent
 * threads never interleave.
 */
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kora/kora_sim.h"

namespace kora_sim {

bool trace_on()
{
    static const bool on = [] {
        const char *v = std::getenv("KORA_TRACE");
        return v != nullptr && std::strcmp(v, "1") == 0;
    }();
    return on;
}

static void write_all(const char *p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(2, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void trace(const char *fmt, ...)
{
    if (!trace_on())
        return;
    static const char prefix[] = "kora: ";
    constexpr size_t plen = sizeof(prefix) - 1;

    char small[512];
    std::memcpy(small, prefix, plen);
    va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(small + plen, sizeof(small) - plen - 1, fmt, ap);
    va_end(ap);
    if (n < 0)
        return;
    if (static_cast<size_t>(n) < sizeof(small) - plen - 1) {
        small[plen + n] = '\n';
        write_all(small, plen + n + 1);
        return;
    }
    /* A long line: format again into a buffer of the right size. */
    std::string line(plen + n + 1, '\0');
    std::memcpy(line.data(), prefix, plen);
    va_start(ap, fmt);
    std::vsnprintf(line.data() + plen, n + 1, fmt, ap);
    va_end(ap);
    line[plen + n] = '\n';
    write_all(line.data(), line.size());
}

}  // namespace kora_sim
