/*
 * wlanhost --pair: the one air the two images share.
 *
 * Each image's air plays the MACs of the other image as placed stations:
 * every frame a MAC of image k puts on the air (its AIR_TX report) goes on
 * image 1-k's air on the same MHz, where it reaches a MAC tuned there, and
 * its transmitter is placed on image 1-k's air first (again when it moves
 * to another MHz), at the pair's distance and hearing only that MHz, so
 * that image 1-k's frames to it on that MHz are acknowledged as a placed
 * station's are, and those on another are not.  Each side's time stamps
 * come from its own MAC's TSF on the clock both images share (one start
 * time); the distance delays each frame and each acknowledgement by its
 * flight, so that the two sides' TOD and TOA give the round trip of the
 * distance.
 *
 * 802.11az NTB sounding crosses the same way: image k's ranging NDP
 * Announcement reaches image 1-k's MAC, which answers it with its NDP as
 * it acknowledges a frame (the answer's times on both sides give the
 * round trip), and the responder's LMR comes back as any frame does.
 *
 * A vdev an image starts is placed on the other image's air at once, so
 * that the first frame to it is acknowledged before it sent one itself.
 *
 * A frame without a transmitter (ACK, CTS) is not carried: the receiving
 * air answers for itself.  carry() may be called from both hosts'
 * threads; one lock guards the placements.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "host/air_client.h"
#include "hostlink/hostlink.h"

namespace wlanhost {

/* What a host tells the joined air: each frame its image reports sending,
 * and the address and MHz of each vdev it starts.  Null members: nothing. */
struct air_relay {
    std::function<void(const host::air_tx_report &)> sent;
    std::function<void(const uint8_t addr[6], uint32_t mhz)> started;
};

/* The farthest the two images stand apart: 1 km. */
constexpr uint32_t PAIR_DISTANCE_MAX_CM = 100'000;

class air_join {
public:
    air_join(hostlink::peer &image0, hostlink::peer &image1, uint32_t distance_cm)
        : links_{&image0, &image1}, distance_cm_(distance_cm)
    {}
    /* A frame image `from` (0 or 1) reported sending: on to the other
     * image's air.  False when it was not carried (no such image, a frame
     * without a transmitter or channel, or the link refused it). */
    bool carry(int from, const host::air_tx_report &r);
    /* Image `of` started a vdev of address addr on mhz: placed on the
     * other image's air (false: no such image or the link refused it). */
    bool started(int of, const uint8_t addr[6], uint32_t mhz);
    /* Frames carried to image k. */
    uint64_t carried(int k);

private:
    /* Lock held: addr on image to's air at mhz, placed when it is not. */
    bool place(int to, const uint8_t addr[6], uint32_t mhz);

    hostlink::peer *links_[2];
    uint32_t distance_cm_;
    std::mutex lock_;
    /* Per receiving image: the transmitters placed on its air (address as
     * text) and their MHz. */
    std::map<std::string, uint32_t> placed_[2];
    uint64_t carried_[2] = {};
};

}  // namespace wlanhost
