#include "city/MoeiManager.hpp"

#include "platform/ui/UI.hpp"

namespace kavrel {

void MoeiManager::ShowWindow(const std::string& text, bool close) {
    if (!instaniatedPush && MoeiWindow && PanelPoints)
        instaniatedPush = Resources::Instantiate(*MoeiWindow, PanelPoints.get());
    if (!instaniatedPush) return;
    if (auto* t = instaniatedPush->getInChildren<Text>(true)) t->text = text;
    if (close) {
        Destroy(*instaniatedPush);
        instaniatedPush.reset();
    }
}

}  // namespace kavrel
