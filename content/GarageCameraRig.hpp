#pragma once
// The garage's camera rig: the orbit camera (tagged "MainCamera") with its drag surface, the
// pivot "Center" that glides between the garage centre and the car centre "CustomCenter",
// and the CameraManager with its named views, put on the garage controller object.
namespace kavrel {

class Scene;
class GameObject;

// Call once while building the "Garage" scene, after the garage controller object exists.
void BuildGarageCameraRig(Scene& scene, GameObject& garageController);

}  // namespace kavrel
