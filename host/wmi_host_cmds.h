/*
 * The host peer's table of the WMI commands the image serves: for each
 * command, its TLVs in the order the host sends them, with each
 * structure's size and each array's element size, as this host builds
 * them.  The dedicated builders (vdev, peer, init, resource manager) fill
 * the words of the commands the scenarios use; this table builds any
 * command with every word zero but the first, and the same command cut
 * short, so that a host can drive every command through the image's
 * parser.
 *
 * Tags: the image's own numbers, structure tags of its own numbering from
 * 0x35 included.
 *
 * Callers: tests, wlanhost (command names).  The table is constant.
 */
#pragma once

#include <cstdint>
#include <vector>

namespace host {

/* One TLV.  A structure: tag, its full size with the header.  An array
 * (tag 16-19): element size (for tag 18 with the element's header), the
 * number of elements the host sends and, for tag 18, the elements' tag. */
struct wmi_cmd_tlv_desc {
    uint16_t tag;
    uint16_t bytes;
    uint16_t count;
    uint16_t elem_tag;
};

struct wmi_cmd_desc {
    uint32_t id;
    const char *name;
    bool vdev_first;                    /* the first word names a vdev */
    std::vector<wmi_cmd_tlv_desc> tlvs; /* empty: a command without TLVs */
};

/* Every command of the table, in id order within its group. */
const std::vector<wmi_cmd_desc> &wmi_cmd_catalog();
/* The command with this id, or nullptr. */
const wmi_cmd_desc *wmi_cmd_find(uint32_t id);

/* The command's TLVs: every structure and element zero but the first word
 * of the first structure, which is first_word. */
std::vector<uint8_t> wmi_cmd_tlvs(const wmi_cmd_desc &c, uint32_t first_word);
/* The same command cut short: the first TLV's header claims 4 bytes more
 * than the stream holds (nothing follows it).  Empty for a command
 * without TLVs. */
std::vector<uint8_t> wmi_cmd_tlvs_short(const wmi_cmd_desc &c, uint32_t first_word);

}  // namespace host
