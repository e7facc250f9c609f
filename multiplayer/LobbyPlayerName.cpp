#include "multiplayer/LobbyPlayerName.hpp"

#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

void LobbyPlayerName::Start() {
    if (nameField) {
        nameField->characterLimit = kMaxNameLength;
        nameField->setTextWithoutNotify(SettingsStore::GetString(Keys::Settings::GameServicePlayerName,
                                                                 Keys::Defaults::GameServicePlayerName));
        nameField->onEndEdit.AddListener([self = Ref<LobbyPlayerName>(this)](const std::string& typed) {
            if (self) self->Store(typed);
        });
        nameField->onValueChanged.AddListener([self = Ref<LobbyPlayerName>(this)](const std::string& typed) {
            if (self) self->Store(typed);
        });
    }
}

void LobbyPlayerName::Store(const std::string& typed) {
    size_t from = typed.find_first_not_of(" \t");
    if (from == std::string::npos) return;
    size_t to = typed.find_last_not_of(" \t");
    std::string name = typed.substr(from, to - from + 1);
    // One line only: the slot row and every log line show it.
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    if (name == SettingsStore::GetString(Keys::Settings::GameServicePlayerName, "")) return;
    SettingsStore::SetString(Keys::Settings::GameServicePlayerName, name);
}

}  // namespace kavrel
