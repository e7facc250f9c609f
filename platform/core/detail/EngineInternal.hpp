#pragma once
// Hooks between the object model and the engine that owns the frame loop. Not for game code.
#include "platform/core/Object.hpp"

namespace kavrel::detail {

bool IsLive(const GameObject& obj);  // in a loaded scene
void ComponentAttached(Component& c);
void ActiveChanged(GameObject& obj, bool wasActiveInHierarchy);
void EnabledChanged(Component& c, bool wasEnabled);
void QueueDestroy(GameObject& obj, float delay);
void QueueDestroy(Component& c);
void SubtreeBecameLive(GameObject& obj);  // an object tree was attached to a loaded scene
void ComponentDeleted(Component& c);      // destructor: drop every engine reference

}  // namespace kavrel::detail
