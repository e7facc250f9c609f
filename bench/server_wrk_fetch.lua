-- Fetch with version 0 while the service holds a newer copy: every answer is the whole snapshot.
package.path = os.getenv("KAVREL_BENCH_DIR") .. "/?.lua;" .. package.path
local c = require("server_wrk_common")

setup = c.setup

function init(args)
  wrk.method = "POST"
  wrk.path = "/kavrel/ES3Cloud.php"
  wrk.headers = c.headers
  wrk.body = c.field("apiKey", c.key(os.getenv("KAVREL_BENCH_KEY_FILE"))) .. c.field("getFile", "kavrelData.txt") ..
    c.field("user", os.getenv("KAVREL_BENCH_USER")) .. c.field("nickname", "Kavrel_Player") ..
    c.field("timestamp", "0") .. c.closing
  documents, empty, failed = 0, 0, 0
end

-- Counting answers makes wrk hand every 52 KB body to Lua, which costs wrk more than the
-- server; KAVREL_BENCH_LEAN=1 leaves it out (wrk still counts non-2xx answers) for a fair
-- comparison with a static server.
if os.getenv("KAVREL_BENCH_LEAN") ~= "1" then
  function response(status, headers, body)
    if status ~= 200 then failed = failed + 1
    elseif #body > 0 then documents = documents + 1
    else empty = empty + 1 end
  end

  function done(summary, latency, requests)
    c.report({ "documents", "empty", "failed" })
  end
end
