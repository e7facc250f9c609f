#pragma once
// Computer drivers in rooms: the host fills empty slots with them (the net_computer_drivers
// setting when the room is made, the room screen's "AddComputerButton" later). Each is a room
// slot of the server's own, always ready, with a car of the catalogue dressed at random; in the
// shared city the server drives it along the map's lanes.
//
// Settings: net_computer_drivers (how many a new room gets, 0), net_computer_seed (the random
// source of their cars and looks; a fresh one each run when unset).
#include <random>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

struct CatalogueData;

// What a random dress picks from beyond the catalogues: the car models' part counts, which
// the content sets. Index 0 of each is the stock part (or none).
struct ComputerDressRanges {
    int stickers = 1;       // sticker ids 0 .. stickers-1
    int emojiVariants = 1;  // per dashboard position
    int steeringCovers = 1;
    int policeLights = 1;
    int bodyKitVariants = 1;  // per body-kit group
    float minCamber = 0, maxCamber = 0;
};

// A random look for catalogue car `carId`: rim, spoiler and wrap among the catalogue's, body,
// part, glass, interior and light paints, ride heights within the car's own range, camber and
// the model parts within `ranges`, and a plate text the plate panel could have stored.
CarLook RandomCarLook(int carId, const CatalogueData& catalogue, const ComputerDressRanges& ranges,
                      std::mt19937& random);

// net_computer_drivers for a room with `freeSlots` places to fill: not a whole number reads as
// none and a negative one as 0, too many are cut to `freeSlots`, each with one log line.
int ComputerDriversSetting(int freeSlots);

// The random source: net_computer_seed when it is a whole number, else a fresh seed.
std::mt19937 ComputerDriversRandom();

// Computer driver `n` (1 up) as the player list shows it.
std::string ComputerDriverName(int n);

// The room screen's button that adds a computer driver to the next free slot: shown only on a
// host with its own player, pressable while the room has a free slot.
class ComputerDriverButton : public Component {
  public:
    Ref<Button> AddComputerButton;
    static constexpr const char* kCaption = "افزودن ربات";

    void Update() override;

  private:
    bool wired_ = false;
};

}  // namespace kavrel
