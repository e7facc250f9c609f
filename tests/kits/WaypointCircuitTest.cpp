// The racing kit's circuit: its length, route points anywhere (wrapping both ways) and the
// nodes it is given.
#include <gtest/gtest.h>

#include <cmath>

#include "kits/WaypointCircuit.hpp"

using namespace kavrel;

namespace {

// A 100 m square, driven anticlockwise from the origin.
WaypointCircuit& Square(WaypointCircuit& c, bool smooth) {
    c.smoothRoute = smooth;
    c.SetNodes({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}});
    return c;
}

float Gap(Vector3 a, Vector3 b) {
    return Vector3::Distance(a, b);
}

}  // namespace

TEST(WaypointCircuit, LengthIsTheClosedLoopAndRoutePointsWrapBothWays) {
    for (bool smooth : {false, true}) {
        WaypointCircuit c;
        Square(c, smooth);
        EXPECT_FLOAT_EQ(c.Length, 400);
        for (float d : {0.0f, 37.5f, 150.0f, 399.0f}) {
            SCOPED_TRACE(d);
            EXPECT_LT(Gap(c.GetRoutePosition(d), c.GetRoutePosition(d + c.Length)), 1e-3f);
            EXPECT_LT(Gap(c.GetRoutePosition(d), c.GetRoutePosition(d - 3 * c.Length)), 1e-3f);
            RoutePoint p = c.GetRoutePoint(d);
            EXPECT_NEAR(p.direction.magnitude(), 1, 1e-4f);
        }
        // The route passes every node, smoothed or not.
        for (int i = 0; i < 4; ++i)
            EXPECT_LT(Gap(c.GetRoutePosition(c.NodeDistance(i)), c.nodes()[i]), 1e-3f);
        // Before the start is the last leg, heading home.
        RoutePoint back = c.GetRoutePoint(-50);
        EXPECT_LT(back.direction.z, -0.95f);
        // Corner-only nodes let the smoothed line swing out by an eighth of a leg.
        EXPECT_NEAR(back.position.x, 0, smooth ? 12.6f : 0.01f);
        EXPECT_NEAR(back.position.z, 50, 1.0f);
    }
}

TEST(WaypointCircuit, StraightLegsAreExactAndSmoothingRoundsTheCorners) {
    WaypointCircuit straight, smooth;
    Square(straight, false);
    Square(smooth, true);
    EXPECT_LT(Gap(straight.GetRoutePosition(50), {50, 0, 0}), 1e-4f);
    EXPECT_LT(Gap(straight.GetRoutePoint(50).direction, {1, 0, 0}), 1e-4f);
    // Near a corner the smoothed direction already turns; the straight one does not.
    EXPECT_GT(smooth.GetRoutePoint(95).direction.z, 0.05f);
    EXPECT_LT(std::fabs(straight.GetRoutePoint(95).direction.z), 1e-4f);
    EXPECT_NEAR(straight.NearestDistance({60, 0, -5}), 60, 1e-3f);
    EXPECT_NEAR(straight.NearestDistance({-3, 0, 50}), 350, 1e-3f);
}

TEST(WaypointCircuit, RepeatedAndTooFewNodesGiveNoCrashAndNoZeroLegs) {
    WaypointCircuit c;
    c.SetNodes({{0, 0, 0}, {0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {0, 0, 0}});
    EXPECT_EQ(c.nodes().size(), 2u);
    EXPECT_FLOAT_EQ(c.Length, 20);
    EXPECT_TRUE(std::isfinite(c.GetRoutePoint(7).direction.x));
    c.SetNodes({{5, 0, 5}});
    EXPECT_EQ(c.Length, 0);
    EXPECT_EQ(c.GetRoutePosition(123), (Vector3{5, 0, 5}));
    c.SetNodes({});
    EXPECT_EQ(c.GetRoutePosition(1), Vector3::zero());
    EXPECT_EQ(c.NearestDistance({1, 1, 1}), 0);
}
