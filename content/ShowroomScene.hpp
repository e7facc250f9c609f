#pragma once
// The showroom scene "Showroom": a row of cars with its own tuning screen.
namespace kavrel {

void RegisterShowroomScene();

}  // namespace kavrel
