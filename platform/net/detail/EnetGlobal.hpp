#pragma once
// ENet is set up once per process, by whichever of the session or the discovery needs it first.
namespace kavrel::detail {
void EnsureEnet();
}
