/*
 * The RF transceiver component object (hca_HwComponentTrx.h) and the
 * script of its answers.
 */
#include "phy/hca_HwComponentTrx.h"

#include <cstddef>
#include <cstring>

#include "phy/hca_testing.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_hca_testing.h"

namespace {

constexpr uint32_t k_answers = 32;

struct trx_script {
    phyrf_hca_trx_log log;
    struct {
        uint32_t cmd, result;
    } answer[k_answers];
    uint32_t n_answers;
    uint8_t mac[6];
    uint8_t tables_loaded;
    uint32_t table_words[HCA_TRX_1164A_OUTS - 1];
};

trx_script g_trx;

uint32_t answer_of(uint32_t cmd)
{
    for (uint32_t i = 0; i < g_trx.n_answers; i++)
        if (g_trx.answer[i].cmd == cmd)
            return g_trx.answer[i].result;
    /* The radio's address is there unless a script says otherwise, and
     * the configuration's 0x10005 does nothing on this chip (255). */
    if (cmd == HCA_TRX_CMD_11600)
        return 1u;
    return cmd == 0x10005u ? 255u : 0u;
}

/* Commands whose words are out-locations, which the log does not keep. */
bool outs_only(uint32_t cmd)
{
    return cmd == HCA_TRX_CMD_11600 || cmd == HCA_TRX_CMD_1164A || cmd == HCA_TRX_CMD_116E7 || cmd == HCA_TRX_CMD_116C4;
}

uint32_t word_at(const hcaCmdFrame *f, uint32_t i)
{
    return f->args != nullptr && f->argBytes >= 4u * (i + 1) ? f->args[i] : 0u;
}

void fill_outs(const hcaCmdFrame *f)
{
    switch (f->cmdId) {
    case HCA_TRX_CMD_11600:
        if (uint8_t *mac = hcaWordPtr<uint8_t>(word_at(f, 0)))
            memcpy(mac, g_trx.mac, sizeof g_trx.mac);
        break;
    case HCA_TRX_CMD_1164A:
        if (uint8_t *b = hcaWordPtr<uint8_t>(word_at(f, 0)))
            *b = g_trx.tables_loaded;
        for (uint32_t i = 1; i < HCA_TRX_1164A_OUTS; i++)
            if (uint32_t *w = hcaWordPtr<uint32_t>(word_at(f, i)))
                *w = g_trx.table_words[i - 1];
        break;
    case HCA_TRX_CMD_116E7:
        for (uint32_t i = 0; i < HCA_TRX_116E7_OUTS; i++)
            if (uint32_t *w = hcaWordPtr<uint32_t>(word_at(f, i)))
                *w = g_trx.table_words[i];
        break;
    case HCA_TRX_CMD_116C4:
        if (uint8_t *b = hcaWordPtr<uint8_t>(word_at(f, 0)))
            *b = (uint8_t)answer_of(f->cmdId);
        break;
    default: break;
    }
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(HcaHwComponentTrxKeld_Pellor, desc) == 4 && sizeof(HcaHwComponentTrxKeld_Pellor) == 24,
              "the descriptor words follow the table pointer");
#pragma GCC diagnostic pop

HcaHwComponentTrxKeld_Pellor::HcaHwComponentTrxKeld_Pellor(const uint32_t words[HCA_DESC_WORDS])
{
    for (uint32_t i = 0; i < HCA_DESC_WORDS; i++)
        desc[i] = words[i];
}

uint32_t HcaHwComponentTrxKeld_Pellor::processCmd(hcaCmdFrame *frame)
{
    hcaJournalNote(HCA_COMP_TRX, frame);
    phyrf_hca_trx_log &log = g_trx.log;
    if (log.n < PHYRF_HCA_LOG_CMDS)
        log.c[log.n] = {frame->cmdId, outs_only(frame->cmdId) ? 0u : word_at(frame, 0)};
    log.n++;
    fill_outs(frame);
    return answer_of(frame->cmdId);
}

uint32_t HcaHwComponentTrxKeld_Pellor::queryPair(uint32_t word, uint32_t *out0, uint32_t *out1)
{
    (void)word;
    if (out0 != nullptr)
        *out0 = 0;
    if (out1 != nullptr)
        *out1 = 0;
    return 1;
}

/* ---- the script ------------------------------------------------------------------------------ */

const phyrf_hca_trx_log *phyrf_hca_trx_log_get(void) { return &g_trx.log; }

void phyrf_hca_trx_answer_set(uint32_t cmd, uint32_t result)
{
    for (uint32_t i = 0; i < g_trx.n_answers; i++)
        if (g_trx.answer[i].cmd == cmd) {
            g_trx.answer[i].result = result;
            return;
        }
    if (g_trx.n_answers < k_answers)
        g_trx.answer[g_trx.n_answers++] = {cmd, result};
}

void phyrf_hca_trx_mac_set(const uint8_t mac[6]) { memcpy(g_trx.mac, mac, sizeof g_trx.mac); }

void phyrf_hca_trx_tables_set(uint8_t loaded, const uint32_t words[HCA_TRX_1164A_OUTS - 1])
{
    g_trx.tables_loaded = loaded;
    memcpy(g_trx.table_words, words, sizeof g_trx.table_words);
}

void phyrf_hca_trx_script_reset(void) { g_trx = trx_script{}; }
