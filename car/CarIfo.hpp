#pragma once
// The networked car: its looks and stance travel as one synchronised value, the car record
// (CarLook). The owner's client sends what changed in one command, the server stores it, and
// the state updates carry it to every client (and the whole record to a late joiner); nothing
// is echoed back as a client call. Every side dresses the car as soon as the owner's record is
// known there, and again whenever it changes.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Routine.hpp"
#include "platform/net/Network.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class CarController;

// CarIfo, Pelak, Poosteh, Remaped: kept for saves and the wire (GLOSSARY.md).
class CarIfo : public NetworkBehaviour {
  public:
    // The record's fields, by name, in their wire order: bit k of the change mask belongs to
    // entry k; the bit after them says the owner's record is known.
    static constexpr std::array<std::string_view, 23> kVariables = {
        "Car_Id",        "Rim_Id",         "Spoiler_Id",   "Height_Front",   "Height_Rear",   "Camber_Front",
        "Camber_Rear",   "Poosteh_Id",     "BodyColor",    "Rim_Color",      "Spoiler_Color", "PoostehColor",
        "GlassColor",    "InteriorColor",  "F_LightColor", "F_FlusherColor", "PelakText",     "PelakNull",
        "steerCoverInt", "policeLightInt", "emojiInt",     "stickerDefault", "customData"};

    CarLook look;  // the variables' values; set them through the setters below
    // On the server: puts a client's record back inside what it may hold and names what it
    // mended; unset, anything a client sends is kept.
    static inline std::function<std::vector<std::string>(CarLook&)> lookRule;
    // The same for the four wheel heights the air suspension sends (car id, heights): true when
    // it mended them.
    static inline std::function<bool(int, std::array<float, 4>&)> wheelRule;
    Ref<CarController> car;
    // The controller's switches that the messages carry but the record does not.
    bool Smoker = false, Nos = false, Remaped = false;
    std::array<float, 4> wheelHeights{};  // local y of the four wheel colliders
    // The owner's record has reached this side (the model's own look is never dressed over).
    bool known = false;
    bool dressed = false;  // dressed at least once
    static constexpr int kKnownBit = 23;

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
    // Every field from `from` through the setters above, and the record known: on the server's
    // own car (a computer driver's) clients get the changes, and later ones the full state, as
    // for a player's car.
    void SetLook(const CarLook& from);

    // On the owner's client: fills the record from the player store and sends it.
    Routine RefreshData();
    // The owner's side: a new record (the player changed the car), sent at once.
    void ChangeLook(const CarLook& to);
    // The owner's side: what changed in the record since it was last sent, in one command.
    void SendLook();
    // Sends the four wheel colliders' heights (the air suspension, while its panel is open).
    void SyncPenomatic();

    void Awake() override;
    void Start() override;
    void Update() override;  // dresses when the record changed
    bool OnSerialize(NetWriter& w, bool initialState) override;
    void OnDeserialize(NetReader& r, bool initialState) override;

  private:
    void WriteVar(NetWriter& w, int k) const;
    void ReadVar(NetReader& r, int k);
    void Changed(int k);
    void SetKnown();
    void ApplyPlates();
    void PlaceWheels(float front, float rear);
    void PlaceWheels(const std::array<float, 4>& heights);
    void ReadFromStore();
    void Dress();

    uint64_t changes_ = 0;    // counts changes of the record on this side
    uint64_t dressedAt_ = 0;  // changes_ when last dressed
    uint64_t unsent_ = 0;     // the owner's fields changed since its last command
};

}  // namespace kavrel
