/*
 * The sequence editor: a deletion database of (profile, setting id) keys
 * and an insertion database of (profile, position) keys with the setting
 * that runs before that position, 20 slots each.  A key lives in the
 * first free slot from its home slot ((key & 0xFF) mod 20) up to the last
 * slot; lookups and removals probe the same range, so a key stored past
 * its home slot is found and removed whatever its home slot holds.
 *
 * Changed by the unit-test command "HDS_SEQ_EDITOR" on the host
 * command's thread without a lock; a run reads the databases only while
 * the enable byte is 1, and a change during a run shows at its next
 * lookup.
 */
#include "phy/phyrf_hds_engine.h"

#include "platform/log/wlan_log.h"

#define HDS_LOG_MODULE 3u
#define HDS_LOG_LEVEL 4u

#define HDS_EDITOR_CMD_ENABLE 0u
#define HDS_EDITOR_CMD_DELETE 1u
#define HDS_EDITOR_CMD_INSERT 2u
#define HDS_EDITOR_CMD_RESET_DELETE 3u
#define HDS_EDITOR_CMD_RESET_INSERT 4u

uint8_t phyrf_hds_editorEnable;

namespace {

struct insertion_slot {
    uint16_t key;
    uint16_t settingId;
};

uint16_t g_deletion[HDS_EDITOR_SLOTS];
insertion_slot g_insertion[HDS_EDITOR_SLOTS];

uint32_t home_slot(uint16_t key) { return (key & 0xFFu) % HDS_EDITOR_SLOTS; }

int32_t find_deletion(uint16_t key)
{
    for (uint32_t i = home_slot(key); i < HDS_EDITOR_SLOTS; i++)
        if (g_deletion[i] == key && key != 0)
            return (int32_t)i;
    return -1;
}

int32_t find_insertion(uint16_t key)
{
    for (uint32_t i = home_slot(key); i < HDS_EDITOR_SLOTS; i++)
        if (g_insertion[i].key == key && key != 0)
            return (int32_t)i;
    return -1;
}

}  // namespace

uint32_t hds_editor_inserted(uint16_t key) { return phyrf_hds_SeqEditorGetInserted(key); }
uint32_t hds_editor_deleted(uint16_t key) { return phyrf_hds_SeqEditorFind(key, 0); }

void phyrf_hds_SeqEditorDumpDeletion(void)
{
    for (uint32_t i = 0; i < HDS_EDITOR_SLOTS; i++) {
        const uint16_t k = g_deletion[i];
        if (k == 0)
            WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: setting_deletion_data[%d] : -- ", i);
        else
            WLAN_LOG(HDS_LOG_MODULE,
                     HDS_LOG_LEVEL,
                     "HDS_SEQ_EDITOR: setting_deletion_data[%d] : %d %d",
                     i,
                     k >> 8,
                     k & 0xFFu);
    }
}

void phyrf_hds_SeqEditorDumpInsertion(void)
{
    for (uint32_t i = 0; i < HDS_EDITOR_SLOTS; i++) {
        const insertion_slot &s = g_insertion[i];
        if (s.key == 0)
            WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: setting_insertion_data[%d]: -- ", i);
        else
            WLAN_LOG(HDS_LOG_MODULE,
                     HDS_LOG_LEVEL,
                     "HDS_SEQ_EDITOR: setting_insertion_data[%d]: %d %d settingid = %d",
                     i,
                     s.key >> 8,
                     s.key & 0xFFu,
                     s.settingId);
    }
}

void phyrf_hds_SeqEditorDelete(uint16_t key)
{
    if (key == 0 || find_deletion(key) >= 0)
        return;
    for (uint32_t i = home_slot(key); i < HDS_EDITOR_SLOTS; i++) {
        if (g_deletion[i] == 0) {
            g_deletion[i] = key;
            break;
        }
    }
    phyrf_hds_SeqEditorDumpDeletion();
}

