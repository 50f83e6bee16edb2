// wlanhost's --stats option, run as a person runs it, for the types that
// need what the scenario builds: the peer statistics (type 11) of the
// scenario's associated station, named by its address, print the station's
// details TLV and then every TLV of the mask in order; the pdev's vdev
// counters (type 38) include the started access point's vdev; the PHY's
// statistics (type 37) come as their five TLVs.  Each reply ends complete.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/wlanhost_lines.h"

namespace {

struct stats_reply {
    std::string tlvs;    /* "TAG/LEN" of every TLV of the reply, space-separated */
    std::string last;    /* "status S done D" of the last confirmation */
    std::string details; /* the tag-61 line from "peer kind=" on */
    int confs = 0;
};

/* The reply to the scenario's one request of type. */
stats_reply reply_of(const std::string &out, uint32_t type)
{
    stats_reply r;
    std::istringstream in(out);
    const std::string conf = "EXT_STATS_CONF stats_type " + std::to_string(type) + " ";
    bool open = false;
    for (std::string l; std::getline(in, l);) {
        const size_t c = l.find(conf);
        if (c != std::string::npos) {
            const size_t st = l.find("status ", c);
            r.last = l.substr(st, l.find(" tlv_bytes") - st);
            r.confs++;
            open = true;
            continue;
        }
        if (l.find("EXT_STATS_CONF") != std::string::npos)
            open = false;
        const size_t t = l.find("stats tlv ");
        if (!open || t == std::string::npos)
            continue;
        std::istringstream w(l.substr(t + 10));
        std::string tag, len_kw, len;
        w >> tag >> len_kw >> len;
        r.tlvs += (r.tlvs.empty() ? "" : " ") + tag + "/" + len;
        const size_t d = l.find("peer kind=");
        if (tag == "61" && d != std::string::npos)
            r.details = l.substr(d);
    }
    return r;
}

/* The station's TIDs each give a tag-69 and a tag-64 TLV: they are folded
 * into one "TIDS" mark so that the order around them can be compared. */
std::string fold_tids(const std::string &tlvs)
{
    std::istringstream in(tlvs);
    std::string out;
    bool in_tids = false;
    for (std::string t, n; in >> t;) {
        if (t == "69/112") {
            if (!(in >> n) || n != "64/44")
                return tlvs + " (a tag-69 TLV without its tag-64 TLV)";
            if (!in_tids)
                out += " TIDS";
            in_tids = true;
            continue;
        }
        in_tids = false;
        out += " " + t;
    }
    return out.empty() ? out : out.substr(1);
}

struct stats_case {
    uint32_t type;
    bool after_assoc;    /* asked once the station is associated */
    const char *request; /* what the request line says of its parameters */
    const char *tlvs;    /* the reply's TLVs, the TID pairs folded */
};

TEST(StatsOptionE2e, EachTypeIsAskedOnceItsObjectsExistAndAnswersItsTlvsInOrder)
{
    const stats_case cases[] = {
        {11,
         true,
         "stats_type 11 pdevs 0x02 params 0x1 0x39d 0xf50a02 0x700 cookie 0x5354 peer by address mask 0x39d",
         "61/36 60/128 62/600 63/672 TIDS 99/32 174/96 180/12"},
        {38, true, "stats_type 38 pdevs 0x02 params 0x0 0x0 0x0 0x0", "125/8 126/100"},
        {37, false, "stats_type 37 pdevs 0x02 params 0x0 0x0 0x0 0x0", "122/120 121/404 124/168 123/28 157/632"},
        {18, false, "stats_type 18 pdevs 0x02 params 0x0 0x0 0x0 0x0", "194/220 196/48 197/48 198/1204"},
        {20, false, "stats_type 20 pdevs 0x02 params 0x0 0x0 0x0 0x0", "195/224 201/48"},
        {47, false, "stats_type 47 pdevs 0x02 params 0x0 0x0 0x0 0x0", "202/8"},
    };
    for (const stats_case &c : cases) {
        SCOPED_TRACE(c.type);
        const auto r =
            wlanhost_lines::run("wlanhost_stats_" + std::to_string(c.type), {"--stats", std::to_string(c.type)});
        ASSERT_EQ(r.code, 0) << r.out << r.err;
        const char *assoc = "== peer 02:0a:f5:00:00:07: associated (aid 1)", *req = "EXT_STATS_REQ len 32 ";
        EXPECT_TRUE(c.after_assoc ? wlanhost_lines::in_order(r.out, {assoc, req})
                                  : wlanhost_lines::in_order(r.out, {req, assoc}));
        EXPECT_NE(r.out.find(c.request), std::string::npos) << r.out;
        const stats_reply s = reply_of(r.out, c.type);
        EXPECT_EQ(s.last, "status 0 done 1");
        EXPECT_EQ(fold_tids(s.tlvs), c.tlvs);
        if (c.type != 11)
            continue;
        const std::string who = "peer kind=0 sw_peer_id=1 vdev=0 mac_id=0 ast=";
        EXPECT_EQ(s.details.substr(0, who.size()), who);
        EXPECT_NE(s.details.find(" addr=02:0a:f5:00:00:07 "), std::string::npos) << s.details;
        EXPECT_NE(s.details.find(" ml_link=0 ml_peer_id=0xfff ml_link_idx=3"), std::string::npos) << s.details;
    }
}

}  // namespace
