-- Reads one gift code over and over, as the game's read request; counts what came back.
package.path = os.getenv("KAVREL_BENCH_DIR") .. "/?.lua;" .. package.path
local c = require("server_wrk_common")

setup = c.setup

function init(args)
  local key = c.key(os.getenv("KAVREL_BENCH_KEY_FILE"))
  body = "apiKey=" .. key .. "&readGift=" .. os.getenv("KAVREL_BENCH_GIFT")
  headers = { ["Content-Type"] = "application/x-www-form-urlencoded" }
  paid, used, unknown, failed = 0, 0, 0, 0
end

function request()
  return wrk.format("POST", "/kavrel/gifts.php", headers, body)
end

function response(status, headers, body)
  if status ~= 200 then failed = failed + 1
  elseif body == "0" then unknown = unknown + 1
  elseif string.find(body, '"used":0', 1, true) then paid = paid + 1
  else used = used + 1 end
end

function done(summary, latency, requests)
  c.report({ "paid", "used", "unknown", "failed" })
end
