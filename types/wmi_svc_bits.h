/*
 * The WMI service bitmap of a WLAN device, as both images keep it: ids 0
 * to 127 in 32 legacy words of which the low four bits are used (word
 * id / 4, bit id % 4), then three groups of plain 32-bit bitmaps for ids
 * 128 to 255, 256 to 383 and 384 up to WMI_SVC_MAX_ID (word (id - base) /
 * 32, bit (id - base) % 32).  Ids above WMI_SVC_MAX_ID have no bit.
 *
 * A device hands its four arrays in a wmi_svc_bitmaps view; the helpers
 * never touch anything else.
 */
#pragma once

#include <cstdint>

#define WMI_SVC_LEGACY_WORDS 32u
#define WMI_SVC_GROUP_WORDS 4u
#define WMI_SVC_MAX_ID 426u

struct wmi_svc_bitmaps {
    uint32_t *legacy; /* WMI_SVC_LEGACY_WORDS words */
    uint32_t *ext1;   /* ids 128-255, WMI_SVC_GROUP_WORDS words */
    uint32_t *ext2;   /* ids 256-383 */
    uint32_t *ext3;   /* ids 384-WMI_SVC_MAX_ID */
};

/* The word and bit of service id svc; false (nothing written) above
 * WMI_SVC_MAX_ID. */
inline bool wmi_svc_locate(const wmi_svc_bitmaps &b, uint32_t svc, uint32_t **word, uint32_t *bit)
{
    if (svc < 128) {
        *word = &b.legacy[svc / 4];
        *bit = svc % 4;
    } else if (svc < 256) {
        *word = &b.ext1[(svc - 128) / 32];
        *bit = (svc - 128) % 32;
    } else if (svc < 384) {
        *word = &b.ext2[(svc - 256) / 32];
        *bit = (svc - 256) % 32;
    } else if (svc <= WMI_SVC_MAX_ID) {
        *word = &b.ext3[(svc - 384) / 32];
        *bit = (svc - 384) % 32;
    } else {
        return false;
    }
    return true;
}

inline void wmi_svc_bit_set(const wmi_svc_bitmaps &b, uint32_t svc)
{
    uint32_t *word;
    uint32_t bit;
    if (wmi_svc_locate(b, svc, &word, &bit))
        *word |= 1u << bit;
}

inline bool wmi_svc_bit_is_set(const wmi_svc_bitmaps &b, uint32_t svc)
{
    uint32_t *word;
    uint32_t bit;
    return wmi_svc_locate(b, svc, &word, &bit) && (*word >> bit & 1u) != 0;
}
