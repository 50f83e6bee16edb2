/*
 * What wlanhost prints, from two threads: the conversation's thread (the
 * host's lines) and the main thread (the image's lines as it prints them).
 *
 * Each line goes out whole, under one lock, with a time stamp in seconds
 * since the image was started ("[ 0.512345] "), the clock the image's own
 * log records use, so the two can be matched.  Kinds of line:
 *   note     the host's own lines ("== WLAN is up"): always printed;
 *   message  a message to or from the image with its decoded detail lines:
 *            hidden by --quiet and --brief;
 *   story    what goes over the air and through the data rings (beacons,
 *            the frames the image sends, the air's stations' requests,
 *            data to and from a station): hidden by --quiet only, so that
 *            --brief shows the run's story without the messages behind it;
 *   raw      --raw's hex and header lines;
 *   image    a line the image printed ("image: ..."; "image (stderr): ...").
 * With --brief, and on a terminal, a text line longer than WRAP_COLUMNS
 * wraps at blanks, the rest on lines of its own, indented under the line's
 * text; piped into another program, each message stays one line.
 * With --json, standard output carries one JSON object per line instead
 * (the raw lines have none).  The run's failure line goes to standard
 * error, once.  A closed output (a reader that went away) is noticed: the
 * console stops writing and says so through broken().
 */
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tools/wlanhost/json.h"
#include "tools/wlanhost/options.h"

namespace wlanhost {

class console {
public:
    /* The widest line --brief prints before it wraps. */
    static constexpr size_t WRAP_COLUMNS = 160;

    explicit console(const options &o);

    /* The image's start: time 0 of every stamp. */
    void set_start(std::chrono::steady_clock::time_point t0) { t0_ = t0; }
    std::chrono::steady_clock::time_point start() const { return t0_; }
    double seconds() const;
    /* Stamps from clock (seconds) instead of the real time since the start:
     * wlanhost --seed on the virtual clock stamps with the host's clock. */
    void set_clock(std::function<double()> clock) { clock_ = std::move(clock); }
    /* The image this console speaks for (--mlo: "link0", "link1"): every
     * text line names it after its time stamp, every JSON object in
     * "image".  Set before any line. */
    void set_name(const std::string &name) { name_ = name; }

    void note(const std::string &line);
    /* j holds the message's own fields; "t", "type", "text" and "detail"
     * are added. */
    void message(const std::string &line, const std::vector<std::string> &details, json_obj j);
    /* A message of the run's story (see above); JSON as message(). */
    void story(const std::string &line, const std::vector<std::string> &details, json_obj j);
    void raw(const std::string &line);
    void image(bool err, const std::string &line);
    /* A line in text mode and j (with "t" added) in JSON mode. */
    void record(const std::string &line, json_obj j);
    /* The run's failure: standard error; in JSON mode also an object. */
    void failure(const std::string &line, json_obj j);

    bool quiet() const { return quiet_; }
    bool json() const { return json_; }
    bool raw_on() const { return raw_; }
    /* Standard output could not be written (its reader went away). */
    bool broken() const { return broken_.load(); }

private:
    void out(const std::string &line);
    /* out(), wrapped with --brief; stamp is the line's stamp. */
    void out_text(const std::string &stamp, const std::string &text);
    void emit(const std::string &line, const std::vector<std::string> &details, json_obj j, bool story);
    std::string stamp() const;

    bool quiet_, brief_, wrap_, json_, raw_;
    std::string name_;
    std::chrono::steady_clock::time_point t0_ = std::chrono::steady_clock::now();
    std::function<double()> clock_;
    std::mutex lock_;
    std::atomic<bool> broken_{false};
};

}  // namespace wlanhost
