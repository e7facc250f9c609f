#pragma once
// Game time. Scaled time stops at time scale 0; unscaled time always runs.
namespace kavrel {

class Time {
  public:
    static float deltaTime();          // scaled duration of this frame
    static float unscaledDeltaTime();  // real duration of this frame
    static double time();              // scaled seconds since start
    static double unscaledTime();      // real seconds since start (the frame clock)
    static float fixedDeltaTime();
    static void setFixedDeltaTime(float s);
    static float timeScale();
    static void setTimeScale(float s);  // negative values are treated as 0
    static long long frameCount();
    static double realtimeSinceStartup();  // same clock as unscaledTime in headless runs
};

}  // namespace kavrel