uint32_t phyrf_hds_SeqEditorInsert(uint16_t key, uint32_t settingId)
{
    WLAN_LOG(HDS_LOG_MODULE,
             HDS_LOG_LEVEL,
             "HDS_SEQ_EDITOR: hashidx: %d setting_insertion_data:%d",
             home_slot(key),
             settingId);
    if (settingId >= HDS_NUM_HDT_SETTINGS || (key >> 8) >= HDS_NUM_HDT_PROFILES) {
        WLAN_LOG(
            HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Invalid setting ID %d or profile %d", settingId, key >> 8);
        return 0;
    }
    if (find_insertion(key) >= 0) {
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: key already exists in insertion setting database");
        return 1;
    }
    for (uint32_t i = home_slot(key); i < HDS_EDITOR_SLOTS; i++) {
        if (g_insertion[i].key == 0 && key != 0) {
            g_insertion[i] = insertion_slot{key, (uint16_t)settingId};
            break;
        }
    }
    phyrf_hds_SeqEditorDumpInsertion();
    return 1;
}

void phyrf_hds_SeqEditorResetDeletion(uint16_t key)
{
    const int32_t i = find_deletion(key);
    if (i >= 0) {
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: deletion data member resetted");
        g_deletion[i] = 0;
    }
    phyrf_hds_SeqEditorDumpDeletion();
}

void phyrf_hds_SeqEditorResetInsertion(uint16_t key)
{
    const int32_t i = find_insertion(key);
    if (i >= 0) {
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: insertion data Member resetted");
        g_insertion[i] = insertion_slot{0, 0};
    }
    phyrf_hds_SeqEditorDumpInsertion();
}

uint32_t phyrf_hds_SeqEditorFind(uint16_t key, uint32_t inInsertion)
{
    return (inInsertion ? find_insertion(key) : find_deletion(key)) >= 0 ? 1u : 0u;
}

uint32_t phyrf_hds_SeqEditorGetInserted(uint16_t key)
{
    const int32_t i = find_insertion(key);
    return i >= 0 ? g_insertion[i].settingId : 255u;
}

void phyrf_hds_debug_editor(uint32_t n, const uint32_t *a)
{
    if (a == nullptr)
        n = 0;
    const uint32_t sub = n > 1 ? a[1] & 0xFFu : 0xFFu;
    if (n <= 2) {
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Invalid number of arguments, correct is 4 or 5");
        if (phyrf_hds_editorEnable != 1)
            WLAN_LOG(HDS_LOG_MODULE,
                     HDS_LOG_LEVEL,
                     "HDS_SEQ_EDITOR: feature is disabled, you can enable it with this cmd: radiotool brel0 "
                     "setUnitTestCmd 67 3 121 0 1");
        return;
    }
    if (sub > HDS_EDITOR_CMD_RESET_INSERT) {
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Invalid sub_cmd");
        return;
    }
    if (n == 3 && sub == HDS_EDITOR_CMD_ENABLE) {
        phyrf_hds_editorEnable = (uint8_t)a[2];
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Enabled state: %d", phyrf_hds_editorEnable);
        return;
    }
    if (phyrf_hds_editorEnable != 1) {
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS_SEQ_EDITOR: feature is disabled, you can enable it with this cmd: radiotool brel0 "
                 "setUnitTestCmd 67 3 121 0 1");
        return;
    }
    if (n != 4 && n != 5)
        return;
    if (a[2] >= HDS_NUM_HDT_PROFILES) {
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Invalid setting ID %d or profile %d", a[3], a[2]);
        return;
    }
    const uint16_t key = (uint16_t)((a[2] << 8) | (a[3] & 0xFFu));
    if (n == 5) {
        if (sub == HDS_EDITOR_CMD_INSERT) {
            WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Inserted setting");
            (void)phyrf_hds_SeqEditorInsert(key, a[4]);
        }
        return;
    }
    switch (sub) {
    case HDS_EDITOR_CMD_ENABLE:
        WLAN_LOG(HDS_LOG_MODULE,
                 HDS_LOG_LEVEL,
                 "HDS_SEQ_EDITOR: Invalid sub cmd - 0 sub cmd is to enable needs only 3 args");
        break;
    case HDS_EDITOR_CMD_DELETE:
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: deleted setting");
        phyrf_hds_SeqEditorDelete(key);
        break;
    case HDS_EDITOR_CMD_INSERT:
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: Invalid sub cmd - requires setting ID arg");
        break;
    case HDS_EDITOR_CMD_RESET_DELETE:
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: resetting the value in delete setting database");
        phyrf_hds_SeqEditorResetDeletion(key);
        break;
    default:
        WLAN_LOG(HDS_LOG_MODULE, HDS_LOG_LEVEL, "HDS_SEQ_EDITOR: resetting the value in insert setting database");
        phyrf_hds_SeqEditorResetInsertion(key);
        break;
    }
}

void phyrf_hds_editor_forget(void)
{
    phyrf_hds_editorEnable = 0;
    for (uint16_t &k : g_deletion)
        k = 0;
    for (insertion_slot &s : g_insertion)
        s = insertion_slot{0, 0};
}
