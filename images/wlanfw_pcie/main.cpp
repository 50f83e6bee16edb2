/*
 * Process entry of the PCIe-radio image.
 *
 * On the target the image entry hands over to the Kora user runtime, which
 * calls main.  Here this main is that runtime: before any thread exists it
 * reserves the image's fixed windows (those of the integrated image's
 * runtime, the three PCIe root ports' windows and the DDR the image maps
 * at fixed addresses), sets up the radio chip behind the PCIe link (its
 * register file and memory, the windows the root domain offers onto it,
 * and its copy engines, whose doorbells the host rings over the link),
 * opens the host link and starts the firmware's main on the initial
 * thread ("Entering main() ..."); then it serves the root domain's
 * requests: SIGTERM or SIGINT stop the domain, SIGUSR1 (or the host link's
 * injection) injects a fatal error on an image thread, which runs the
 * debug ring's crash routines (the tracer's stop, the MAC's crash hooks)
 * before the error-fatal path.  The protection domain's id is 3 unless
 * KORA_PROCESS_ID says other.
 */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/err/err.h"
#include "core/startup/rcinit_lite.h"
#include "hostlink/hostlink.h"
#include "hw/hw_ce.h"
#include "hw/hw_chip.h"
#include "hw/hw_chip_mac.h"
#include "kora/kora_sim.h"
#include "pcie_radio/platform/cmnos/cmnos_assert.h"
#include "pcie_radio/platform/cmnos/cmnos_log.h"
#include "platform/log/wlan_log.h"

namespace {

constexpr int k_default_pid = 3;

/* The windows of the three root ports and the image's DDR from its
 * temporary heap up. */
struct fixed_range {
    uint32_t va, bytes;
};
constexpr fixed_range k_fixed[] = {
    {0x20000000u, 0x03B21000u},
    {0x23B40000u, 0x004C0000u},
    {0x18000000u, 0x03B21000u},
    {0x1BB40000u, 0x004C0000u},
    {0x10000000u, 0x03B21000u},
    {0x13B40000u, 0x004C0000u},
    {0x4BCD0000u, 0x04330000u},
};

#ifdef WLANFW_PCIE_TEST_DRIVER
}  // namespace
/* The test build's driver (tests/e2e/partner). */
void wlanfw_pcie_test_driver_start(void);
namespace {
#endif

/* The tail of the image's in-memory log, formatted through its
 * descriptors, printed as "image log: TEXT" when the image ends on an
 * assertion, so that the host's console shows what led to it.  Runs in
 * the domain's end hook: a stack buffer and write(2) only. */
constexpr uint32_t k_log_tail = 16;

size_t put(char *out, size_t at, size_t cap, char c)
{
    if (at + 1 < cap)
        out[at] = c;
    return at + 1;
}

size_t put_num(char *out, size_t at, size_t cap, uint32_t v, unsigned base, bool neg, unsigned width, char pad)
{
    char digits[12];
    unsigned n = 0;
    do {
        digits[n++] = "0123456789abcdef"[v % base];
        v /= base;
    } while (v != 0 && n < sizeof digits);
    if (neg)
        at = put(out, at, cap, '-');
    for (unsigned w = n + (neg ? 1u : 0u); w < width; w++)
        at = put(out, at, cap, pad);
    while (n > 0)
        at = put(out, at, cap, digits[--n]);
    return at;
}

/* Formats %d %u %x %c %% (with a zero flag and a width) from the record's
 * words; any other conversion prints its word in hex. */
void format_rec(const char *fmt, const uint32_t *args, uint32_t nargs, char *out, size_t cap)
{
    size_t at = 0;
    uint32_t a = 0;
    for (const char *p = fmt; *p != 0; p++) {
        if (*p != '%') {
            if (*p != '\n')
                at = put(out, at, cap, *p);
            continue;
        }
        if (*++p == 0)
            break;
        if (*p == '%') {
            at = put(out, at, cap, '%');
            continue;
        }
        char pad = ' ';
        if (*p == '0') {
            pad = '0';
            p++;
        }
        unsigned width = 0;
        while (*p >= '0' && *p <= '9')
            width = width * 10 + static_cast<unsigned>(*p++ - '0');
        while (*p == 'l' || *p == 'h')
            p++;
        if (*p == 0)
            break;
        const uint32_t v = a < nargs ? args[a++] : 0u;
        switch (*p) {
        case 'd':
        case 'i': {
            const bool neg = static_cast<int32_t>(v) < 0;
            at = put_num(out, at, cap, neg ? 0u - v : v, 10, neg, width, pad);
            break;
        }
        case 'u': at = put_num(out, at, cap, v, 10, false, width, pad); break;
        case 'c': at = put(out, at, cap, static_cast<char>(v)); break;
        default: at = put_num(out, at, cap, v, 16, false, width, pad); break;
        }
    }
    out[at < cap ? at : cap - 1] = 0;
}

void print_log_tail(void)
{
    if (cmnos_assert_record.line == 0)
        return;
    const uint32_t written = cmnos_log_written();
    const uint32_t from = written > k_log_tail ? written - k_log_tail : 0u;
    for (uint32_t seq = from; seq < written; seq++) {
        cmnos_log_rec r;
        if (!cmnos_log_read(seq, &r) || r.desc_index >= wlan_log_desc_count())
            continue;
        const wlan_log_desc *d = wlan_log_desc_at(r.desc_index);
        char text[240];
        format_rec(d->fmt, r.args, r.nargs < WLAN_LOG_MAX_ARGS ? r.nargs : WLAN_LOG_MAX_ARGS, text, sizeof text);
        char line[256];
        const int n = snprintf(line, sizeof line, "image log: %s\n", text);
        if (n > 0)
            (void)!write(
                STDERR_FILENO, line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
    }
}

void inject_fatal(void)
{
    (void)cmnos_assert_hook_call();
    ERR_FATAL("Fatal error injected by the root domain", 0, 0, 0);
}

}  // namespace

int main(int argc, char **argv)
{
    if (!kora_sim::reserve_windows()) {
        fprintf(stderr, "wlanfw_pcie: cannot reserve the image's address windows\n");
        return 2;
    }
    /* A range the sanitizer's shadow already holds stays its own; the
     * mapping call serves it there. */
    for (const fixed_range &r : k_fixed)
        (void)kora_sim::fixed_map_reserve(r.va, r.bytes);
    if (getenv("KORA_PROCESS_ID") == nullptr)
        kora_sim::set_process_id(k_default_pid);
    if (!hw_chip::install()) {
        fprintf(stderr, "wlanfw_pcie: cannot set up the radio chip\n");
        return 2;
    }
    hw_ce::install_chip();
    std::string link = argc > 1 ? argv[1] : hostlink::default_instance();
    if (!hostlink::image_start(link, nullptr, true)) {
        fprintf(stderr, "wlanfw_pcie: cannot open the host link \"%s\"\n", link.c_str());
        return 2;
    }
    hw_ce::link_attach();
    hw_chip::bench_link_attach();
    (void)kora_sim::add_end_hook(print_log_tail);
    kora_sim::start_image(fw::main);
#ifdef WLANFW_PCIE_TEST_DRIVER
    wlanfw_pcie_test_driver_start();
#endif
    kora_sim::run_until_stopped(inject_fatal);
}
