#pragma once
// The networked car: its looks and stance travel as the synchronised variables of the one car
// record (CarLook), the owner's client sends them as commands, the server stores and calls
// every client with them, and every client dresses the car from them once, three seconds
// after the car appeared.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Routine.hpp"
#include "platform/net/Network.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class CarController;

class CarIfo : public NetworkBehaviour {
  public:
    // The synchronised variables, by name, in their wire order: bit k of the change mask
    // belongs to entry k.
    static constexpr std::array<std::string_view, 23> kVariables = {
        "Car_Id",        "Rim_Id",         "Spoiler_Id",   "Height_Front",   "Height_Rear",   "Camber_Front",
        "Camber_Rear",   "Poosteh_Id",     "BodyColor",    "Rim_Color",      "Spoiler_Color", "PoostehColor",
        "GlassColor",    "InteriorColor",  "F_LightColor", "F_FlusherColor", "PelakText",     "PelakNull",
        "steerCoverInt", "policeLightInt", "emojiInt",     "stickerDefault", "customData"};

    CarLook look;  // the variables' values; set them through the setters below
    Ref<CarController> car;
    // The controller's switches that the messages carry but the record does not.
    bool Smoker = false, Nos = false, Remaped = false;
    std::array<float, 4> wheelHeights{};  // local y of the four wheel colliders
    bool dressed = false;
    float dressDelay = 3.0f;

    CarIfo();

    // --- the setters: compare, store, mark the variable's bit ---
    void SetInt(int k, int v);
    void SetFloat(int k, float v);
    void SetColor(int k, Color v);
    void SetString(int k, std::string v);
    void SetBool(int k, bool v);
    static int IndexOf(std::string_view variable);  // -1 for an unknown name
    // A variable's value as one line of text (colours as RRGGBBAA), for logs and the console.
    std::string VarText(int k) const;
    // The server's own car (a computer driver's): every variable from `from` through the
    // setters above, so clients get the changes, and later ones the full state, as for a
    // player's car.
    void SetLook(const CarLook& from);

    // Fills the owner's copies from the player store, sends them in four frames, waits and
    // dresses the car; elsewhere waits and dresses.
    Routine RefreshData();
    // Sends the four wheel colliders' heights (the air suspension, while its panel is open).
    void SyncPenomatic();
    // The four frames of commands, in their order.
    void SendFrame(int frame);

    void Awake() override;
    void Start() override;
    bool OnSerialize(NetWriter& w, bool initialState) override;
    void OnDeserialize(NetReader& r, bool initialState) override;

  private:
    void WriteVar(NetWriter& w, int k) const;
    void ReadVar(NetReader& r, int k);
    void ApplyPlates();
    void PlaceWheels(float front, float rear);
    void PlaceWheels(const std::array<float, 4>& heights);
    void ReadFromStore();
    void Dress();
};

}  // namespace kavrel
