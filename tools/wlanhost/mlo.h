/*
 * wlanhost --mlo: two integrated-radio images as chips 0 and 1 of one
 * multi-link group, each driven by a host of its own.  With --ext A link 1
 * is the slot's attached radio; with --ext A,B a third image, slot B's
 * attached radio, is chip 2 on link 2.
 *
 * Both images share one group name (the inter-chip shared memory and the
 * doorbell wire) and hold hardware links 0 and 1; each WLAN up gives its
 * image the group's multi-link capability with its own chip number.  The
 * scenario is one script: a command with "@N" goes to link N's image only,
 * any other to both at once; a command starts only when every command
 * before it has ended on each image it went to, so that the two hosts keep
 * the script's order (both at WMI ready before either's set-up, both set up
 * before either starts a vdev).  The first failed step ends both.
 *
 * Each image has its own console (its lines named "link0:", "link1:"), its
 * own run state and its own files: --pcap FILE and --log FILE become
 * FILE-link0.pcap and FILE-link1.pcap (the link number before the
 * extension).
 */
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/host_script.h"
#include "tools/wlanhost/options.h"

namespace wlanhost {

/* path with "-<word>N" before its extension (or at its end): "-linkN"
 * under --mlo, "-imageN" under --pair. */
std::string mlo_image_path(const std::string &path, int link, const char *word = "link");

/* The scenario hands out commands to the hosts of images 0 to images - 1
 * (2 or 3, at most host::SCRIPT_MAX_IMAGES) in the script's order (see
 * above); safe to call from every host's thread.  A command for an image
 * past the run's last is given to none and holds up none. */
class mlo_sequence {
public:
    explicit mlo_sequence(std::vector<host::script_cmd> cmds, int images = 2);
    /* The next command for image k once every command before it has ended;
     * the call also says that image k ended the command it was given last.
     * False at the end of k's commands, once every image has ended all of
     * its own (idle runs meanwhile, as while waiting for a command), or
     * after stop(). */
    bool next(int k, host::script_cmd &c, const std::function<void()> &idle = nullptr);
    /* Ends the scenario for every image (a step failed). */
    void stop();
    int images() const { return images_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<host::script_cmd> cmds_;
    std::vector<int> left_; /* per command: the images that have not ended it */
    int images_;
    long given_[host::SCRIPT_MAX_IMAGES];
    bool stopped_ = false;
};

/* The images of the run o asks for: 3 with a second --ext slot, else 2. */
int mlo_images(const options &o);

/* The run of --mlo or --pair (o.pair: the images' airs joined, see
 * air_join.h, named image0 and image1, outside any multi-link group):
 * starts both images, runs the scenario (cmds, named
 * name in step labels) and stops them; the exit status. */
int run_mlo(options &o, const std::string &name, const std::vector<host::script_cmd> &cmds,
            const std::vector<uint8_t> &bdf);

}  // namespace wlanhost
