#include "multiplayer/NetworkRoomPlayerExt.hpp"

#include "catalogue/Catalogue.hpp"
#include "multiplayer/ComputerDrivers.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {
// The bits below kRoomPlayerBits are left to the base class, so these fields take the next two.
// Were that count 3, the car would use bit value 8 and the name 16.
constexpr uint64_t kCarIdBit = 1ull << NetworkRoomPlayer::kRoomPlayerBits;
constexpr uint64_t kNameBit = kCarIdBit << 1;
constexpr Color kGreen{0.15f, 0.7f, 0.25f, 1};
constexpr Color kRed{0.8f, 0.15f, 0.15f, 1};
}  // namespace

// Marks the field dirty on a real change alone, so setting the same car again queues nothing.
void NetworkRoomPlayerExt::SetCarId(int v) {
    if (v != carId) carId = v, SetSyncVarDirtyBit(kCarIdBit);
}
void NetworkRoomPlayerExt::SetNamePlayer(std::string v) {
    if (v != namePlayer) namePlayer = std::move(v), SetSyncVarDirtyBit(kNameBit);
}

// Goes through the same setters as a human player, so clients get the car and name by normal
// synchronising. The flag, number and look are not written by SerializeExtra and stay on this
// side.
void NetworkRoomPlayerExt::MakeComputerDriver(int number, const CarLook& look) {
    computerDriver = true;
    computerNumber = number;
    computerLook = look;
    SetCarId(look.Car_Id);
    SetNamePlayer(ComputerDriverName(number));
    SetReady(true);
}

// The stream carries no field tags, so order and conditions must match DeserializeExtra exactly. A
// mask holding just kNameBit sends one string and no car; an initial send writes both whatever the
// mask says.
void NetworkRoomPlayerExt::SerializeExtra(NetWriter& w, bool initial, uint64_t mask) {
    if (initial || (mask & kCarIdBit)) w.WriteInt32(carId);
    if (initial || (mask & kNameBit)) w.WriteString(namePlayer);
}
// Assigns the fields directly, because going through the setters would mark received values as
// changed again.
void NetworkRoomPlayerExt::DeserializeExtra(NetReader& r, bool initial, uint64_t mask) {
    if (initial || (mask & kCarIdBit)) carId = r.ReadInt32();
    if (initial || (mask & kNameBit)) namePlayer = r.ReadString();
}

void NetworkRoomPlayerExt::Awake() {
    NetworkRoomPlayer::Awake();
    // The name given here must match the one SendChoice uses. The payload is checked after reading
    // and before use, so a truncated command changes nothing.
    RegisterCommand("CmdCarId", [this](NetReader& a) {
        int v = a.ReadInt32();
        if (!a.ok()) return;
        if (!isServer()) return Log::Error("Command CmdCarId called on client.");
        SetCarId(v);
        // A player who joins a game already under way gets its car as soon as it is known.
        auto* room = NetworkRoomManagerExt::Get();
        if (room && SceneManager::ActiveSceneName() == room->gameplayScene)
            room->SpawnCar(connectionToClient(), v);
    });
    RegisterCommand("CmdNamePlayer", [this](NetReader& a) {
        std::string v = a.ReadString();
        if (!a.ok()) return;
        if (!isServer()) return Log::Error("Command CmdNamePlayer called on client.");
        SetNamePlayer(std::move(v));
    });
}

void NetworkRoomPlayerExt::OnClientEnterRoom() {
    if (Config::GetBool("debug_log")) Log::Info("OnClientEnterRoom " + SceneManager::ActiveSceneName());
    if (!isOwned()) return;
    if (Scene* s = SceneManager::GetActiveScene())
        if (GameObject* exit = s->find("Canvas/ExitButton"))
            if (auto* b = exit->get<Button>()) {
                leftRoom = b;
                // The button belongs to the scene and not to this player, so the listener holds a
                // Ref and tests it in case the click comes after the player is gone.
                b->onClick.AddListener([self = Ref<NetworkRoomPlayerExt>(this)] {
                    if (self) self->LeaveRoom();
                });
            }
    SendChoice();
}

