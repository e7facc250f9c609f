#pragma once
// Configures the ad network once, with the application id of the setting "ad_app_id", and stays for
// the whole run with the full-screen panel every shown ad appears in.
#include <functional>

#include "platform/ads/AdNetwork.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Button;
class Image;
class RtlText;
class Text;

// The full-screen ad: its picture, headline and action, a countdown, and a close button that
// may be pressed at any time; only a close after the countdown completes the view.
class AdPanel : public Component {
  public:
    Ref<GameObject> Panel;
    Ref<Image> AdImage;
    Ref<RtlText> AdHeadline;
    Ref<Button> AdAction;
    Ref<Text> AdCountdown;
    Ref<Button> AdClose;

    void Present(const AdShow& show);
    void Close();
    void Action();
    void Update() override;
    bool showing() const { return showing_; }

  private:
    AdShow show_;
    bool showing_ = false;
    double endsAt_ = 0;
    int shownSeconds_ = -1;
};

// The console's `ad wait PLACEMENT [MAX_S]` (steps frames at the wall clock's pace until the
// placement, or a native ad of it, has loaded: "loaded" or "not loaded") and `ad billboard K`
// (what billboard K's board shows: "ad WxH" or "default").
void RegisterAdCommands();

class AdStart : public Component {
  public:
    Ref<AdPanel> panel;
    void Start() override;
};

}  // namespace kavrel
