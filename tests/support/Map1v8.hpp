#pragma once
// The downloadable city on the device, as a finished download leaves it: its bundle under
// "<data>/Maps/map1v8", signed with a key made for the test, which the game is told to trust.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Device.hpp"
#include "platform/files/Signing.hpp"

namespace kavrel::test {

inline void InstallSignedMap1v8(const std::string& keyDir) {
    std::string key = keyDir + "/map-signing.pem", pub, error;
    ASSERT_TRUE(signing::GenerateKeyPair(key, pub, error)) << error;
    Config::Set("bundle_public_key", pub);
    std::ifstream in(std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json",
                     std::ios::binary);
    std::stringstream city;
    city << in.rdbuf();
    Json scenes = Json::array({{{"name", "map1v8"}, {"file", "scenes/map1v8.json"}}});
    ASSERT_TRUE(AssetBundle::WriteSignedBundle(Device::persistentDataPath() + "/Maps/map1v8", "map1v8", 1,
                                               scenes, {{"scenes/map1v8.json", city.str()}}, key, error))
        << error;
}

}  // namespace kavrel::test
