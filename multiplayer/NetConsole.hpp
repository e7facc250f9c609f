#pragma once
// Console commands for rooms and networked cars (tests, bots and QA drive rooms with them):
//   net                          mode, connections, spawned objects
//   net-wait SECONDS             steps frames for that much real time (peers need real time)
//   until-net WHAT N [MAX_S]     steps until WHAT reaches N: connections, slots, ready, cars,
//                                dressed (cars dressed); or `mode NAME` (offline client host server)
//   slots                        index:name:ready:car for each room slot
//   ready on|off                 this player's ready flag
//   cars                         each networked car's record: id, owner, rim, paints, plate, ...
//   looks                        each networked car's synchronised variables, by name
//   net-stats                    bytes and messages the session has sent and received so far
//   smooth SECONDS               steps that long; per car the largest one-frame jump and mean speed
//   setting int|string KEY VALUE writes the settings store (the player's name, the chosen car)
namespace kavrel {

void RegisterNetCommands();

}  // namespace kavrel
