/*
 * The host's FIPS known-answer test (wlan_dev_fips.h).  The engine runs the
 * host's data straight into the answer's buffer; a request the engine
 * cannot take never reaches it, so no host value ends in an assertion.
 */
#include "wlan/wlan_dev_fips.h"

#include <cstring>

#include "hostif/wmi/wmi_evt.h"
#include "hostif/wmi/wmi_tlv_defs.h"
#include "hostif/wmi/wmi_tlv_view.h"
#include "platform/log/wlan_log.h"
#include "wlan/wlan_dev_wmi.h"

#define WLAN_FIPS_LOG_MODULE 6u
#define WLAN_FIPS_LOG_ERR 5u

/* Words of the fixed part after its header. */
#define WLAN_FIPS_W_PDEV 1u
#define WLAN_FIPS_W_OP 2u
#define WLAN_FIPS_W_ENGINE 3u
#define WLAN_FIPS_W_KEY_LEN 4u
#define WLAN_FIPS_W_KEY 5u
#define WLAN_FIPS_W_DATA_LEN 13u
/* The pdev ids the command may name, and its one operation. */
#define WLAN_FIPS_PDEV_MAX 1u
#define WLAN_FIPS_OP_ENCRYPT 0u

// Read the verdict before *status, because a drop leaves *status at WHAL_FIPS_OK. The drop checks
// come first, so a request with both a bad length and a bad engine gets no answer. A data length
// of 0 passes.
wlan_fips_verdict wlan_fips_cmd_parse(const wmi_parsed_ent *tlvs, wlan_fips_req *req, whal_fips_status *status)
{
    *req = wlan_fips_req{};
    *status = WHAL_FIPS_OK;
    if (tlvs == nullptr)
        return WLAN_FIPS_DROP;
    const wmi_tlv_view f = wmi_tlv_view_of(tlvs);
    req->pdev_id = wmi_tlv_view_word(f, 4u * WLAN_FIPS_W_PDEV);
    req->op = wmi_tlv_view_word(f, 4u * WLAN_FIPS_W_OP);
    req->engine = wmi_tlv_view_word(f, 4u * WLAN_FIPS_W_ENGINE);
    req->key_len = wmi_tlv_view_word(f, 4u * WLAN_FIPS_W_KEY_LEN);
    // The whole 32-byte field is taken whatever key_len says: words 5 to 12, at byte offsets 20 to
    // 48.
    for (uint32_t i = 0; i < WLAN_FIPS_KEY_FIELD_BYTES / 4u; i++)
        wmi_le32_put(req->key + 4u * i, wmi_tlv_view_word(f, 4u * (WLAN_FIPS_W_KEY + i)));
    req->data_len = wmi_tlv_view_word(f, 4u * WLAN_FIPS_W_DATA_LEN);
    const wmi_parsed_ent *arr = &tlvs[1];
    // A null array counts as 0 bytes, so a non-zero data length is then refused and the engine is
    // never run over a null pointer with a length.
    const uint32_t have = arr->value != nullptr ? arr->count : 0u;
    req->data = static_cast<const uint8_t *>(arr->value);

    // The block rule makes 4080 the longest length that can pass the limit of 4083. The comparison
    // with have keeps the engine from reading past the array that came.
    if (req->pdev_id > WLAN_FIPS_PDEV_MAX || req->op != WLAN_FIPS_OP_ENCRYPT || req->data_len > WLAN_FIPS_DATA_MAX ||
        req->data_len % WHAL_FIPS_BLOCK_BYTES != 0 || req->data_len > have ||
        req->data_len > WMI_EVT_MAX_LEN - WMI_PDEV_FIPS_EVT_HEAD_BYTES) {
        WLAN_LOG(WLAN_FIPS_LOG_MODULE,
                 WLAN_FIPS_LOG_ERR,
                 "wlan_pdev_fips_cmd: refused pdev %d op %d len %d of %d",
                 req->pdev_id,
                 req->op,
                 req->data_len,
                 have);
        return WLAN_FIPS_DROP;
    }
    // The answer holds one status, and the engine is judged first: engine 2 with a 20-byte key
    // reports WHAL_FIPS_E_ENGINE.
    if (req->engine > WHAL_FIPS_MODE_STANDALONE_AES_ENGINE_1)
        *status = WHAL_FIPS_E_ENGINE;
    else if (req->key_len != WHAL_FIPS_AES_KEY_LEN_128 && req->key_len != WHAL_FIPS_AES_KEY_LEN_256)
        *status = WHAL_FIPS_E_KEY_LEN;
    if (*status != WHAL_FIPS_OK) {
        WLAN_LOG(WLAN_FIPS_LOG_MODULE,
                 WLAN_FIPS_LOG_ERR,
                 "wlan_pdev_fips_cmd: engine %d key length %d refused (%d)",
                 req->engine,
                 req->key_len,
                 *status);
        return WLAN_FIPS_ANSWER;
    }
    return WLAN_FIPS_RUN;
}

void wlan_pdev_fips_cmd(wlan_ctx *dev, const wmi_parsed_ent *tlvs)
{
    (void)dev;
    wlan_fips_req req;
    whal_fips_status status;
    const wlan_fips_verdict v = wlan_fips_cmd_parse(tlvs, &req, &status);
    if (v == WLAN_FIPS_DROP)
        return;
    // A status-only answer is just the 20 head bytes; a run over 64 bytes makes an event of 84.
    const uint32_t out_len = v == WLAN_FIPS_RUN ? req.data_len : 0u;
    const uint32_t len = WMI_PDEV_FIPS_EVT_HEAD_BYTES + out_len;
    // The choice of p below repeats this length test. The two must agree, or p would come from the
    // wrong member for the buffer allocated.
    wmi_evt_buf *e = len <= WMI_EVT_PAYLOAD_MAX ? wlan_dev_wmi_event_alloc(len) : wmi_event_alloc_large(len);
    if (e == nullptr) {
        WLAN_LOG(WLAN_FIPS_LOG_MODULE, WLAN_FIPS_LOG_ERR, "wlan_pdev_fips_cmd: event of %d bytes not allocated", len);
        return;
    }
    /* A large event's bytes are the data of the descriptors it spans. */
    uint8_t *p = len <= WMI_EVT_PAYLOAD_MAX ? e->payload : e->data;
    if (v == WLAN_FIPS_RUN) {
        // The key must be loaded before the data is run. The output starts behind the five head
        // words, which are filled in afterwards.
        whal_fips_set_key(req.engine, req.key, req.key_len);
        whal_fips_process(req.data, req.data_len, 0, p + WMI_PDEV_FIPS_EVT_HEAD_BYTES);
    }
    // A header's length leaves out its own 4 bytes: 16 - 4 = 12, for the three words that follow.
    wmi_le32_put(p, WMI_PDEV_FIPS_EVT_TAG << 16 | (WMI_PDEV_FIPS_EVT_FIXED_BYTES - 4u));
    wmi_le32_put(p + 4, req.pdev_id);
    wmi_le32_put(p + 8, (uint32_t)status);
    wmi_le32_put(p + 12, out_len);
    wmi_le32_put(p + 16, WMI_TLV_TAG_ARRAY_BYTE << 16 | out_len);
    wmi_event_send(e, WMI_PDEV_FIPS_EVENTID, len);
}
