#pragma once

#include "server/Service.hpp"

namespace kavrel::server {

// POST /kavrel/ES3Cloud.php: the game's cloud save. A multipart form with "apiKey", "user",
// "timestamp" (the snapshot version) and either "getFile" (fetch: the stored document when it is
// newer than the sent version, else an empty body) or "putFile" with the file field "data"
// (store: kept when newer than the stored one; an older or equal version gets 200 with the
// reason as body, which the game shows as a server error).
// A store is answered by the database writer once it is committed.
AsyncHandler MakeCloudSaveHandler(ServiceContext& context);

// A file name as the game sends it ("kavrelData.txt"): it only names the stored copy and never
// reaches the filesystem, but anything path-like is refused so nobody can think otherwise.
bool IsPlainFileName(const std::string& name);

}  // namespace kavrel::server
