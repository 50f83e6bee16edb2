/*
 * Process entry of the attached-radio image, one per slot executable.
 *
 * The slot's record (slot_a.cpp or slot_b.cpp) is the one thing the two
 * executables differ in: the entry hands its firmware part to the platform
 * and sets the process id to the slot's protection domain, then installs
 * the integrated radio's model with the attached chip in front of it (its
 * register space at the slot's V with bus address P, its PCIe window at the
 * slot's), opens the host link and starts the firmware's main.  The
 * environment may move the chip for a test: WLANFW_EXT_V, WLANFW_EXT_P,
 * WLANFW_EXT_MAP (the bytes the driver reports mapped); WLANFW_EXT_STRICT=0
 * turns the strict mode off (on by default); WLANFW_EXT_PARTNER_WSI gives
 * the WSI S1 bits the partner chip signals once the link's interrupts are
 * enabled; WLANFW_EXT_PHY_LOG the PHY log mask the image starts with;
 * WLANFW_EXT_MAC_INIT_LOG a file for the first MAC initialisation's
 * register writes; WLANFW_EXT_WATCH_LOG a file for the writes of the
 * offsets WLANFW_EXT_WATCH lists (comma-separated); WLANFW_EXT_MSI_LOG a
 * file for the chip's MSIs in place of the model's interrupt lines.
 *
 * The chip signals MAC 0's summary, the transmit, receive and
 * transmit-completion status, the DMCMN and coexistence summaries, the multi-link
 * doorbells and the ring
 * endpoints of the TCL status and output rings, the TQM command and status
 * rings and the WBM release ring as PCIe MSIs: the model's lines of those sources
 * never reach the controller.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chips/ext/regs.h"
#include "chips/int/coex.h"
#include "chips/int/umac.h"
#include "chips/int/window.h"
#include "core/diag/diag_lsm.h"
#include "core/err/err.h"
#include "core/startup/rcinit_lite.h"
#include "hostlink/hostlink.h"
#include "hw/hw_air.h"
#include "hw/hw_ext_chip.h"
#include "hw/hw_host_data.h"
#include "hw/hw_mac_intr.h"
#include "hw/hw_radio.h"
#include "hw/hw_rx_status.h"
#include "hw/hw_tcl.h"
#include "hw/hw_tqm.h"
#include "hw/hw_wbm.h"
#include "images/wlanfw_ext/wlanfw_ext_slot.h"
#include "images/wlanfw_int/wlanfw_int_desc.h"
#include "kora/kora.h"
#include "kora/kora_sim.h"
#include "rootpd/diag_drv.h"

namespace {

void inject_fatal(void) { ERR_FATAL("Fatal error injected by the root domain", 0, 0, 0); }

uint64_t env_or(const char *name, uint64_t dflt)
{
    const char *v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtoull(v, nullptr, 0) : dflt;
}

/* The DMCMN summary's line: that of the firmware's DMCMN error interrupt
 * (interrupt 54 of the configuration table), which the chip signals as its
 * engine's DMCMN MSI. */
constexpr uint32_t k_dmcmn_intr_line = 50;

/* The model's lines the chip signals as MSIs: engine sources and ring
 * endpoints (their SRNG groups as offsets of the space). */
std::vector<hw_ext::line_msi> msi_lines(void)
{
    auto ring = [](uint32_t line, uint32_t group) { return hw_ext::line_msi{line, true, group - WLSX_BASE_ADDR}; };
    auto source = [](uint32_t line, uint32_t n) { return hw_ext::line_msi{line, false, n}; };
    std::vector<hw_ext::line_msi> lines = {
        source(wlanfw_int_desc::k_mac0_intr_line, EXT_IE_PMAC0),
        source(wlanfw_int_desc::k_tx_status_intr_line, EXT_IE_TX_STATUS),
        source(hw_rx_status::STATUS_LINE, EXT_IE_RX_STATUS),
        source(hw_air::STATUS_LINE, EXT_IE_TX_COMPL),
        source(COEX_SUM_INTR_LINE, EXT_IE_COEX),
        source(k_dmcmn_intr_line, EXT_IE_DMCMN),
        ring(hw_tcl::GSE_LINE, TCL_STATUS_GROUP0),
        ring(hw_host_data::FW_LINE, TCL_STATUS_GROUP1),
        ring(hw_tqm::LINE_ROOM0, TQM_GROUP3),
        /* The room of command rings 4 and 5 is one line; ring 5 has no MSI. */
        ring(hw_tqm::LINE_ROOM1, TQM_GROUP4),
        ring(hw_tqm::LINE_STATUS1, TQM_GROUP6),
        ring(hw_tqm::LINE_STATUS0, TQM_GROUP7),
        ring(hw_wbm::REL_BUF_LINE, WBM_REL_BUF_GROUP),
    };
    for (uint32_t k = 0; k < EXT_IE_DOORBELLS; k++)
        lines.push_back(source(wlanfw_int_desc::k_mlo_doorbell_first_line + k, EXT_IE_DOORBELL0 + k));
    return lines;
}

}  // namespace