void NetworkRoomPlayerExt::OnStartLocalPlayer() {
    // A player who joins a game under way never enters the room, yet its car must be known.
    auto* room = dynamic_cast<NetworkRoomManagerExt*>(manager());
    if (room && SceneManager::ActiveSceneName() == room->gameplayScene) SendChoice();
}

// Without saved settings the car falls back to id 0 and the name to its default. Each payload must
// be written as its handler reads it: one int32, then in a separate command one string.
void NetworkRoomPlayerExt::SendChoice() {
    namePlayer = SettingsStore::GetString(Keys::Settings::GameServicePlayerName,
                                          Keys::Defaults::GameServicePlayerName);
    carId = SettingsStore::GetInt(Keys::Settings::SelectedCar, 0);
    NetWriter car;
    car.WriteInt32(carId);
    SendCommand("CmdCarId", car);
    NetWriter name;
    name.WriteString(namePlayer);
    SendCommand("CmdNamePlayer", name);
}

// A server closes the room for every side, while a plain client stops just itself. Without a
// manager there is no session to end and just the row goes.
void NetworkRoomPlayerExt::LeaveRoom() {
    auto* room = dynamic_cast<NetworkRoomManagerExt*>(manager());
    if (room && room->isServer()) {
        Log::Info("Delete Room");
        room->Leave();
    } else {
        Log::Info("Left Room");
        if (spawnedUiField) Destroy(*spawnedUiField);
        if (room) room->StopClient();
    }
    if (spawnedUiField) Destroy(*spawnedUiField);
}

void NetworkRoomPlayerExt::LateUpdate() {
    auto* room = dynamic_cast<NetworkRoomManagerExt*>(manager());
    if (!room || SceneManager::ActiveSceneName() != room->roomScene || !spawnedUiField) return;

    if (playerName) playerName->text = namePlayer;
    if (carName) {
        // The id is an index that came over the network, so it is checked against the list first.
        // With 5 cars, ids 0 to 4 give a name and 5 or -1 gives an empty text.
        const auto& cars = Catalogue::Get().Cars;
        carName->text = carId >= 0 && carId < static_cast<int>(cars.size())
                            ? cars[static_cast<size_t>(carId)].CarName
                            : "";
    }
    if (readyBut) {
        if (auto* caption = readyBut->object().findChild("Label"))
            if (auto* t = caption->get<Text>()) t->text = readyToBegin ? kReady : kNotReady;
        if (auto* g = readyBut->targetGraphic.get()) g->color = readyToBegin ? kGreen : kRed;
    }
    if (kickBut) {
        bool server = room->isServer();
        // Clients see no kick button. On a server, slot 0 can be kicked only in NetMode::Server;
        // in other modes kicking starts at slot 1.
        bool kickable = server && (index > 0 || room->mode() == NetMode::Server);
        kickBut->object().SetActive(kickable);
        // This runs every frame, so the wired button is remembered to avoid adding a listener each
        // time. A different button in the row is wired afresh.
        if (kickable && kickWired_ != kickBut.get()) {
            kickWired_ = kickBut.get();
            kickBut->onClick.RemoveListener(kickListener_);
            kickListener_ = kickBut->onClick.AddListener([self = Ref<NetworkRoomPlayerExt>(this)] {
                if (!self) return;
                auto* r = dynamic_cast<NetworkRoomManagerExt*>(self->manager());
                // A computer driver has no connection to close, so it leaves through the room
                // manager instead of Disconnect.
                if (r && self->computerDriver)
                    r->RemoveComputerDriver(*self);
                else if (auto* m = self->manager())
                    m->Disconnect(self->connectionToClient());
            });
        }
    }
    if (readyBut) {
        bool mine = isOwned() && room->isClientActive();
        readyBut->interactable = mine;
        if (mine && readyWired_ != readyBut.get()) {
            readyWired_ = readyBut.get();
            readyBut->onClick.RemoveListener(readyListener_);
            // The state is read at the moment of the click, so each press asks for the opposite of
            // what is then in force.
            readyListener_ = readyBut->onClick.AddListener([self = Ref<NetworkRoomPlayerExt>(this)] {
                if (self) self->CmdChangeReadyState(!self->readyToBegin);
            });
        }
    }
}

}  // namespace kavrel
