#pragma once
// What the player is told when a room goes wrong: the host was lost, the room is full, the
// port is taken, the address does not answer, the game has started. A notice is posted where
// it happens and shown by the "NetNotice" panel of whichever multiplayer screen is up then (the
// lobby, the room or the city), so one posted just before a scene change is read on the next
// screen. Its button ("NetNoticeButton") is the way on: it closes the notice, or opens the room
// list.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class NetNotice : public Component {
  public:
    enum class WayOn { Close, FindRooms };

    static constexpr const char* kHostLost = "ارتباط با میزبان قطع شد.";
    static constexpr const char* kHostClosed = "میزبان اتاق را بست.";
    static constexpr const char* kKicked = "میزبان شما را از اتاق بیرون کرد.";
    static constexpr const char* kRoomFull = "این اتاق پر است.";
    static constexpr const char* kUnreachable = "میزبان پاسخ نداد: ";
    static constexpr const char* kPortTaken = "اتاق ساخته نشد: برنامه دیگری درگاه را گرفته است: ";
    static constexpr const char* kGameStarted = "بازی این اتاق شروع شده است؛ یکراست به شهر می روید.";
    static constexpr const char* kFindAnother = "اتاق دیگری پیدا کنید یا خودتان اتاق بسازید.";
    static constexpr const char* kCheckAddress = "نشانی را بررسی کنید یا اتاق را از فهرست پیدا کنید.";
    static constexpr const char* kFreePort = "آن برنامه را ببندید یا درگاه دیگری (net_port) بدهید.";
    static constexpr const char* kFindRooms = "پیدا کردن اتاق";
    static constexpr const char* kOk = "باشه";

    // Shows `text` on the next multiplayer screen that is up, or on this one; with `scene`, only
    // on that scene's screen (the one a lost session is going back to).
    static void Post(std::string text, WayOn way = WayOn::Close, std::string scene = {});
    static const std::string& pending();

    Ref<GameObject> panel;  // hidden until a notice comes
    Ref<Text> message;
    Ref<Button> button;

    void Start() override;
    void Update() override;
    void Press();

  private:
    WayOn way_ = WayOn::Close;
};

}  // namespace kavrel