int main(int argc, char **argv)
{
    const wlanfw_ext_slot_desc &slot = wlanfw_ext_slot;
    if (!kora_sim::reserve_windows()) {
        fprintf(stderr, "wlanfw_ext_%s: cannot reserve the image's address windows\n", slot.name);
        return 2;
    }
    kora_sim::set_process_id(slot.fw.pd_id);
    fw_image_slot_set(&slot.fw);
    hw_ext::slot_cfg chip;
    chip.v = static_cast<uint32_t>(env_or("WLANFW_EXT_V", slot.chip_v));
    chip.p = env_or("WLANFW_EXT_P", slot.chip_p);
    chip.window = slot.fw.pcie_window;
    chip.map_size = static_cast<uint32_t>(env_or("WLANFW_EXT_MAP", 0));
    chip.strict = env_or("WLANFW_EXT_STRICT", 1) != 0;
    chip.partner_wsi_s1 = static_cast<uint32_t>(env_or("WLANFW_EXT_PARTNER_WSI", 0));
    if (const char *p = std::getenv("WLANFW_EXT_MAC_INIT_LOG"))
        chip.mac_init_log = p;
    if (const char *p = std::getenv("WLANFW_EXT_WATCH_LOG"))
        chip.watch_log = p;
    /* The offsets to watch, comma-separated. */
    for (const char *p = std::getenv("WLANFW_EXT_WATCH"); p != nullptr && *p != '\0';) {
        char *end = nullptr;
        chip.watch.push_back(static_cast<uint32_t>(std::strtoul(p, &end, 0)));
        p = end != nullptr && *end == ',' ? end + 1 : nullptr;
    }
    if (const char *p = std::getenv("WLANFW_EXT_MSI_LOG"))
        chip.msi_log = p;
    chip.msi_lines = msi_lines();
    std::string why;
    if (!hw_ext::install(chip, &why)) {
        fprintf(stderr, "wlanfw_ext_%s: cannot place the attached chip: %s\n", slot.name, why.c_str());
        return 2;
    }
    hw_radio::install({wlanfw_int_desc::k_tx_status_intr_line,
                       wlanfw_int_desc::k_mac0_intr_line,
                       wlanfw_int_desc::k_mlo_wsi_intr_line,
                       wlanfw_int_desc::k_mlo_doorbell_first_line,
                       COEX_SUM_INTR_LINE});
    hw_model::soc_intr_dmcmn_line(k_dmcmn_intr_line);
    std::string link = argc > 1 ? argv[1] : hostlink::default_instance();
    if (!hostlink::image_start(link, &why, true)) {
        fprintf(stderr, "wlanfw_ext_%s: cannot open the host link \"%s\": %s\n", slot.name, link.c_str(), why.c_str());
        return 2;
    }
    hw_radio::link_attach();
    /* The diag driver carries the diag channel to the host tool, and the
     * image opens it for its first diag message user. */
    rootpd_diag_link_attach();
    diag_lsm_open_on_demand = 1;
    /* The attached radio serves the 5/6 GHz band. */
    kora_ucb_set(KORA_UCB_BAND, 1u);
    kora_ucb_set(KORA_UCB_PHY_LOG, static_cast<uint32_t>(env_or("WLANFW_EXT_PHY_LOG", 0)));
    kora_sim::start_image(fw::main);
    kora_sim::run_until_stopped(inject_fatal);
}
