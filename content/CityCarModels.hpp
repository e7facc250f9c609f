#pragma once
// The city car models: "OfflineCars/<index>" for every car of the catalogue (the player's car
// and the traffic) and "RacerAI/<index>" (race opponents), built from the same car data as
// the garage models, set up to drive.
#include <functional>

namespace kavrel {

struct CatalogueData;
class GameObject;

// What a city model is for; the city dresser's `SelectCarType` uses the same numbers.
enum class CityCarKind { Player = 0, Computer = 1, Parked = 2 };

void RegisterCityCarModels();

// A city model of catalogue entry `index` under `root`.
void BuildCityCarModel(GameObject& root, const CatalogueData& catalogue, int index, CityCarKind kind);

// Run at the end of every city model's build, so the city game can put its own components
// (the dresser) on the models without this builder knowing them.
using CityCarSetup = std::function<void(GameObject& root, int index, CityCarKind kind)>;
void SetCityCarSetup(CityCarSetup setup);

// Names of the parts the city models add to the garage layout. None starts with a lamp
// prefix of the light system ("Brake", "Park", "Head", ...), which sorts lamps by name.
namespace citycar {
inline constexpr const char* kLights = "Lights";        // under the model root: every lamp
inline constexpr const char* kGauges = "Gauges";        // under "DashboardHigh"
inline constexpr const char* kSpeedHand = "SpeedHand";  // needle objects, turning about z
inline constexpr const char* kRPMHand = "RPMHand";
inline constexpr const char* kClockHour = "ClockHour";  // clock texts
inline constexpr const char* kClockMinute = "ClockMinute";
inline constexpr const char* kClockDot = "ClockDot";
inline constexpr const char* kDriver = "Driver";  // under the model root: the driver points
inline constexpr const char* kDriverPoints[6] = {"RightHandPos", "LeftHandPos",  "GasPos",
                                                 "FootBrakePos", "LeftPedalPos", "GearPos"};
inline constexpr const char* kAudio = "All Audio Sources";  // under the car's root
inline constexpr const char* kSupercharger = "Supercharger";
}  // namespace citycar

}  // namespace kavrel
