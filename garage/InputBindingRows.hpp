#pragma once
// The settings' rows of the player's actions (the garage's settings window and the city's pause
// settings): each row names an action and shows its keys; pressing a row and then a key or a
// gamepad button binds the action to it, stored at once. Pressing the row again, or Escape on
// a row that is not the pause's, leaves the binding as it was.
#include <string>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class Button;
class Text;

class InputBindingRows : public Component {
  public:
    struct Row {
        std::string action;
        Ref<Button> button;
        Ref<Text> keys;  // the button's caption
    };
    std::vector<Row> rows;

    // The actions that get a row, in order, and each one's title.
    static const std::vector<std::pair<std::string, std::string>>& Titles();

    void Listen(const std::string& action);  // the row was pressed
    const std::string& listening() const { return listening_; }
    void Refresh();  // every row's caption from the InputMap

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    std::string listening_;
    long long listenFrame_ = -1;  // the press that started listening is not the key
};

}  // namespace kavrel
