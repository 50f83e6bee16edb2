// A recording transceiver object for tests that choose the transceiver's
// answers: installed in the transceiver's slot of hcaComponentTable, it
// notes every frame it is handed (id and first argument word, kept apart
// for the commands whose words are out-locations), answers each id with
// the value chosen for it (0 until chosen; 0x11600, the radio address,
// answers 1 and 0x10005 answers 255 as the chip does) and writes the
// out-locations of the address and board-table commands from the values
// chosen for them.  Its frames go to the transceiver's journal like the
// image's object's (hca_rig::frames reads their words).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

#include "phy/hca_HwComponent.h"
#include "phy/hca_testing.h"
#include "phy/phyrf_hca.h"
#include "phy/phyrf_tpccal.h"

namespace trx_rec_rig {

constexpr uint32_t k_answers = 32;
constexpr uint32_t k_log_cmds = 256;
/* The chain mask of a chain index. */
constexpr uint32_t k_chain_mask_cmd = 0x116B2u;

struct sent {
    uint32_t cmd, arg0;
    uint32_t arg1; /* the second word of the arguments */
};

struct script {
    uint32_t n_sent; /* frames handed over; the first k_log_cmds are kept */
    sent c[k_log_cmds];
    struct {
        uint32_t cmd, result;
    } answer[k_answers];
    uint32_t n_answers;
    uint8_t mac[6];
    uint8_t tables_loaded;
    uint32_t table_words[HCA_TRX_1164A_OUTS - 1];
    /* The receive gain calibration channels of bands 0-2 (the list the
     * support command hands out), the chain index the mapping writes
     * (0xFF: unchanged), the crystal settings per PHY that the register
     * and settings reads give, and the range override's bounds. */
    uint16_t rx_chans[3][8];
    uint32_t rx_nchans[3];
    uint8_t map_chain_to = 0xFF;
    uint16_t xtal_in[3], xtal_out[3];
    uint32_t xtal_bounds[4];
    /* The channel calibration records written into the board data, in
     * order. */
    struct chan_cal {
        uint32_t band, chan;
        uint8_t bytes[PHYRF_CHAN_CAL_BYTES];
    };
    std::vector<chan_cal> chan_cals;
    /* The one-point channel lists (2.4, 5, 6 GHz; 0xFFFF ends a list), the
     * one-point target power and the per-chain GLUT words. */
    uint16_t opc_chans[3][24];
    bool opc_given;
    uint32_t opc_target;
    uint16_t glut_words[2];
    /* The chain masks the chain-mask command answers per chain index
     * (when set). */
    bool chain_masks_set;
    uint16_t chain_masks[2];
    /* The per-chain temperatures (degrees C) the temperature request
     * writes, chain 0 first, when set (the transceiver's answer while the
     * PHY transmits on every chain: one entry per chain of the transmit
     * chain mask); unset, it writes nothing. */
    bool temps_set;
    int16_t temps[8];
};
inline script g_script;

class recorder final : public HcaHwComponent {
public:
    /* The recorder lives in the rig's own storage (below): a release of
     * the slots destroys it and frees nothing, and an initialisation that
     * forgets the slots loses no block. */
    static void operator delete(void *) {}
    uint32_t processCmd(hcaCmdFrame *f) override
    {
        hcaJournalNote(HCA_COMP_TRX, f);
        if (g_script.n_sent < k_log_cmds)
            g_script.c[g_script.n_sent] = {f->cmdId, outs_only(f->cmdId) ? 0u : word_at(f, 0), word_at(f, 1)};
        g_script.n_sent++;
        fill_outs(f);
        if (f->cmdId == k_chain_mask_cmd && g_script.chain_masks_set)
            return g_script.chain_masks[word_at(f, 1) & 1u];
        return answer_of(f->cmdId);
    }
    uint32_t queryPair(uint32_t, uint32_t *out0, uint32_t *out1) override
    {
        if (out0 != nullptr)
            *out0 = 0;
        if (out1 != nullptr)
            *out1 = 0;
        return 1;
    }

