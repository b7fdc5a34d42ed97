// The server relays a state update by putting its own header in front of the owner's bytes; the
// result must be exactly the relay message encoded from the decoded update.
#include "engine/net/Wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace net = engine::net;

namespace {

// One update as its owner would send it, plus the two header fields the relay call takes
// separately. `sentTime` is independent of `state.sentTime`: the first case sends 12.5 and relays
// 12.25.
struct RelayCase {
    const char* name;
    net::StateMsg state;
    int32_t sender;
    double sentTime;
};

TEST(StateRelay, ReusingTheOwnersBytesGivesTheRelayMessageOfTheDecodedUpdate) {
    // The literal's type picks the kind of value stored, so the `f` suffixes and `int32_t` casts
    // matter: 41.25f is a float, while a plain 7.25, as in a later case, is a double.
    const std::vector<net::Value> vehicle = {0.5f,
                                             0.0f,
                                             -0.1f,
                                             0.0f,
                                             0.0f,
                                             0.0f,
                                             3200.0f,
                                             int32_t(2),
                                             false,
                                             true,
                                             int32_t(1),
                                             true,
                                             false,
                                             false,
                                             false,
                                             false,
                                             engine::Vector3{10, 0.5f, 20},
                                             engine::Quaternion{0, 0.38f, 0, 0.92f},
                                             engine::Vector3{12, 0, 3},
                                             engine::Vector3{0, 0.2f, 0},
                                             41.25f};
    const std::vector<RelayCase> cases = {
        {"the 21 vehicle values", {2001, 12.5, vehicle}, 2, 12.25},
        {"no values", {1, 0.0, {}}, 1, 0.0},
        {"every value type", {3999, -1.0, {net::Value{}, 7.25, std::string("text"), int32_t(-5)}}, 3, 99.5},
        {"a non-finite sent time replaced", {1001, std::numeric_limits<double>::quiet_NaN(), {1.0f}}, 1, 3.0},
    };
    // The empty case follows the 21-value one, so bytes left over from the longer relay would fail
    // the comparison.
    std::vector<uint8_t> relay; // reused across the cases, as the server does
    for (const RelayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> packet = net::Encode(c.state);
        net::StateMsg decoded;
        // A failed ASSERT leaves the whole test, so the remaining cases don't run.
        ASSERT_TRUE(net::Decode(packet.data(), packet.size(), decoded));
        net::EncodeStateRelay(packet.data(), packet.size(), c.sender, c.sentTime, relay);
        // Takes the time from the case, not from `decoded`: in the last case the owner's time is
        // NaN and the relay must carry 3.0.
        EXPECT_EQ(relay,
                  net::Encode(net::StateRelayMsg{c.sender, c.sentTime, decoded.viewId, decoded.values}));
        // Reading the relay back checks the fields against the case's inputs, which catches a
        // mistake that both encoding paths share.
        net::StateRelayMsg back;
        ASSERT_TRUE(net::Decode(relay.data(), relay.size(), back));
        EXPECT_EQ(back.sender, c.sender);
        // Exact comparison works because every relayed time is finite; a NaN would never equal
        // itself.
        EXPECT_EQ(back.sentTime, c.sentTime);
        EXPECT_EQ(back.viewId, c.state.viewId);
        // The relayed values are the owner's, to the bit.
        EXPECT_EQ(net::Encode(net::StateMsg{back.viewId, c.state.sentTime, back.values}), packet);
    }
}

} // namespace
