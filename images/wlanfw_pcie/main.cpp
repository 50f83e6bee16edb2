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
    if (!hostlink::image_start(link)) {
        fprintf(stderr, "wlanfw_pcie: cannot open the host link \"%s\"\n", link.c_str());
        return 2;
    }
    hw_ce::link_attach();
    hw_chip::bench_link_attach();
    kora_sim::start_image(fw::main);
#ifdef WLANFW_PCIE_TEST_DRIVER
    wlanfw_pcie_test_driver_start();
#endif
    kora_sim::run_until_stopped(inject_fatal);
}
