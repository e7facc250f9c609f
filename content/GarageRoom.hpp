#pragma once
// The garage the cars are shown in: a closed workshop with a polished floor that mirrors its
// ceiling lights, a turntable the shown car stands on, a lift, tools and props. The hub and
// the photo mode look at the car in it.
namespace kavrel {

class GameObject;

// Builds the room under `room`, the car standing at its origin, and sets the scene's light.
void BuildGarageRoom(GameObject& room);

}  // namespace kavrel
