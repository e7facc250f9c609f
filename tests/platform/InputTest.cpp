// Input as fed by a backend or a test: what lasts one frame, what lasts until changed.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/Input.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Input is static state shared by the whole process, so each test starts from a reset. A frame
// ends with engine->Step(): what a test feeds in can be read at once, and the step then clears
// whatever lasts a single frame.
class InputTest : public ::testing::Test {
  protected:
    void SetUp() override { Input::Reset(); }
    test::TestEngine engine;
};

TEST_F(InputTest, InjectedDragPlaysOneStepAFrame) {
    // The way of (60, 30) in 3 steps gives (20, 10) a frame. Began and Ended take a frame of their
    // own without movement, so the drag fills 3 + 2 = 5 frames.
    Input::InjectDrag({100, 100}, {160, 130}, 3);
    struct Frame {
        TouchPhase phase;
        Vector2 position, delta;
    };
    const std::vector<Frame> expected = {
        {TouchPhase::Began, {100, 100}, {0, 0}},   {TouchPhase::Moved, {120, 110}, {20, 10}},
        {TouchPhase::Moved, {140, 120}, {20, 10}}, {TouchPhase::Moved, {160, 130}, {20, 10}},
        {TouchPhase::Ended, {160, 130}, {0, 0}},
    };
    // Each frame is checked before it is stepped, so the first row is what can be seen right after
    // the injection.
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(Input::touchCount(), 1) << "frame " << i;
        Touch t = Input::GetTouch(0);
        EXPECT_EQ(t.phase, expected[i].phase) << "frame " << i;
        EXPECT_EQ(t.position, expected[i].position) << "frame " << i;
        EXPECT_EQ(t.deltaPosition, expected[i].delta) << "frame " << i;
        engine->Step();
    }
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::dragPending());
}

TEST_F(InputTest, HeldFingerBecomesStationaryAndTwoDragsPlayTogether) {
    Input::SetTouch(3, {10, 10}, TouchPhase::Began);
    engine->Step();
    // The finger has id 3 but is read at index 0: GetTouch takes a position in the list, not a
    // finger id.
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
    Input::SetTouch(3, {15, 10}, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{5, 0}));
    engine->Step();
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, (Vector2{0, 0}));

    // Finger 7 joins while finger 3 is still held, and comes after it in the list. With one step,
    // its only move shows on the next frame.
    Input::InjectDrag({0, 0}, {10, 0}, 1, 7);
    EXPECT_EQ(Input::touchCount(), 2);
    engine->Step();
    EXPECT_EQ(Input::touches()[1].fingerId, 7);
    EXPECT_EQ(Input::touches()[1].phase, TouchPhase::Moved);
    EXPECT_EQ(Input::GetTouch(5).fingerId, 0);  // out of range: a default touch
}

TEST_F(InputTest, PressesLastOneFrameAndHeldStateStays) {
    Input::SetKey("space", true);
    Input::SetMouseButton(0, true);
    Input::SetMousePosition({50, 60});
    Input::SetAxis("Horizontal", -1);
    EXPECT_TRUE(Input::GetKeyDown("space"));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::anyKeyDown());
    // The pointer starts at the origin after the reset, so its first move counts in full.
    EXPECT_EQ(Input::mouseDelta(), (Vector2{50, 60}));
    engine->Step();
    EXPECT_FALSE(Input::GetKeyDown("space"));
    EXPECT_TRUE(Input::GetKey("space"));
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::mouseDelta(), (Vector2{0, 0}));
    EXPECT_EQ(Input::mousePosition(), (Vector2{50, 60}));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), -1);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 0);

    Input::SetKey("space", false);
    Input::SetMouseButton(0, false);
    EXPECT_TRUE(Input::GetKeyUp("space"));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    engine->Step();
    EXPECT_FALSE(Input::GetKeyUp("space"));
    EXPECT_FALSE(Input::GetMouseButton(7));  // no such button
}

TEST(InputEngines, InputDoesNotOutliveItsEngine) {
    Input::Reset();
    {
        test::TestEngine first;
        Input::SetTouch(0, {1, 1}, TouchPhase::Began);
        Input::SetKey("w", true);
        // Eight steps, so the drag is still pending after the single frame below. Finger 0 and the
        // drag's finger 1 make the two touches.
        Input::InjectDrag({0, 0}, {5, 5}, 8, 1);
        first->Step();
        ASSERT_EQ(Input::touchCount(), 2);
    }
    test::TestEngine second;
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_FALSE(Input::GetKey("w"));
    EXPECT_FALSE(Input::dragPending());
    // And the new engine clears its own frames.
    Input::SetKey("w", true);
    second->Step();
    EXPECT_FALSE(Input::GetKeyDown("w"));
}

}  // namespace

TEST_F(InputTest, TypedTextLastsOneFrame) {
    // Both pieces are added within one frame, so they join in order instead of the second
    // replacing the first.
    Input::AddText("سل");
    Input::AddText("ام");
    EXPECT_EQ(Input::inputString(), "سلام");
    engine->Step();
    EXPECT_EQ(Input::inputString(), "");
}
