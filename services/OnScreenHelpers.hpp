#pragma once
// Small helpers of the online side: the account service's errors in Persian, the on-screen log
// and the device identifier on screen.
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/core/Object.hpp"
#include "platform/core/Routine.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

// Shows an account-service error as a Persian message for 3 s.
class CustomExpectionGameService : public Component {
  public:
    Ref<GameObject> errorPanel;
    Ref<Text> errorText;

    void GetError(const std::string& eror);
    // Exact, case-sensitive; an unknown text comes back unchanged.
    static std::string GetPersianError(const std::string& error);
    void EndErrorText();

  private:
    RoutineHandle hide_;
};

// The game's log drawn over the screen, toggled by F9 and the console's `mylog on|off`. Keeps the
// last kMaxEntries lines: the log of a long session would otherwise grow without end.
class MyLog : public Component {
  public:
    static constexpr std::size_t kMaxEntries = 300;
    static constexpr const char* kToggleKey = "f9";

    Ref<Text> label;

    // The single log console, made on first use as the persistent object "MyLog" with a canvas
    // of its own above every screen; hidden until toggled.
    static MyLog& Instance();

    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    void SetShown(bool on);
    bool shown() const;
    // All kept pieces joined in order.
    std::string myLog() const;
    std::size_t entries() const;

  private:
    void Add(std::string piece);

    mutable std::mutex mutex_;
    std::deque<std::string> myLogQueue_;
    bool dirty_ = false;
    int listener_ = -1;
};

// Writes the device identifier into the text among its children and lives across scene changes.
class IdDevices : public Component {
  public:
    Ref<Text> _thisText;
    void Start() override;
};

// `mylog on|off|lines` on the console.
void RegisterLogCommand();

}  // namespace kavrel