    static uint32_t answer_of(uint32_t cmd)
    {
        for (uint32_t i = 0; i < g_script.n_answers; i++)
            if (g_script.answer[i].cmd == cmd)
                return g_script.answer[i].result;
        if (cmd == HCA_TRX_CMD_11600)
            return 1u;
        return cmd == 0x10005u ? 255u : 0u;
    }

private:
    static bool outs_only(uint32_t cmd)
    {
        return cmd == HCA_TRX_CMD_11600 || cmd == HCA_TRX_CMD_1164A || cmd == HCA_TRX_CMD_116E7 ||
               cmd == HCA_TRX_CMD_116C4;
    }
    static uint32_t word_at(const hcaCmdFrame *f, uint32_t i)
    {
        return f->args != nullptr && f->argBytes >= 4u * (i + 1) ? f->args[i] : 0u;
    }
    static void fill_outs(const hcaCmdFrame *f)
    {
        switch (f->cmdId) {
        case HCA_TRX_CMD_11600:
            if (uint8_t *mac = hcaWordPtr<uint8_t>(word_at(f, 0)))
                memcpy(mac, g_script.mac, sizeof g_script.mac);
            break;
        case HCA_TRX_CMD_1164A:
            if (uint8_t *b = hcaWordPtr<uint8_t>(word_at(f, 0)))
                *b = g_script.tables_loaded;
            for (uint32_t i = 1; i < HCA_TRX_1164A_OUTS; i++)
                if (uint32_t *w = hcaWordPtr<uint32_t>(word_at(f, i)))
                    *w = g_script.table_words[i - 1];
            break;
        case HCA_TRX_CMD_116E7:
            for (uint32_t i = 0; i < HCA_TRX_116E7_OUTS; i++)
                if (uint32_t *w = hcaWordPtr<uint32_t>(word_at(f, i)))
                    *w = g_script.table_words[i];
            break;
        case 0x117BCu: /* band, out: list, out: count */ {
            const uint32_t b = word_at(f, 1) & 0xFFu;
            if (b < 3 && g_script.rx_nchans[b] != 0) {
                if (uint32_t *l = hcaWordPtr<uint32_t>(word_at(f, 2)))
                    *l = hcaPtrWord(g_script.rx_chans[b]);
                if (uint32_t *n = hcaWordPtr<uint32_t>(word_at(f, 3)))
                    *n = g_script.rx_nchans[b];
            }
            break;
        }
        case 0x116CDu: /* the chain mapping (selector kind 14): the index in place */
            if (uint8_t *c = hcaWordPtr<uint8_t>(word_at(f, 1)); c != nullptr && g_script.map_chain_to != 0xFF)
                *c = g_script.map_chain_to;
            break;
        case 0x11606u: /* PHY, out: 16-bit entries, count (a byte) */
            if (uint16_t *t = hcaWordPtr<uint16_t>(word_at(f, 1)); t != nullptr && g_script.temps_set)
                for (uint32_t i = 0; i < (word_at(f, 2) & 0xFFu) && i < 8; i++)
                    t[i] = (uint16_t)g_script.temps[i];
            break;
        case 0x10A01u:
        case 0x11639u:
            if (uint16_t *in = hcaWordPtr<uint16_t>(word_at(f, 1)))
                memcpy(in, g_script.xtal_in, sizeof g_script.xtal_in);
            if (uint16_t *out = hcaWordPtr<uint16_t>(word_at(f, 2)))
                memcpy(out, g_script.xtal_out, sizeof g_script.xtal_out);
            break;
        case 0x10A07u:
            for (uint32_t i = 0; i < 4; i++)
                if (uint32_t *w = hcaWordPtr<uint32_t>(word_at(f, 1 + i)))
                    *w = g_script.xtal_bounds[i];
            break;
        case PHYRF_TRX_CMD_WRITE_CHAN_CAL:
            if (const uint8_t *r = hcaWordPtr<uint8_t>(word_at(f, 3))) {
                script::chan_cal c{word_at(f, 1) & 0xFFu, word_at(f, 2), {}};
                memcpy(c.bytes, r, sizeof c.bytes);
                g_script.chan_cals.push_back(c);
            }
            break;
        case PHYRF_TRX_CMD_OPC_CHANS:
            for (uint32_t b = 0; b < 3 && g_script.opc_given; b++)
                if (uint32_t *l = hcaWordPtr<uint32_t>(word_at(f, 1 + b)))
                    *l = hcaPtrWord(g_script.opc_chans[b]);
            break;
        case PHYRF_TRX_CMD_OPC_TARGET:
            if (uint32_t *t = hcaWordPtr<uint32_t>(word_at(f, 1)))
                *t = g_script.opc_target;
            break;
        case PHYRF_TRX_CMD_GLUT_WORD:
            if (uint16_t *w = hcaWordPtr<uint16_t>(word_at(f, 1)))
                memcpy(w, g_script.glut_words, sizeof g_script.glut_words);
            break;
        case HCA_TRX_CMD_116C4:
            if (uint8_t *b = hcaWordPtr<uint8_t>(word_at(f, 0)))
                *b = (uint8_t)answer_of(f->cmdId);
            break;
        default: break;
        }
    }
};

/* The recorder's storage, the recorder installed last and the object its
 * slot held before. */
alignas(recorder) inline unsigned char g_storage[sizeof(recorder)];
inline recorder *g_installed;
inline HcaHwComponent *g_saved;

/* Puts a fresh recorder in the transceiver's slot, keeping the slot's
 * object aside, and forgets the script and the transceiver's journal. */
inline void install()
{
    g_script = script{};
    *hcaJournalGet(HCA_COMP_TRX) = hcaJournal{};
    if (hcaComponentTable[HCA_COMP_TRX] != g_installed || g_installed == nullptr)
        g_saved = hcaComponentTable[HCA_COMP_TRX];
    g_installed = ::new (g_storage) recorder;
    hcaComponentTable[HCA_COMP_TRX] = g_installed;
}

/* Puts the object kept aside back when the slot still holds the recorder. */
inline void uninstall()
{
    if (g_installed != nullptr && hcaComponentTable[HCA_COMP_TRX] == g_installed)
        hcaComponentTable[HCA_COMP_TRX] = g_saved;
    g_installed = nullptr;
    g_saved = nullptr;
}

/* The temperatures the temperature request writes from now on, chain 0
 * first (an empty list: it writes nothing). */
inline void temps_set(std::initializer_list<int16_t> t)
{
    g_script.temps_set = t.size() != 0;
    uint32_t i = 0;
    for (int16_t v : t)
        if (i < 8)
            g_script.temps[i++] = v;
}

inline void answer_set(uint32_t cmd, uint32_t result)
{
    for (uint32_t i = 0; i < g_script.n_answers; i++)
        if (g_script.answer[i].cmd == cmd) {
            g_script.answer[i].result = result;
            return;
        }
    if (g_script.n_answers < k_answers)
        g_script.answer[g_script.n_answers++] = {cmd, result};
}
inline void mac_set(const uint8_t mac[6]) { memcpy(g_script.mac, mac, sizeof g_script.mac); }
inline void tables_set(uint8_t loaded, const uint32_t words[HCA_TRX_1164A_OUTS - 1])
{
    g_script.tables_loaded = loaded;
    memcpy(g_script.table_words, words, sizeof g_script.table_words);
}
inline const script &log() { return g_script; }

/* The ids handed over, in order. */
inline std::vector<uint32_t> cmds()
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < g_script.n_sent && i < k_log_cmds; i++)
        out.push_back(g_script.c[i].cmd);
    return out;
}

}  // namespace trx_rec_rig
