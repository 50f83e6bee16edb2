/*
 * The descriptor table, the creation walk, the two creators and the frame
 * send of the hardware component layer (hca_HwComponent.h).
 *
 * The walk runs once, from the PHY/RF initialisation, before any command;
 * a failed walk releases what it created, and from then on every command
 * to an empty slot answers HCA_CMD_UNKNOWN with an error trace instead of
 * reaching a missing object.
 */
#include "phy/hca_HwComponent.h"

#include "phy/hca_HwComponentBb.h"
#include "phy/hca_HwComponentTrx.h"
#include "phy/hca_testing.h"
#include "platform/cmnos/cmnos_assert.h"
#include "platform/log/wlan_log.h"

#define HCA_LOG_MODULE 3u
#define HCA_LOG_LEVEL 4u

const hcaComponentDesc hcaComponentDescTable[3] = {
    {HCA_COMP_TYPE_BB, HCA_BB_VARIANT, HCA_HOST_SOC_MODEL, 0, HCA_PRESENCE_MATCH, hcaCreateBbComponent},
    {HCA_COMP_TYPE_TRX, HCA_TRX_VARIANT, HCA_TRX_CHIP_ID, 0, HCA_PRESENCE_MATCH, hcaCreateTrxComponent},
    {HCA_COMP_TYPE_END, 0, 0, 0, 0, nullptr},
};

HcaHwComponent *hcaComponentTable[HCA_COMP_SLOTS];

namespace {

void desc_words(const hcaComponentDesc *row, uint32_t out[HCA_DESC_WORDS])
{
    out[0] = row->componentType;
    out[1] = row->variant;
    out[2] = row->chipId;
    out[3] = row->reserved;
    out[4] = row->presence;
}

/* The configuration check of a row: sets *create when the row is to be
 * created; false fails the walk. */
class HcaConfig {
public:
    virtual bool check(const hcaComponentDesc *row, bool *create) const = 0;

protected:
    ~HcaConfig() = default;
};

class HcaConfigBb final : public HcaConfig {
public:
    bool check(const hcaComponentDesc *row, bool *create) const override
    {
        *create = row->chipId == HCA_HOST_SOC_MODEL && row->reserved == 0;
        return true;
    }
};

class HcaConfigTrx final : public HcaConfig {
public:
    bool check(const hcaComponentDesc *row, bool *create) const override
    {
        if (row->chipId == HCA_TRX_CHIP_ID && row->reserved == 0) {
            *create = row->presence == HCA_PRESENCE_MATCH;
            return true;
        }
        *create = row->presence == HCA_PRESENCE_FORCE;
        return row->presence != HCA_PRESENCE_MATCH;
    }
};

const HcaConfigBb g_cfg_bb;
const HcaConfigTrx g_cfg_trx;

bool walk(const hcaComponentDesc *table)
{
    for (const hcaComponentDesc *row = table; row->componentType != HCA_COMP_TYPE_END; row++) {
        const HcaConfig *cfg = nullptr;
        switch (row->componentType) {
        case HCA_COMP_TYPE_BB: cfg = &g_cfg_bb; break;
        case HCA_COMP_TYPE_TRX:
        case HCA_COMP_TYPE_TRX2: cfg = &g_cfg_trx; break;
        default:
            WLAN_LOG(HCA_LOG_MODULE, HCA_LOG_LEVEL, "Invalid HW component type %d\n", row->componentType);
            return false;
        }
        bool create = false;
        if (!cfg->check(row, &create))
            return false;
        if (create && (row->create == nullptr || row->create() == 0))
            return false;
    }
    return true;
}

hcaJournal g_journal[2];

}  // namespace

uint32_t hcaCreateBbComponent(void)
{
    uint32_t words[HCA_DESC_WORDS];
    desc_words(&hcaComponentDescTable[0], words);
    HcaHwComponentBbSarpa_Lumo *bb = new (hcaFlagged) HcaHwComponentBbSarpa_Lumo(words);
    hcaComponentTable[HCA_COMP_BB] = bb;
    /* An incomplete object stays in its slot, so the failed walk's release
     * destroys what it holds. */
    return bb->complete();
}

uint32_t hcaCreateTrxComponent(void)
{
    uint32_t words[HCA_DESC_WORDS];
    desc_words(&hcaComponentDescTable[1], words);
    hcaComponentTable[HCA_COMP_TRX] = new (hcaFlagged) HcaHwComponentTrxKeld_Pellor(words);
    return 1;
}

uint32_t hcaConfigInit(const hcaComponentDesc *table)
{
    for (HcaHwComponent *&slot : hcaComponentTable)
        slot = nullptr;
    if (walk(table))
        return 1;
    hcaComponentsRelease();
    return 0;
}

void hcaComponentsRelease(void)
{
    for (HcaHwComponent *&slot : hcaComponentTable) {
        delete slot;
        slot = nullptr;
    }
}

uint32_t hcaSlotCmd(uint32_t slot, hcaCmdFrame *frame)
{
    HcaHwComponent *obj = slot < HCA_COMP_SLOTS ? hcaComponentTable[slot] : nullptr;
    if (obj == nullptr) {
        cmnos_error_trace_record();
        return HCA_CMD_UNKNOWN;
    }
    return obj->processCmd(frame);
}

uint32_t hcaSlotSend(uint32_t slot, uint32_t cmdId, uint32_t *args, uint32_t n)
{
    hcaCmdFrame f = {cmdId, n * (uint32_t)sizeof(uint32_t), n != 0 ? args : nullptr};
    return hcaSlotCmd(slot, &f);
}

/* ---- journal ------------------------------------------------------------------------------ */

hcaJournal *hcaJournalGet(uint32_t slot) { return slot < 2 ? &g_journal[slot] : nullptr; }

void hcaJournalNote(uint32_t slot, const hcaCmdFrame *frame)
{
    hcaJournal *j = hcaJournalGet(slot);
    if (j == nullptr)
        return;
    if (j->n < HCA_JOURNAL_FRAMES) {
        auto &e = j->f[j->n];
        e = {};
        e.cmdId = frame->cmdId;
        e.argBytes = frame->argBytes;
        const uint32_t words = frame->args != nullptr ? frame->argBytes / 4u : 0u;
        for (uint32_t i = 0; i < words && i < HCA_JOURNAL_WORDS; i++)
            e.w[i] = frame->args[i];
    }
    j->n++;
}
