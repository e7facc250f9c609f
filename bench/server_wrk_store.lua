-- Store the snapshot over and over, each request one version newer; each wrk thread is its own
-- device, so with one connection per thread every store is accepted.
package.path = os.getenv("KAVREL_BENCH_DIR") .. "/?.lua;" .. package.path
local c = require("server_wrk_common")

setup = c.setup

function init(args)
  local key = c.key(os.getenv("KAVREL_BENCH_KEY_FILE"))
  local user = os.getenv("KAVREL_BENCH_USER") .. "-store-" .. id .. "-" .. os.time()
  head = c.field("apiKey", key) .. c.field("putFile", "kavrelData.txt") .. "--" .. c.boundary ..
    "\r\nContent-Disposition: form-data; name=\"timestamp\"\r\n\r\n"
  tail = "\r\n" .. c.field("user", user) .. c.field("nickname", "Kavrel_Player") ..
    c.file("data", c.read(os.getenv("KAVREL_BENCH_DOC"))) .. c.closing
  version = 0
  stored, refused, failed = 0, 0, 0
end

function request()
  version = version + 1
  return wrk.format("POST", "/kavrel/ES3Cloud.php", c.headers, head .. version .. tail)
end

function response(status, headers, body)
  if status ~= 200 then failed = failed + 1
  elseif #body == 0 then stored = stored + 1
  else refused = refused + 1 end
end

function done(summary, latency, requests)
  c.report({ "stored", "refused", "failed" })
end
